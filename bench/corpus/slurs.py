#!/usr/bin/python3
"""Does vorabell-cli follow a slur? Pairs of held notes of one soundfont instrument (cello,
violin, flute, trumpet, organ; every third note, up 2, down 3 and up 5 semitones) are
joined with no new attack: the first note's first 1.2 s (0.3 s of silence, then 0.9 s of
the note), then the second note's sustain from 0.8 s after its note-on, at the first one's
sustain level, crossfaded over 20 ms. Reported per CLI: how many second notes get a note
record within 50 cents of their truth after the slur, how soon, and how many note records
after the slur name a wrong note.

    bench/corpus/slurs.py --corpus /work/corpus build/tools/vorabell-cli [other/vorabell-cli]
"""
import argparse
import concurrent.futures
import csv
import json
import math
import os
import subprocess
import tempfile
import wave

import numpy as np

from generate import mix_condition

RATE = 44100
INSTRUMENTS = ('cello', 'violin', 'flute', 'trumpet', 'organ')
STEPS = (2, -3, 5)
SLUR_S = 1.2


def load(corpus, rel):
    with wave.open(os.path.join(corpus, rel), 'rb') as w:
        return np.frombuffer(w.readframes(w.getnframes()), dtype='<i2').astype(np.float64)


def pairs(corpus, steps=STEPS):
    rows = [r for r in csv.DictReader(open(os.path.join(corpus, 'manifest.csv')))
            if not r.get('condition') and r['source'] != 'synthetic' and r['expect'] == 'note'
            and r['instrument'] in INSTRUMENTS]
    by = {}
    for r in rows:
        by.setdefault((r['source'], r['instrument']), {})[int(r['midi_note'])] = r
    out = []
    for key in sorted(by):
        notes = by[key]
        for k in sorted(notes)[::3]:
            out.extend((notes[k], notes[k + s]) for s in steps if k + s in notes)
    return out


def join(corpus, a, b, folder, condition=None, seed=0):
    x, y = load(corpus, a['file']), load(corpus, b['file'])
    cut, start, fade = int(SLUR_S * RATE), int(0.8 * RATE), int(0.02 * RATE)
    level = math.sqrt(np.mean(x[int(0.6 * RATE):cut] ** 2))
    y = y * level / max(math.sqrt(np.mean(y[start:int(1.9 * RATE)] ** 2)), 1e-9)
    tail = y[start:int(2.0 * RATE)]
    ramp = np.linspace(0.0, 1.0, fade)
    z = np.concatenate([x[:cut - fade], x[cut - fade:cut] * (1.0 - ramp) + tail[:fade] * ramp,
                        tail[fade:]])
    if condition:
        z = mix_condition(z, condition, level, seed)
    path = os.path.join(folder, '%s__%s.wav' % (a['file'].replace('/', '_')[:-4], b['nominal_note']))
    with wave.open(path, 'wb') as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(np.clip(np.round(z), -32768, 32767).astype('<i2').tobytes())
    return path


def judge(cli, path, truth):
    out = subprocess.run([cli, 'analyze', '--json', path], capture_output=True, text=True).stdout
    notes = [(j['t'], j['pitch_hz']) for j in map(json.loads, out.splitlines()) if j['type'] == 'note']
    after = [(t, abs(1200.0 * math.log2(hz / truth))) for t, hz in notes if t > SLUR_S]
    right = [t for t, c in after if c < 50.0]
    return (right[0] - SLUR_S if right else None), sum(1 for _, c in after if c >= 50.0)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('cli', nargs='+')
    ap.add_argument('--corpus', default='/work/corpus')
    ap.add_argument('--jobs', type=int, default=os.cpu_count() or 1)
    ap.add_argument('--condition', help='hum50-6, hum60+0, noise-snr10, ... (default: clean)')
    ap.add_argument('--steps', default=','.join(map(str, STEPS)),
                    help='semitones from the first note to the second (default %(default)s)')
    args = ap.parse_args()
    with tempfile.TemporaryDirectory() as folder:
        joined = [(join(args.corpus, a, b, folder, args.condition, i), a, b)
                  for i, (a, b) in enumerate(pairs(args.corpus, [int(v) for v in args.steps.split(',')]))]
        for cli in args.cli:
            with concurrent.futures.ThreadPoolExecutor(args.jobs) as ex:
                res = list(ex.map(lambda j: judge(cli, j[0], float(j[2]['truth_hz'])), joined))
            times = sorted(d for d, _ in res if d is not None)
            print('%s: %d slurs; the second note named in %d (%.0f %%), median %.0f ms after the '
                  'slur; note records naming a wrong note after it: %d'
                  % (cli, len(res), len(times), 100.0 * len(times) / max(1, len(res)),
                     1000.0 * times[len(times) // 2] if times else float('nan'),
                     sum(w for _, w in res)))
            per = {}
            for (_, a, _), (d, w) in zip(joined, res):
                p = per.setdefault(a['instrument'], [0, 0, 0])
                p[0] += 1
                p[1] += d is not None
                p[2] += w
            print('   ' + ', '.join('%s %d of %d (%d wrong)' % (k, v[1], v[0], v[2])
                                    for k, v in sorted(per.items())))


if __name__ == '__main__':
    main()
