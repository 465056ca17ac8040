"""The pitch of a sustained note, measured from its audio.

One long Hann window over the sustained part (about 1.4 s: 0.7 Hz resolution before the
16-fold zero padding), the peak of every partial refined by a parabola through the log
magnitudes, then a weighted fit of the partials to a stiff-string series

    f_h = h * F1 * sqrt((1 + B h^2) / (1 + B)),   B >= 0

so that a piano's stretched upper partials neither pull the answer sharp nor get thrown away.
F1 is the frequency of partial 1 as the whole series places it: the pitch a strobe band at the
fundamental reads, even when partial 1 itself is weak or missing (piano A0, organ pedal).
"""

import math
from collections import namedtuple

import numpy as np

Fit = namedtuple('Fit', 'hz inharmonicity partials')

# Partials quieter than this below the loudest component are too close to the noise to place.
FLOOR_DB = -50.0
MAX_HZ = 10000.0
B_GRID = np.concatenate([[0.0], np.logspace(-6.0, -2.5, 71)])


def _spectrum(x, rate):
    n = len(x)
    nfft = 1 << int(math.ceil(math.log2(16 * n)))
    mag = np.abs(np.fft.rfft((x - np.mean(x)) * np.hanning(n), nfft))
    return mag, rate / nfft


def _peak_near(mag, hz_per_bin, hz, cents):
    """The largest local maximum within +-cents of hz: (Hz, magnitude), or None."""
    lo = int(hz * 2.0 ** (-cents / 1200.0) / hz_per_bin)
    hi = int(math.ceil(hz * 2.0 ** (cents / 1200.0) / hz_per_bin))
    # A window narrower than the main lobe still needs its neighbours to show a maximum.
    lo, hi = max(lo, 1), min(hi, len(mag) - 2)
    if hi - lo < 2:
        return None
    k = lo + int(np.argmax(mag[lo:hi + 1]))
    if k == lo or k == hi or mag[k] <= 0.0:
        return None     # the slope of something outside the window
    a, b, c = np.log(mag[k - 1:k + 2] + 1e-300)
    den = a - 2.0 * b + c
    p = 0.0 if den >= 0.0 else 0.5 * (a - c) / den
    return (k + p) * hz_per_bin, math.exp(b - 0.25 * (a - c) * p)


def _fit(partials):
    """Weighted least squares of the partials' Hz over a grid of B; (F1, B)."""
    h = np.array([p[0] for p in partials], dtype=float)
    f = np.array([p[1] for p in partials])
    w = np.array([p[2] for p in partials])

    def solve(grid):
        best = None
        for b in grid:
            g = h * np.sqrt((1.0 + b * h * h) / (1.0 + b))
            f1 = float(np.sum(w * g * f) / np.sum(w * g * g))
            cost = float(np.sum(w * (f - f1 * g) ** 2))
            if best is None or cost < best[0] - 1e-12 * abs(best[0]):
                best = (cost, f1, float(b))
        return best

    coarse = solve(B_GRID)
    # The coarse grid steps by 12 %, worth a few cents at partial 20 of a bass string.
    i = int(np.searchsorted(B_GRID, coarse[2]))
    lo, hi = B_GRID[max(i - 1, 0)], B_GRID[min(i + 1, len(B_GRID) - 1)]
    fine = solve(np.linspace(lo, hi, 201))
    best = fine if fine[0] <= coarse[0] else coarse
    return best[1], best[2]


def _collect(mag, hz_per_bin, rate, predict, count, cents):
    top = min(MAX_HZ, 0.45 * rate)
    # Far from any partial a window holds only the ripples of window sidelobes, which have
    # maxima too; measured against the loudest thing in the spectrum they are far below
    # any partial.
    floor = np.max(mag[int(20.0 / hz_per_bin):int(top / hz_per_bin)]) * 10.0 ** (FLOOR_DB / 20.0)
    found = []
    for h in range(1, count + 1):
        hz = predict(h)
        if hz >= top:
            break
        peak = _peak_near(mag, hz_per_bin, hz, cents)
        if peak is not None and peak[1] >= floor:
            found.append((h, peak[0], peak[1]))
    return found


def fundamental(x, rate, nominal_hz):
    """Fit of the partials of x near the series of nominal_hz, or None when none is found."""
    if len(x) < rate // 4 or not np.any(x):
        return None
    mag, hz_per_bin = _spectrum(np.asarray(x, dtype=float), rate)
    # First the low partials, wide enough for a sample tuned off or a vibrato's centre.
    found = _collect(mag, hz_per_bin, rate, lambda h: h * nominal_hz, 8, 60.0)
    if not found:
        return None
    f1, b = _fit(found)
    # Then every partial the fit now places, in narrow windows.
    series = lambda h: h * f1 * math.sqrt((1.0 + b * h * h) / (1.0 + b))
    found = _collect(mag, hz_per_bin, rate, series, 40, 20.0)
    if not found:
        return None
    f1, b = _fit(found)
    return Fit(f1, b, len(found))
