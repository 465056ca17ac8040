#!/usr/bin/python3
"""Fits the confirmer's fitted thresholds on one soundfont and scores them on the others.

    bench/corpus/fit_confirmer.py --eval build/bench/confirm_eval --fit timgm6mb \
        [--corpus /work/corpus] [--conditions clean,hum50-6,noise-snr10]

For the soundfont given with --fit it searches each fitted threshold of
PitchConfirmerParameters in turn over a grid around its tuned value (two passes, the others
held), minimising the mean gross error rate (confirmed note missing or wrong, every note of
the soundfont) over the conditions; a value replaces the one held only when it is strictly
better, so ties keep the tuned value. Then it scores the tuned values and the fitted ones
on every soundfont and the synthetic tones, clean and under the conditions, and prints a
Markdown table: the fitting soundfont's row is the fitted figure, the others validate it.
"""

import argparse
import csv
import os
import subprocess
import sys
import tempfile

# The grid of each fitted threshold; the tuned value is among them.
GRID = [
    ('maxOddPresent', [-1, 0, 1, 2]),           # -1 switches the key-under-a-rank rule off
    ('oddShare', [0.01, 0.0178, 0.0316, 0.0562, 0.1, 0.178]),
    ('audibleShare', [0.001, 0.00178, 0.00316, 0.00562, 0.01, 0.0178]),
    ('longerGain', [0.0, 0.01, 0.02, 0.04, 0.08, 10.0]),  # 10: the rank-over-the-key rule off
    ('settlingDrop', [0.005, 0.01, 0.02, 0.04, 10.0]),    # 10: no waiting for a slow rank
    ('minClarity', [0.4, 0.5, 0.6, 0.7, 0.8]),
    ('aliveShare', [0.005, 0.01, 0.02, 0.04, 0.08]),
]
TUNED = {'maxOddPresent': 1, 'oddShare': 0.0316, 'audibleShare': 0.00316, 'longerGain': 0.02,
         'settlingDrop': 0.01, 'minClarity': 0.6, 'aliveShare': 0.02}
SOURCES = ['timgm6mb', 'musescore', 'csound']


def make_lists(corpus, folder):
    lists = {}
    with open(os.path.join(corpus, 'manifest.csv')) as f:
        for r in csv.DictReader(f):
            if r['expect'] != 'note':
                continue
            key = (r['source'], r['condition'] or 'clean')
            lists.setdefault(key, []).append('%s,%s,%s,%s' % (
                os.path.join(corpus, r['file']), r['truth_hz'], r['file'], r['instrument']))
    paths = {}
    for (source, condition), lines in lists.items():
        path = os.path.join(folder, '%s-%s.list' % (source, condition))
        with open(path, 'w') as f:
            f.write('\n'.join(lines) + '\n')
        paths[(source, condition)] = path
    return paths


def gross(binary, path, values):
    """Per register and in all, the gross error rates confirm_eval --gross prints."""
    args = [binary, '--gross']
    for name, value in values.items():
        args += ['--set', '%s=%r' % (name, value)]
    out = subprocess.run(args + [path], capture_output=True, text=True, check=True).stdout
    rates = {}
    for part in out.strip().split('|'):
        words = part.split()  # "< 80 Hz 13.7 %"
        rates[' '.join(words[:-2])] = float(words[-2])
    return rates


def objective(binary, paths, source, conditions, values):
    rates = [gross(binary, paths[(source, c)], values)['all'] for c in conditions]
    return sum(rates) / len(rates)


def fit(binary, paths, source, conditions):
    values = dict(TUNED)
    best = objective(binary, paths, source, conditions, values)
    print('tuned on %s: %.2f %%' % (source, best), file=sys.stderr)
    for _ in range(2):
        for name, grid in GRID:
            for v in grid:
                if v == values[name]:
                    continue
                trial = dict(values, **{name: v})
                score = objective(binary, paths, source, conditions, trial)
                if score < best - 1e-9:
                    best, values = score, trial
                    print('  %s = %r: %.2f %%' % (name, v, score), file=sys.stderr)
    return values, best


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('--eval', required=True, help='the confirm_eval binary')
    ap.add_argument('--fit', required=True, choices=SOURCES)
    ap.add_argument('--corpus', default='/work/corpus')
    ap.add_argument('--conditions', default='clean,hum50-6,noise-snr10')
    a = ap.parse_args()
    conditions = a.conditions.split(',')
    with tempfile.TemporaryDirectory() as folder:
        paths = make_lists(a.corpus, folder)
        values, _ = fit(a.eval, paths, a.fit, conditions)
        changed = {k: v for k, v in values.items() if v != TUNED[k]}
        print('fitted on %s: %s' % (a.fit, ', '.join('%s=%r' % kv for kv in changed.items()) or 'the tuned values'))
        print()
        print('| soundfont | condition | tuned: <80 / 80-1000 / >1000 Hz / all | fitted on %s |' % a.fit)
        print('|---|---|---|---|')
        for source in SOURCES + ['synthetic']:
            for c in conditions:
                if (source, c) not in paths:
                    continue
                row = []
                for v in (TUNED, values):
                    r = gross(a.eval, paths[(source, c)], v)
                    row.append(' / '.join('%.1f' % r.get(k, 0.0) for k in ('< 80 Hz', '80-1000 Hz', '> 1000 Hz', 'all')))
                mark = ' (fitted)' if source == a.fit else ''
                print('| %s%s | %s | %s | %s |' % (source, mark, c, row[0], row[1]))


if __name__ == '__main__':
    main()
