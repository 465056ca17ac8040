#!/usr/bin/env python3
"""A sustained stiff string as a WAV file that loops without a seam.

    python3 stiffstring.py OUT.wav F1_HZ B [SECONDS]

Partial n sits at n*f1*sqrt((1 + B n^2)/(1 + B)), rounded to a whole number of cycles in
the file (a grid of 1/SECONDS Hz; 0.125 Hz for 8 s, a quarter of a cent at 1.7 kHz) so
that feed.sh can loop it with no click. Amplitudes fall as a piano's do, about 1/n with
a dip at every seventh partial, where a hammer at 1/7 of the string leaves a node.
Deterministic: no noise, fixed phases.
"""
import math
import struct
import sys
import wave

RATE = 44100


def partials(f1, B, seconds, top_hz=6000.0):
    n = 1
    while True:
        hz = n * f1 * math.sqrt((1 + B * n * n) / (1 + B))
        if hz > top_hz or n > 40:
            return
        cycles = round(hz * seconds)
        amp = 1.0 / n
        if n % 7 == 0:
            amp *= 0.2
        yield cycles / seconds, amp, 0.37 * n * n
        n += 1


def main():
    out, f1, B = sys.argv[1], float(sys.argv[2]), float(sys.argv[3])
    seconds = float(sys.argv[4]) if len(sys.argv) > 4 else 8.0
    parts = list(partials(f1, B, seconds))
    total = sum(a for _, a, _ in parts)
    count = int(RATE * seconds)
    try:
        import numpy as np
        t = np.arange(count) / RATE
        x = sum(a * np.sin(2 * np.pi * hz * t + ph) for hz, a, ph in parts)
        pcm = np.round(x / total * 0.5 * 32767).astype("<i2").tobytes()
    except ImportError:
        pcm = b"".join(
            struct.pack("<h", round(sum(a * math.sin(2 * math.pi * hz * i / RATE + ph)
                                        for hz, a, ph in parts) / total * 0.5 * 32767))
            for i in range(count))
    with wave.open(out, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(pcm)


if __name__ == "__main__":
    main()
