#!/usr/bin/python3
"""Checks the truth measurement on tones whose first partial is known by construction.

    bench/corpus/check_measure.py        (exit status 1 on a failure)

The corpus scores every answer against this measurement, so a fault here would move every
figure at once. 0.1 cents is far below the 50-cent gross error and the few cents that
separate good readings; it is also about what the fit reaches on a clean tone: with a
1.4 s Hann window and 16-fold padding a partial is placed to better than 0.01 Hz, which is
0.6 cents at 27.5 Hz for partial 1 alone and far less once twenty partials share the fit.
"""

import math
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import measure  # noqa: E402

RATE = 44100
TOLERANCE_CENTS = 0.1


def tone(f1, amps, b=0.0, seconds=1.4, noise=0.0):
    t = np.arange(int(seconds * RATE)) / RATE
    f0 = f1 / math.sqrt(1.0 + b)
    x = np.zeros_like(t)
    for h, a in enumerate(amps, start=1):
        f = h * f0 * math.sqrt(1.0 + b * h * h)
        if a and f < 0.45 * RATE:
            x += a * np.sin(2.0 * math.pi * f * t + 0.7 * h)
    x *= np.exp(-0.8 * t)
    return x + noise * np.random.default_rng(3).standard_normal(len(t))


# name, first partial (Hz), partial amplitudes, B, noise, expected B or None
CASES = [
    ('piano A0: weak partial 1, stretched series',
     27.5 * 2 ** (4 / 1200), [0.05] + [1.0 / h for h in range(2, 30)], 3e-4, 0.0, 3e-4),
    ('bass string with stiffness', 55.0, [1.0 / h for h in range(1, 30)], 1.7e-4, 0.0, 1.7e-4),
    ('organ pedal: no partial 1 at all', 32.7, [0.0, 1.0, 0.8, 0.5, 0.3, 0.2], 0.0, 0.0, 0.0),
    ('second partial louder than the first', 130.0, [0.5, 1.0, 0.3, 0.2], 0.0, 0.0, 0.0),
    ('harmonic tone in noise (about 30 dB SNR)', 440.0 * 2 ** (-17 / 1200),
     [1.0, 0.5, 0.3], 0.0, 0.01, 0.0),
    ('top of the piano: two partials below 10 kHz', 4186.0, [1.0, 0.3], 0.0, 0.0, None),
    ('pure sine', 1000.0, [1.0], 0.0, 0.0, None),
]


def main():
    failed = 0
    for name, f1, amps, b, noise, expect_b in CASES:
        # The note asked for is 8 cents away, as a sample tuned off its key would be.
        fit = measure.fundamental(tone(f1, amps, b, noise=noise), RATE, f1 * 2 ** (8 / 1200))
        if fit is None:
            print('FAIL %s: no fit' % name)
            failed += 1
            continue
        err = 1200.0 * math.log2(fit.hz / f1)
        ok = abs(err) <= TOLERANCE_CENTS
        # B is found to about 1 % when many partials carry it.
        if expect_b is not None and expect_b > 0.0:
            ok = ok and abs(fit.inharmonicity - expect_b) <= 0.01 * expect_b
        print('%s %s: %.4f Hz, expected %.4f Hz (%+.3f cents), B %.3g'
              % ('ok  ' if ok else 'FAIL', name, fit.hz, f1, err, fit.inharmonicity))
        failed += not ok
    # Nothing near the note asked for: no truth rather than a wrong one.
    if measure.fundamental(np.zeros(RATE), RATE, 440.0) is not None:
        print('FAIL silence gave a fit')
        failed += 1
    else:
        print('ok   silence: no fit')
    off = measure.fundamental(tone(440.0, [1.0, 0.5]), RATE, 440.0 * 2 ** (3 / 12))
    print('%s a tone three semitones from the note asked for: %s'
          % ('ok  ' if off is None else 'FAIL', 'no fit' if off is None else '%.3f Hz' % off.hz))
    failed += off is not None
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
