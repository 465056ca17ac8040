#!/usr/bin/python3
"""Scores vorabell-cli's note detection over the rendered corpus, with aubiopitch as the bar.

    bench/corpus/evaluate.py --cli build/tools/vorabell-cli [--corpus /work/corpus] [--jobs 2]

For every file of the manifest it runs `vorabell-cli analyze FILE --json` and reads three
answers from it:
  onset   the first onset record's pitch: what the tuner names at the attack;
  note    the first "note" record from the note's onset (or its note-on, when it passed no
          onset test of its own) to the release: the note confirmed once the attack is
          over, which is the only note the dial follows; missing without one;
  settled the last "note" record before the release: the note the dial settles on, where a
          key named under an organ's second rank gives way to the bass rank that speaks later;
  band 0  the median reading of band 0 (its reference Hz moved by its cents) over the band
          records that are judged, from 0.25 s after that note was named until the release
          (later onsets included: the reading is what the strobe shows over the note).
And it runs aubiopitch with each method at two buffer sizes; aubio's answer for a file is the
median of its positive pitches over the sustained part (0.15 s after the onset to the
release), which is kinder to aubio than one reading at the attack.

A reading is a gross error when it is not within 50 cents of the measured truth (or missing;
"wrong" counts the gross errors that named a pitch);
octave errors (within 50 cents of one or two octaves away) are counted again on their own.
The Markdown tables go to stdout; --details writes one CSV line per file and answer.
aubio's answers do not depend on the build, so they are cached beside the manifest.
"""

import argparse
import csv
import json
import math
import os
import statistics
import subprocess
import sys
import time
from concurrent.futures import ThreadPoolExecutor

NOT_RUN = object()
GROSS_CENTS = 50.0
SETTLE_S = 0.25         # band averaging after the bands were retuned to a note
AUBIO_FROM_ONSET_S = 0.15
AUBIO_CONFIGS = [(m, b, h) for m in ('yin', 'yinfft', 'mcomb', 'fcomb')
                 for b, h in ((2048, 256), (4096, 512))]
REGISTERS = [('low', 'below 80 Hz'), ('mid', '80-1000 Hz'), ('high', 'above 1000 Hz')]


def cents(hz, truth):
    if hz is None or not hz > 0.0 or not truth > 0.0:
        return None
    return 1200.0 * math.log2(hz / truth)


# ---- vorabell --------------------------------------------------------------------------

def run_cli(cli, path):
    p = subprocess.run([cli, 'analyze', path, '--json'], capture_output=True, text=True)
    if p.returncode != 0:
        raise RuntimeError('%s analyze %s: exit %d: %s' % (cli, path, p.returncode, p.stderr.strip()))
    return [json.loads(line) for line in p.stdout.splitlines() if line.strip()]


# A condition with hum or noise sounds from the first sample on: the note's own onset is
# the first one from a little before its note-on.
ONSET_EARLY_S = 0.05


def vorabell_answers(records, release_s, onset_s=0.0):
    """(onset Hz, note Hz, band 0 Hz, settled note Hz, number of onsets); None where there is
    no answer."""
    onsets = [r for r in records if r.get('type') == 'onset' and r['t'] >= onset_s - ONSET_EARLY_S]
    # A note that swells in over hum may pass no onset test of its own, or only after it
    # was named, and is named all the same: its note is read from the note-on.
    start = min(onsets[0]['t'], onset_s - ONSET_EARLY_S) if onsets else onset_s - ONSET_EARLY_S
    onset_hz = None
    if onsets and onsets[0].get('note') is not None:
        onset_hz = onsets[0].get('pitch_hz')
    # The dial follows only a confirmed note: without a note record the note is missing.
    named_at, note_hz, settled_hz = start, None, None
    named = [r for r in records if r.get('type') == 'note' and start <= r['t'] < release_s]
    if named:
        named_at = named[0]['t']
        note_hz = named[0].get('pitch_hz') if named[0].get('note') is not None else None
        settled_hz = named[-1].get('pitch_hz') if named[-1].get('note') is not None else None
    readings = []
    for r in records:
        if r.get('type') != 'bands' or not (named_at + SETTLE_S <= r['t'] < release_s):
            continue
        b = (r.get('bands') or [None])[0]
        if b and 4 <= b.get('state', 0) <= 6 and b.get('cents') is not None and b.get('ref_hz'):
            readings.append(b['ref_hz'] * 2.0 ** (b['cents'] / 1200.0))
    band_hz = statistics.median(readings) if readings else None
    return onset_hz, note_hz, band_hz, settled_hz, len(onsets)


def midi_of(hz):
    return int(round(69 + 12 * math.log2(hz / 440.0)))


def dial_figures(records, truth_hz, release_s, onset_s):
    """What the dial (the note of the band records, every 200 ms) shows over one note:
    (after confirmation: records on the confirmed note, records), (from the first onset:
    records on a wrong note the analysis moved the dial to, records)."""
    onsets = [r for r in records if r.get('type') == 'onset' and r['t'] >= onset_s - ONSET_EARLY_S]
    bands = [r for r in records if r.get('type') == 'bands']
    if not bands:
        return (0, 0), (0, 0)
    start = min(onsets[0]['t'], onset_s - ONSET_EARLY_S) if onsets else onset_s - ONSET_EARLY_S
    before = [r for r in bands if r['t'] < start]
    initial = ((before or bands)[-1]['note'], (before or bands)[-1]['octave'])
    truth = midi_of(truth_hz)
    confirmed = None
    for r in records:
        if r.get('type') == 'note' and start <= r['t'] < release_s and r.get('note') is not None:
            confirmed = (r['t'], 12 * (r['octave'] + 1) + r['note'])
            break
    held = [0, 0]
    wrong = [0, 0]
    moved = False
    for r in bands:
        if not (start <= r['t'] < release_s):
            continue
        dial = 12 * (r['octave'] + 1) + r['note']
        moved = moved or (r['note'], r['octave']) != initial
        wrong[1] += 1
        if moved and dial != truth:
            wrong[0] += 1
        if confirmed and r['t'] > confirmed[0]:
            held[1] += 1
            held[0] += dial == confirmed[1]
    return tuple(held), tuple(wrong)


# ---- aubio -----------------------------------------------------------------------------

def aubio_key(method, buf, hop):
    return '%s %d/%d' % (method, buf, hop)


def run_aubio(path, method, buf, hop, start_s, end_s):
    p = subprocess.run(['aubiopitch', '-i', path, '-p', method, '-B', str(buf), '-H', str(hop)],
                       capture_output=True, text=True)
    if p.returncode != 0:
        raise RuntimeError('aubiopitch %s on %s: exit %d' % (method, path, p.returncode))
    pitches = []
    for line in p.stdout.splitlines():
        parts = line.split()
        if len(parts) == 2:
            t, f = float(parts[0]), float(parts[1])
            if start_s <= t <= end_s and f > 0.0:
                pitches.append(f)
    # No pitch in most of the sustained frames is no note.
    frames = max(1, int((end_s - start_s) * 44100 / hop))
    if len(pitches) < frames / 2:
        return None
    return statistics.median(pitches)


def load_cache(path):
    try:
        with open(path) as f:
            return json.load(f)
    except (OSError, ValueError):
        return {}


def save_cache(path, cache):
    with open(path + '.tmp', 'w') as f:
        json.dump(cache, f)
    os.replace(path + '.tmp', path)


# ---- scoring ---------------------------------------------------------------------------

class Score:
    def __init__(self):
        self.n = 0
        self.gross = 0
        self.octave = 0
        self.wrong = 0      # named, and wrongly (the gross errors that are not missing)
        self.errors = []

    def add(self, err):
        self.n += 1
        if err is None or abs(err) > GROSS_CENTS:
            self.gross += 1
            self.wrong += err is not None
            if err is not None and any(abs(err - k * 1200.0) <= GROSS_CENTS for k in (-2, -1, 1, 2)):
                self.octave += 1
        else:
            self.errors.append(abs(err))

    def rate(self):
        return self.gross / self.n if self.n else float('nan')

    def cell(self):
        if not self.n:
            return '-'
        med = '%.1f' % statistics.median(self.errors) if self.errors else '-'
        return '%.1f %% (%.1f %%) · %s c · %.1f %% wrong' % (100.0 * self.gross / self.n,
                                                          100.0 * self.octave / self.n, med,
                                                          100.0 * self.wrong / self.n)


def table(header, rows):
    out = ['| ' + ' | '.join(header) + ' |', '|' + '|'.join('---' for _ in header) + '|']
    out += ['| ' + ' | '.join(str(c) for c in r) + ' |' for r in rows]
    return '\n'.join(out)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    ap.add_argument('--cli', required=True, help='the vorabell-cli binary to score')
    ap.add_argument('--corpus', default='/work/corpus', help='folder with manifest.csv')
    ap.add_argument('--jobs', type=int, default=os.cpu_count() or 1)
    ap.add_argument('--no-aubio', action='store_true', help='score vorabell only')
    ap.add_argument('--aubio-stride', type=int, default=1, metavar='K',
                    help='run aubio on every K-th note file only (eight runs a file add up)')
    ap.add_argument('--only', default='', help='comma-separated sources or instruments to keep')
    ap.add_argument('--details', help='write one CSV line per file and answer here')
    ap.add_argument('--condition', default='',
                    help='score the files of this condition (hum50-6, noise-snr10, ...; default clean)')
    ap.add_argument('--dial', action='store_true',
                    help='also report what the dial shows over the held notes')
    args = ap.parse_args()

    cli = os.path.abspath(args.cli)
    if not os.access(cli, os.X_OK):
        ap.error('%s is not an executable' % cli)
    with open(os.path.join(args.corpus, 'manifest.csv'), newline='') as f:
        files = list(csv.DictReader(f))
    files = [r for r in files if r.get('condition', '') == args.condition]
    keep = set(filter(None, args.only.split(',')))
    if keep:
        files = [r for r in files if r['source'] in keep or r['instrument'] in keep]
    if not files:
        sys.exit('nothing to score')

    started = time.monotonic()
    with ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        runs = list(pool.map(lambda r: run_cli(cli, os.path.join(args.corpus, r['file'])), files))
    cli_s = time.monotonic() - started

    methods = ['vorabell onset', 'vorabell note', 'vorabell band 0', 'vorabell settled']
    answers = [dict(zip(methods, vorabell_answers(rec, float(r['release_s']), float(r['onset_s']))[:4]))
               for r, rec in zip(files, runs)]
    onset_counts = [vorabell_answers(rec, float(r['release_s']))[4] for r, rec in zip(files, runs)]

    aubio_s = 0.0
    if not args.no_aubio:
        cache_path = os.path.join(args.corpus, 'aubio-cache.json')
        cache = load_cache(cache_path)
        stride = max(1, args.aubio_stride)
        note_files = [i for i, r in enumerate(files) if r['expect'] == 'note']
        aubio_files = set(note_files[::stride]) | {i for i, r in enumerate(files) if r['expect'] != 'note'}
        todo = [(i, c) for i, r in enumerate(files) for c in AUBIO_CONFIGS
                if i in aubio_files and '%s|%s' % (r['file'], aubio_key(*c)) not in cache]

        def one(item):
            i, (m, b, h) = item
            r = files[i]
            return run_aubio(os.path.join(args.corpus, r['file']), m, b, h,
                             float(r['onset_s']) + AUBIO_FROM_ONSET_S, float(r['release_s']))

        started = time.monotonic()
        with ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
            # In slices, saved as they finish: the whole set takes a while, and an
            # interrupted run should not have to start over.
            for k in range(0, len(todo), 200):
                part = todo[k:k + 200]
                for (i, c), hz in zip(part, pool.map(one, part)):
                    cache['%s|%s' % (files[i]['file'], aubio_key(*c))] = hz
                save_cache(cache_path, cache)
        aubio_s = time.monotonic() - started
        for i, (r, a) in enumerate(zip(files, answers)):
            for c in AUBIO_CONFIGS:
                # NOT_RUN keeps the file out of aubio's counts instead of counting it wrong.
                a['aubio ' + aubio_key(*c)] = (cache['%s|%s' % (r['file'], aubio_key(*c))]
                                               if i in aubio_files else NOT_RUN)
        methods += ['aubio ' + aubio_key(*c) for c in AUBIO_CONFIGS]

    notes = [(r, a) for r, a in zip(files, answers) if r['expect'] == 'note']
    silent = [(r, a, k) for r, a, k in zip(files, answers, onset_counts) if r['expect'] == 'none']

    def scores(select):
        s = {m: Score() for m in methods}
        for r, a in notes:
            if select(r):
                truth = float(r['truth_hz'])
                for m in methods:
                    if a[m] is not NOT_RUN:
                        s[m].add(cents(a[m], truth))
        return s

    by_register = {reg: scores(lambda r, reg=reg: r['register'] == reg) for reg, _ in REGISTERS}
    aubio_methods = [m for m in methods if m.startswith('aubio')]

    print('# Note detection over %s (%d notes, %d silent files)\n' % (args.corpus, len(notes), len(silent)))
    print('vorabell-cli: `%s`. Cells: gross error rate (octave errors alone) · median |error| of '
          'the correct readings in cents. Files: low/mid/high%s.\n'
          % (cli, '' if args.no_aubio or args.aubio_stride <= 1
             else '; aubio on every %d. note file' % args.aubio_stride))
    header = ['answer', 'files'] + [label for _, label in REGISTERS]
    rows = []
    for m in methods:
        rows.append([m, '/'.join(str(by_register[reg][m].n) for reg, _ in REGISTERS)]
                    + [by_register[reg][m].cell() for reg, _ in REGISTERS])
    if aubio_methods:
        best = [min(aubio_methods, key=lambda m, reg=reg: (by_register[reg][m].rate(), m))
                for reg, _ in REGISTERS]
        rows.append(['**best aubio (the bar)**', '']
                    + ['**%s**: %s' % (b[len('aubio '):], by_register[reg][b].cell())
                       for b, (reg, _) in zip(best, REGISTERS)])
    print('## By register\n')
    print(table(header, rows))

    instruments = []
    for r, _ in notes:
        if r['instrument'] not in instruments:
            instruments.append(r['instrument'])
    shown = methods[:3]
    header = ['instrument', 'files'] + shown + (['best aubio'] if aubio_methods else [])
    rows = []
    for inst in instruments:
        s = scores(lambda r, inst=inst: r['instrument'] == inst)
        row = [inst, s[methods[0]].n] + [s[m].cell() for m in shown]
        if aubio_methods:
            b = min(aubio_methods, key=lambda m: (s[m].rate(), m))
            row.append('%s: %s (of %d)' % (b[len('aubio '):], s[b].cell(), s[b].n))
        rows.append(row)
    print('\n## By instrument (both soundfonts; synthetic cases by kind)\n')
    print(table(header, rows))

    if args.dial:
        print('\n## The dial over held notes\n')
        rows = []
        for reg, label in REGISTERS + [('all', 'all')]:
            held = [0, 0]
            wrong = [0, 0]
            for r, rec in zip(files, runs):
                if r['expect'] != 'note' or (reg != 'all' and r['register'] != reg):
                    continue
                h, w = dial_figures(rec, float(r['truth_hz']), float(r['release_s']),
                                    float(r['onset_s']))
                held = [held[0] + h[0], held[1] + h[1]]
                wrong = [wrong[0] + w[0], wrong[1] + w[1]]
            rows.append([label, '%.1f %% of %d' % (100.0 * held[0] / max(1, held[1]), held[1]),
                         '%.1f %% of %d' % (100.0 * wrong[0] / max(1, wrong[1]), wrong[1])])
        print(table(['register', 'on the confirmed note after confirmation',
                     'on a wrong note from the attack on'], rows))

    if silent:
        print('\n## Files with no note (%d)\n' % len(silent))
        rows = []
        for m in methods:
            if m == 'vorabell onset':
                false = sum(1 for _, _, k in silent if k > 0)
                rows.append(['vorabell onsets', '%d of %d files' % (false, len(silent))])
            false = sum(1 for _, a, _ in silent if a[m] is not None and a[m] is not NOT_RUN)
            rows.append([m + ' names a note', '%d of %d files' % (false, len(silent))])
        print(table(['answer', 'false notes'], rows))

    print('\nvorabell-cli runs: %.1f s; aubiopitch runs: %.1f s (%s); %d jobs.'
          % (cli_s, aubio_s, 'cached' if not args.no_aubio and aubio_s < 1.0 else 'this run', args.jobs))

    if args.details:
        with open(args.details, 'w', newline='') as f:
            w = csv.writer(f)
            w.writerow(['file', 'instrument', 'register', 'truth_hz', 'answer', 'hz', 'cents'])
            for r, a in zip(files, answers):
                truth = float(r['truth_hz']) if r['truth_hz'] else 0.0
                for m in methods:
                    if a[m] is NOT_RUN:
                        continue
                    c = cents(a[m], truth)
                    w.writerow([r['file'], r['instrument'], r.get('register', ''), r['truth_hz'], m,
                                '' if a[m] is None else '%.3f' % a[m], '' if c is None else '%.1f' % c])


if __name__ == '__main__':
    main()
