#!/usr/bin/python3
"""Scores `vorabell-cli inharmonicity` on the corpus's rendered piano notes.

The reference is a careful fit made here in numpy, apart from the C++ code: one Hann window
over the whole sustain (0.1 s after the note-on to the note-off), zero-padded 16 times,
each partial placed by a parabola through the log magnitudes; the partials are followed
one by one from the first up to 40, the series fitted again (measure.py's amplitude-
weighted least squares of the Hz over a grid of B) after each, so that every partial is
looked for where the series found so far puts it (60 cents either way until four are
found, then 15). measure.py's own B (the corpus's truth column) takes its upper partials
in fixed 20-cent windows around a series fitted to partials 1..8 only, which in the bass
lands on sidelobes and neighbouring strings (MuseScore's A1: partial 22 read at -48 dB
beside the -8 dB partial); it is printed beside for comparison. Prints, per soundfont and register, how many notes the CLI measured, how many of
them lie within 10 % of the reference B (for reference B >= 1e-4; a smaller B is under
what one cent at partial 16 can show), and the median |f1 error| in cents.

    bench/corpus/inharmonicity_eval.py --cli build/tools/vorabell-cli --corpus /work/corpus
"""
import argparse
import wave

import numpy as np


import csv
import json
import math
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))


def reference_fit(path, nominal_hz, onset_s, release_s):
    """Careful reference fit of one rendered note: (f1, B, partial count) or None."""
    import measure
    with wave.open(path) as w:
        rate = w.getframerate()
        x = np.frombuffer(w.readframes(w.getnframes()), dtype=np.int16).astype(float)
        if w.getnchannels() > 1:
            x = x[::w.getnchannels()]
    seg = x[int((onset_s + 0.1) * rate):int(release_s * rate)]
    if len(seg) < rate // 4 or not np.any(seg):
        return None
    mag, hz_per_bin = measure._spectrum(seg, rate)
    top = min(0.45 * rate, 20000.0)
    loudest = None
    found = []
    f1, b = nominal_hz, 0.0
    for h in range(1, 41):
        hz = h * f1 * math.sqrt((1.0 + b * h * h) / (1.0 + b))
        if hz >= top:
            break
        cents = 60.0 if len(found) < 4 else 15.0
        peak = measure._peak_near(mag, hz_per_bin, hz, cents)
        if peak is None:
            continue
        lo = max(1, int((peak[0] - 0.5 * f1) / hz_per_bin))
        hi = min(len(mag) - 1, int((peak[0] + 0.5 * f1) / hz_per_bin))
        if peak[1] < 10.0 * float(np.median(mag[lo:hi])):
            continue
        loudest = max(loudest or 0.0, peak[1])
        if peak[1] < loudest * 10.0 ** (-60.0 / 20.0):
            continue
        found.append((h, peak[0], peak[1]))
        if len(found) >= 2:
            f1, b = measure._fit(found)
        else:
            f1 = peak[0] / h
    if len(found) < 4:
        return None
    f1, b = measure._fit(found)
    return f1, b, len(found)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cli", required=True)
    ap.add_argument("--corpus", required=True)
    ap.add_argument("--instrument", default="piano")
    ap.add_argument("--show", action="store_true", help="print every note")
    a = ap.parse_args()

    rows = []
    with open(os.path.join(a.corpus, "manifest.csv")) as f:
        for r in csv.DictReader(f):
            if r["instrument"] == a.instrument and not r.get("condition"):
                rows.append(r)
    files = [os.path.join(a.corpus, r["file"]) for r in rows]
    start = time.time()
    out = subprocess.run([a.cli, "inharmonicity", "--json"] + files, capture_output=True, text=True)
    seconds = time.time() - start
    got = {}
    for line in out.stdout.splitlines():
        j = json.loads(line)
        got[j["file"]] = j

    groups = {}
    audio = 0.0
    for r, path in zip(rows, files):
        audio += float(r["release_s"]) + 0.1
        g = groups.setdefault((r["source"], r["register"]), {"n": 0, "measured": 0, "scored": 0, "within": 0, "f1": []})
        g["n"] += 1
        j = got.get(path, {})
        if "B" not in j:
            if a.show:
                print(f"{r['file']}: {j.get('error')}")
            continue
        g["measured"] += 1
        ref = reference_fit(path, float(r["nominal_hz"]), float(r["onset_s"]), float(r["release_s"]))
        if ref is None:
            continue
        truth, ref_b, _ = ref
        f1_cents = 1200 * math.log2(j["f1_hz"] / truth)
        if abs(f1_cents) < 50:
            g["f1"].append(abs(f1_cents))
        if ref_b >= 1e-4:
            g["scored"] += 1
            ok = abs(j["B"] - ref_b) <= 0.1 * ref_b
            g["within"] += ok
            if a.show or not ok:
                print(f"{r['file']}: B {j['B']:.3e} ref {ref_b:.3e} ({100*(j['B']/ref_b-1):+.1f} %; corpus {float(r['inharmonicity']):.3e}), f1 {f1_cents:+.2f} c, {len(j['partials'])} partials")

    print()
    print("| soundfont | register | notes | measured | B within 10 % (ref B >= 1e-4) | median abs f1 error |")
    print("|---|---|---|---|---|---|")
    for (src, reg), g in sorted(groups.items()):
        med = f"{statistics.median(g['f1']):.2f} c" if g["f1"] else "-"
        share = f"{g['within']}/{g['scored']}" if g["scored"] else "-"
        print(f"| {src} | {reg} | {g['n']} | {g['measured']} | {share} | {med} |")
    print(f"\n{len(files)} files, {audio:.0f} s of audio in {seconds:.2f} s: {audio / seconds:.0f}x real time")


if __name__ == "__main__":
    sys.exit(main())
