#!/usr/bin/python3
"""Renders the note corpus: single notes of real instruments from General MIDI soundfonts,
plus synthetic tones whose pitch is known by construction, and a manifest of what each file
holds and what its pitch really is.

    bench/corpus/generate.py [--out DIR] [--soundfonts timgm6mb,musescore] [--jobs N]

Deterministic: the same soundfonts and fluidsynth give the same files (fixed seeds, no
reverb or chorus, one note per voice). The truth of a rendered note is measured from its
audio (measure.py), never taken from the note number: soundfont samples are often tuned a
few cents off, and a render whose measured pitch strays from the note asked for is dropped
into dropped.csv instead of the manifest.
"""

import argparse
import csv
import math
import os
import random
import struct
import subprocess
import sys
import tempfile
import wave
from concurrent.futures import ThreadPoolExecutor

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import measure  # noqa: E402

RATE = 44100
LEAD_S = 0.3        # silence before the note-on
HOLD_S = 1.7        # note-on to note-off
TAIL_S = 0.1        # release kept after the note-off, faded out
SLOT_S = 4.0        # distance between notes in one render, so that releases die away
FADE_S = 0.03
# Measured pitch against the pitch asked for (note plus bend). Most soundfont samples are
# tuned within a few cents. Some are further off by design or by accident: a piano recorded
# with stretched tuning (its bass 20 cents flat, its top 30 cents sharp), string samples
# 10 to 19 cents off their key. Their truth is still the measured pitch, so they stay, flagged;
# beyond the second limit the render is a wrong sample or a broken loop, and is dropped.
FLAG_CENTS = 10.0
DROP_CENTS = 35.0

SOUNDFONTS = {
    'timgm6mb': '/usr/share/sounds/sf2/TimGM6mb.sf2',
    'musescore': '/usr/share/sounds/sf3/MuseScore_General.sf3',
    'csound': '/usr/share/sounds/sf2/sf_GMbank.sf2',   # Debian csound-soundfont
}

# name, General MIDI program (0-based), lowest and highest MIDI note: the real range.
INSTRUMENTS = [
    ('piano', 0, 21, 108),          # A0..C8
    ('nylon-guitar', 24, 40, 83),   # E2..B5
    ('steel-guitar', 25, 40, 83),
    ('electric-bass', 33, 28, 67),  # E1..G4 (four strings, 24 frets)
    ('violin', 40, 55, 100),        # G3..E7
    ('cello', 42, 36, 81),          # C2..A5
    ('flute', 73, 60, 96),          # C4..C7
    ('trumpet', 56, 54, 86),        # F#3..D6
    ('organ', 19, 24, 108),         # church organ, C1 (pedal) .. C8
]

NAMES = ['C', 'C#', 'D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A', 'A#', 'B']

MANIFEST_COLUMNS = [
    'file', 'source', 'instrument', 'program', 'midi_note', 'nominal_note', 'note_index',
    'octave', 'bend_cents', 'nominal_hz', 'truth_hz', 'truth_cents', 'inharmonicity',
    'partials', 'register', 'onset_s', 'release_s', 'velocity', 'peak_dbfs', 'expect', 'flag',
    'condition',
]

# A real room: mains hum and noise mixed into the clean renders. Hum is a steady line from
# the first sample on (it was there before the attack), its level given against the RMS of
# the note's sustain; white noise by its SNR against the same RMS. Seeds are fixed.
HUMS = {
    'hum50': (50.0, {1: 1.0, 3: 0.5, 5: 0.3}),                # odd harmonics: mains hum
    'hum60': (60.0, {1: 1.0, 2: 0.7, 3: 0.5, 4: 0.3}),        # pickup buzz
}
HUM_DB = (-20, -10, -6, 0)
NOISE_SNR_DB = (20, 10, 0)


def condition_names():
    return (['%s%+d' % (h, d) for h in HUMS for d in HUM_DB]
            + ['noise-snr%d' % s for s in NOISE_SNR_DB])


def note_name(midi):
    return '%s%d' % (NAMES[midi % 12], midi // 12 - 1)


def file_note(midi):
    return note_name(midi).replace('#', 's')


def nominal_hz(midi, cents=0.0):
    return 440.0 * 2.0 ** ((midi - 69 + cents / 100.0) / 12.0)


def register(hz):
    if hz < 80.0:
        return 'low'
    return 'mid' if hz <= 1000.0 else 'high'


# ---- MIDI ------------------------------------------------------------------------------

TICKS_PER_QUARTER = 480
US_PER_QUARTER = 500000     # 120 bpm: 960 ticks a second


def vlq(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.append((n & 0x7F) | 0x80)
        n >>= 7
    return bytes(reversed(out))


def ticks(seconds):
    return int(round(seconds * 1000000.0 / US_PER_QUARTER * TICKS_PER_QUARTER))


def bend_value(cents):
    # The default bend range of two semitones, set again below by RPN 0.
    return max(0, min(16383, 8192 + int(round(cents / 200.0 * 8192))))


def write_midi(path, program, notes):
    """notes: (slot, midi, velocity, bend cents). One channel, one note at a time."""
    events = []   # (tick, order, bytes)
    events.append((0, 0, b'\xff\x51\x03' + US_PER_QUARTER.to_bytes(3, 'big')))
    events.append((0, 1, bytes([0xC0, program])))
    # Bend range two semitones, no modulation wheel, no reverb or chorus send.
    for cc, v in ((101, 0), (100, 0), (6, 2), (38, 0), (101, 127), (100, 127),
                  (1, 0), (91, 0), (93, 0), (7, 100), (11, 127)):
        events.append((0, 2, bytes([0xB0, cc, v])))
    for slot, midi, velocity, cents in notes:
        t0 = slot * SLOT_S
        b = bend_value(cents)
        events.append((ticks(t0 + 0.05), 3, bytes([0xE0, b & 0x7F, b >> 7])))
        events.append((ticks(t0 + LEAD_S), 4, bytes([0x90, midi, velocity])))
        events.append((ticks(t0 + LEAD_S + HOLD_S), 5, bytes([0x80, midi, 0])))
    end = ticks((len(notes) + 1) * SLOT_S)
    events.append((end, 9, b'\xff\x2f\x00'))
    events.sort(key=lambda e: (e[0], e[1]))
    track = bytearray()
    now = 0
    for t, _, data in events:
        track += vlq(t - now) + data
        now = t
    with open(path, 'wb') as f:
        f.write(b'MThd' + struct.pack('>IHHH', 6, 0, 1, TICKS_PER_QUARTER))
        f.write(b'MTrk' + struct.pack('>I', len(track)) + bytes(track))


# ---- audio files -----------------------------------------------------------------------

def read_wav(path):
    with wave.open(path, 'rb') as w:
        channels = w.getnchannels()
        assert w.getsampwidth() == 2 and w.getframerate() == RATE, path
        data = np.frombuffer(w.readframes(w.getnframes()), dtype='<i2').astype(np.float64)
    return data.reshape(-1, channels).mean(axis=1) / 32768.0


def write_wav(path, x):
    pcm = np.clip(np.round(x * 32768.0), -32768, 32767).astype('<i2')
    with wave.open(path + '.tmp', 'wb') as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(pcm.tobytes())
    os.replace(path + '.tmp', path)


def fade_out(x):
    n = int(FADE_S * RATE)
    x[-n:] *= 0.5 * (1.0 + np.cos(np.linspace(0.0, math.pi, n)))
    return x


def peak_dbfs(x):
    p = float(np.max(np.abs(x))) if len(x) else 0.0
    return -200.0 if p <= 0.0 else 20.0 * math.log10(p)


# ---- soundfont notes -------------------------------------------------------------------

def plan_notes(source, name, low, high):
    """Every semitone of the range; a third of them bent by a few cents, either way."""
    rng = random.Random('%s/%s' % (source, name))
    notes = []
    for slot, midi in enumerate(range(low, high + 1)):
        cents = 0.0
        if rng.random() < 1.0 / 3.0:
            cents = rng.choice([-1, 1]) * rng.uniform(5.0, 30.0)
            cents = round(cents / 200.0 * 8192) * 200.0 / 8192   # what the bend can say
        notes.append((slot, midi, rng.randint(70, 115), cents))
    return notes


def render_instrument(out, source, sf, inst):
    name, program, low, high = inst
    notes = plan_notes(source, name, low, high)
    folder = os.path.join(out, source)
    os.makedirs(folder, exist_ok=True)
    rows, dropped = [], []
    with tempfile.TemporaryDirectory() as tmp:
        mid = os.path.join(tmp, 'notes.mid')
        wav = os.path.join(tmp, 'notes.wav')
        write_midi(mid, program, notes)
        subprocess.run(['fluidsynth', '-ni', '-q', '-F', wav, '-r', str(RATE), '-R', '0',
                        '-C', '0', '-g', '1.0', '-T', 'wav', '-O', 's16', sf, mid],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        audio = read_wav(wav)
    for slot, midi, velocity, cents in notes:
        start = int(round(slot * SLOT_S * RATE))
        x = audio[start:start + int(round((LEAD_S + HOLD_S + TAIL_S) * RATE))].copy()
        rel = os.path.join(source, '%s-%s%s.wav' % (name, file_note(midi),
                                                    '' if cents == 0.0 else '%+.0fc' % cents))
        row = {
            'file': rel, 'source': source, 'instrument': name, 'program': program,
            'midi_note': midi, 'nominal_note': note_name(midi), 'note_index': midi % 12,
            'octave': midi // 12 - 1, 'bend_cents': '%.2f' % cents,
            'nominal_hz': '%.4f' % nominal_hz(midi, cents), 'onset_s': '%.3f' % LEAD_S,
            'release_s': '%.3f' % (LEAD_S + HOLD_S), 'velocity': velocity,
            'peak_dbfs': '%.1f' % peak_dbfs(x), 'expect': 'note',
        }
        fit = measure.fundamental(x[int((LEAD_S + 0.25) * RATE):int((LEAD_S + HOLD_S - 0.02) * RATE)],
                                  RATE, nominal_hz(midi, cents))
        reason = None
        if fit is None:
            reason = 'no harmonic series near the note asked for'
        else:
            deviation = 1200.0 * math.log2(fit.hz / nominal_hz(midi, cents))
            row.update({'truth_hz': '%.4f' % fit.hz, 'truth_cents': '%.2f' % deviation,
                        'inharmonicity': '%.3g' % fit.inharmonicity, 'partials': fit.partials,
                        'register': register(fit.hz)})
            if abs(deviation) > DROP_CENTS:
                reason = 'measured %.1f cents from the note asked for' % deviation
            elif abs(deviation) > FLAG_CENTS:
                row['flag'] = 'off-key'
        if reason is None:
            rows.append(row)
        else:
            row['reason'] = reason
            dropped.append(row)
        write_wav(os.path.join(out, rel), fade_out(x))
    return rows, dropped


# ---- synthetic tones -------------------------------------------------------------------

SYNTH_NOTES = [24, 28, 33, 40, 45, 52, 57, 64, 69, 76, 84, 93, 100]


def envelope(n_on, n_tail, attack_s=0.01, decay_per_s=0.6):
    t = np.arange(n_on + n_tail) / RATE
    env = np.minimum(1.0, t / attack_s) * np.exp(-decay_per_s * t)
    rel = np.ones_like(t)
    rel[n_on:] = np.exp(-(t[n_on:] - t[n_on]) / 0.03)
    return env * rel


def partial_tone(f1, amps, inharmonicity=0.0, seed=0):
    """Partials h = 1..len(amps) at h*f0*sqrt(1 + B h^2), f0 chosen so that partial 1 is f1."""
    rng = np.random.default_rng(seed)
    n_on = int(HOLD_S * RATE)
    n_tail = int(TAIL_S * RATE)
    t = np.arange(n_on + n_tail) / RATE
    f0 = f1 / math.sqrt(1.0 + inharmonicity)
    x = np.zeros_like(t)
    for h, a in enumerate(amps, start=1):
        f = h * f0 * math.sqrt(1.0 + inharmonicity * h * h)
        if a == 0.0 or f >= 0.45 * RATE:
            continue
        x += a * np.sin(2.0 * math.pi * f * t + rng.uniform(0.0, 2.0 * math.pi))
    x *= envelope(n_on, n_tail)
    return np.concatenate([np.zeros(int(LEAD_S * RATE)), x])


def at_peak(x, dbfs):
    p = np.max(np.abs(x))
    return x if p == 0.0 else x * (10.0 ** (dbfs / 20.0) / p)


def synthetic_cases():
    """(name, f1 or None, samples, expect). Truth is partial 1 as built, or f0 when absent."""
    rng = random.Random('synthetic')
    cases = []
    saw = [1.0 / h for h in range(1, 11)]
    for midi in SYNTH_NOTES:
        cents = round(rng.uniform(-20.0, 20.0), 1)
        f1 = nominal_hz(midi, cents)
        tag = '%s%+.0fc' % (file_note(midi), cents)
        seed = midi
        weak = [0.1] + saw[1:]
        missing = [0.0] + saw[1:]
        strong2 = [0.5, 1.0] + saw[2:]
        cases.append(('weak-fundamental', tag, f1, at_peak(partial_tone(f1, weak, 0, seed), -6)))
        cases.append(('missing-fundamental', tag, f1, at_peak(partial_tone(f1, missing, 0, seed), -6)))
        cases.append(('loud-second', tag, f1, at_peak(partial_tone(f1, strong2, 0, seed), -6)))
        for b in (1e-4, 5e-4):
            stretched = [1.0 / h for h in range(1, 16)]
            cases.append(('stretched-B%g' % b, tag, f1,
                          at_peak(partial_tone(f1, stretched, b, seed), -6)))
        clean = at_peak(partial_tone(f1, saw[:8], 0, seed), -6)
        on = slice(int(LEAD_S * RATE), int((LEAD_S + HOLD_S) * RATE))
        rms = math.sqrt(float(np.mean(clean[on] ** 2)))
        noise_rng = np.random.default_rng(1000 + midi)
        for snr in (20, 10, 3):
            noise = noise_rng.standard_normal(len(clean)) * rms * 10.0 ** (-snr / 20.0)
            cases.append(('noise-snr%d' % snr, tag, f1, clean + noise))
        for level in (-40, -55, -70):
            cases.append(('level%d' % level, tag, f1, at_peak(clean, level)))
    n = int((LEAD_S + HOLD_S + TAIL_S) * RATE)
    cases.append(('silence', 'digital', None, np.zeros(n)))
    cases.append(('silence', 'hiss-60dB', None,
                  np.random.default_rng(7).standard_normal(n) * 10.0 ** (-60 / 20.0)))
    return cases


def render_synthetic(out):
    folder = os.path.join(out, 'synthetic')
    os.makedirs(folder, exist_ok=True)
    rows = []
    for kind, tag, f1, x in synthetic_cases():
        rel = os.path.join('synthetic', '%s-%s.wav' % (kind, tag))
        write_wav(os.path.join(out, rel), x)
        row = {'file': rel, 'source': 'synthetic', 'instrument': kind, 'program': '',
               'onset_s': '%.3f' % LEAD_S, 'release_s': '%.3f' % (LEAD_S + HOLD_S),
               'velocity': '', 'peak_dbfs': '%.1f' % peak_dbfs(x),
               'expect': 'none' if f1 is None else 'note'}
        if f1 is not None:
            midi = int(round(69 + 12 * math.log2(f1 / 440.0)))
            row.update({'midi_note': midi, 'nominal_note': note_name(midi),
                        'note_index': midi % 12, 'octave': midi // 12 - 1,
                        'bend_cents': '%.2f' % (1200 * math.log2(f1 / nominal_hz(midi))),
                        'nominal_hz': '%.4f' % f1, 'truth_hz': '%.4f' % f1,
                        'truth_cents': '0.00', 'register': register(f1),
                        'inharmonicity': '%g' % (float(kind[len('stretched-B'):])
                                                 if kind.startswith('stretched') else 0.0)})
        rows.append(row)
    return rows


def sustain_rms(x, row):
    on = float(row['onset_s'])
    a = int((on + 0.25) * RATE)
    b = int(float(row['release_s']) * RATE)
    return math.sqrt(float(np.mean(x[a:b] ** 2))) if b > a else 0.0


def mix_condition(x, name, rms, seed):
    n = len(x)
    if name.startswith('noise-snr'):
        snr = float(name[len('noise-snr'):])
        rng = np.random.default_rng(seed)
        return x + rng.standard_normal(n) * rms * 10.0 ** (-snr / 20.0)
    kind, db = name[:5], float(name[5:])
    base, harmonics = HUMS[kind]
    rng = np.random.default_rng(seed)
    t = np.arange(n) / RATE
    hum = np.zeros(n)
    for h, a in harmonics.items():
        hum += a * np.sin(2.0 * math.pi * h * base * t + rng.uniform(0.0, 2.0 * math.pi))
    hum *= rms * 10.0 ** (db / 20.0) / math.sqrt(float(np.mean(hum ** 2)))
    return x + hum


def render_conditions(out, rows, stride):
    """Every stride-th clean soundfont note, under every condition. Files go to
    cond/<condition>/<source>/..., rows carry the condition's name."""
    clean = [r for r in rows if r['source'] != 'synthetic' and not r.get('condition')]
    made = []
    for i, row in enumerate(clean[::max(1, stride)]):
        with wave.open(os.path.join(out, row['file']), 'rb') as w:
            x = np.frombuffer(w.readframes(w.getnframes()), dtype='<i2').astype(np.float64) / 32768.0
        rms = sustain_rms(x, row)
        for k, name in enumerate(condition_names()):
            y = mix_condition(x, name, rms, seed=1000 * i + k)
            rel = os.path.join('cond', name, row['file'])
            os.makedirs(os.path.dirname(os.path.join(out, rel)), exist_ok=True)
            write_wav(os.path.join(out, rel), y)
            r = dict(row)
            r.update({'file': rel, 'condition': name, 'peak_dbfs': '%.1f' % peak_dbfs(y)})
            made.append(r)
    return made


def write_csv(path, columns, rows):
    # Others may be reading the corpus while it is made again: replace, never rewrite.
    with open(path + '.tmp', 'w', newline='') as f:
        w = csv.DictWriter(f, fieldnames=columns, extrasaction='ignore')
        w.writeheader()
        w.writerows(rows)
    os.replace(path + '.tmp', path)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    ap.add_argument('--out', default='/work/corpus', help='corpus folder (default /work/corpus)')
    ap.add_argument('--soundfonts', default='timgm6mb,musescore,csound',
                    help='comma-separated: ' + ', '.join(SOUNDFONTS))
    ap.add_argument('--instruments', default='', help='comma-separated subset (default all)')
    ap.add_argument('--jobs', type=int, default=2, help='fluidsynth runs at once (default 2)')
    ap.add_argument('--condition-stride', type=int, default=2, metavar='K',
                    help='mix hum and noise into every K-th soundfont note (default 2)')
    ap.add_argument('--conditions-only', action='store_true',
                    help='only mix the conditions from the clean files of an existing manifest')
    args = ap.parse_args()

    if args.conditions_only:
        with open(os.path.join(args.out, 'manifest.csv'), newline='') as f:
            rows = [r for r in csv.DictReader(f) if not r.get('condition')]
        rows += render_conditions(args.out, rows, args.condition_stride)
        write_csv(os.path.join(args.out, 'manifest.csv'), MANIFEST_COLUMNS, rows)
        print('%d files in %s/manifest.csv' % (len(rows), args.out))
        return

    os.makedirs(args.out, exist_ok=True)
    wanted = set(filter(None, args.instruments.split(',')))
    work = []
    for source in filter(None, args.soundfonts.split(',')):
        if source not in SOUNDFONTS:
            ap.error('unknown soundfont %r' % source)
        if not os.path.exists(SOUNDFONTS[source]):
            ap.error('%s is not installed' % SOUNDFONTS[source])
        work += [(source, inst) for inst in INSTRUMENTS if not wanted or inst[0] in wanted]

    rows, dropped = [], []
    with ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        futures = [pool.submit(render_instrument, args.out, s, SOUNDFONTS[s], i) for s, i in work]
        for (source, inst), f in zip(work, futures):
            r, d = f.result()
            rows += r
            dropped += d
            print('%s %s: %d notes kept (%d off-key), %d dropped'
                  % (source, inst[0], len(r), sum(1 for x in r if x.get('flag')), len(d)),
                  flush=True)
    rows += render_synthetic(args.out)
    rows += render_conditions(args.out, rows, args.condition_stride)

    write_csv(os.path.join(args.out, 'manifest.csv'), MANIFEST_COLUMNS, rows)
    write_csv(os.path.join(args.out, 'dropped.csv'), MANIFEST_COLUMNS + ['reason'], dropped)
    print('%d files in %s/manifest.csv, %d dropped (dropped.csv)'
          % (len(rows), args.out, len(dropped)))


if __name__ == '__main__':
    main()
