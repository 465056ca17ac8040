#!/usr/bin/env python3
"""Writes the temperament library shipped with vorabell.

Every pitch is computed here from the defining intervals of the tuning (a
chain of fifths with named temperings, or an equal division of a period), so
the files can be regenerated and checked rather than trusted.  Pitches that
are exact ratios are written as ratios; everything else as cents with six
decimals (a millionth of a cent is far below anything a strobe can show).

Run from anywhere:  python3 resources/scala/generate.py
"""

import math
import os
from fractions import Fraction

HERE = os.path.dirname(os.path.abspath(__file__))

PURE_FIFTH = 1200 * math.log2(3 / 2)                    # 701.955 cents
SYNTONIC = 1200 * math.log2(81 / 80)                    # 21.506 cents
PYTHAGOREAN = 1200 * math.log2(Fraction(531441, 524288))  # 23.460 cents
SCHISMA = PYTHAGOREAN - SYNTONIC                        # 1.954 cents

# Chromatic letter names by semitone, for the comments beside each pitch.
NAMES = ["C", "C#", "D", "Eb", "E", "F", "F#", "G", "G#", "A", "Bb", "B"]
# The twelve fifths of the circle, each named by its lower note, from C up.
CIRCLE = ["C", "G", "D", "A", "E", "B", "F#", "C#", "G#", "Eb", "Bb", "F"]
SEMITONE_OF = {"C": 0, "C#": 1, "D": 2, "Eb": 3, "E": 4, "F": 5, "F#": 6,
               "G": 7, "G#": 8, "A": 9, "Bb": 10, "B": 11}


def fmt_cents(c):
    return "%.6f" % c


def write(name, header, description, pitches):
    """pitches: list of (token, comment) for pitch lines 1..count; the last
    one is the period."""
    lines = ["! %s" % name, "!"]
    lines += ["! " + h if h else "!" for h in header]
    lines.append("!")
    lines.append(description)
    lines.append(" %d" % len(pitches))
    lines.append("!")
    for token, comment in pitches:
        lines.append(" %-30s ! %s" % (token, comment) if comment else " " + token)
    path = os.path.join(HERE, name)
    with open(path, "w", encoding="ascii", newline="\n") as out:
        out.write("\n".join(lines) + "\n")


def circulating(temper):
    """Cents of the twelve notes from C, for a circle of fifths in which the
    fifth above each note of CIRCLE is narrowed by temper[note] cents.  The
    temperings must add up to the Pythagorean comma for the circle to close."""
    total = sum(temper.get(n, 0.0) for n in CIRCLE)
    assert abs(total - PYTHAGOREAN) < 1e-9, total
    cents = {"C": 0.0}
    pos = 0.0
    for lower, upper in zip(CIRCLE, CIRCLE[1:]):
        pos += PURE_FIFTH - temper.get(lower, 0.0)
        cents[upper] = pos % 1200.0
    return [cents[n] for n in NAMES]


def chain(fifth, lowest):
    """Cents of the twelve notes from C for an open chain of equal fifths of
    `fifth` cents that starts `lowest` fifths below C (Eb to G# is 3)."""
    cents = [0.0] * 12
    for k in range(-lowest, 12 - lowest):
        cents[(7 * k) % 12] = (k * fifth) % 1200.0
    return cents


def twelve(cents, exact=None):
    """Pitch lines for a 12-note octave scale; exact maps a semitone to a
    ratio string used instead of its cents when the tuning makes it just."""
    exact = exact or {}
    out = []
    for i in range(1, 12):
        if i in exact:
            r = Fraction(exact[i])
            assert abs(1200 * math.log2(r) - cents[i]) < 1e-6, (i, exact[i], cents[i])
            out.append((exact[i], NAMES[i]))
        else:
            out.append((fmt_cents(cents[i]), NAMES[i]))
    out.append(("2/1", "C (octave)"))
    return out


def ratios(pairs):
    return [(r, c) for r, c in pairs]


def equal(steps, period_cents, period_token, marker=None, labels=None):
    step = period_cents / steps
    out = []
    for i in range(1, steps):
        token = fmt_cents(i * step)
        if labels:
            token += " :" + labels[i]
        if marker and marker[0] == i:
            token += " !!reference " + marker[1]
        out.append((token, "step %d" % i))
    last = period_token
    if labels:
        last += " :" + labels[0]
    out.append((last, "period"))
    return out


def main():
    # Pythagorean: pure fifths from Eb to G#; every pitch a ratio of 2 and 3.
    write("pythagorean.scl",
          ["Pure 3/2 fifths in a chain from Eb to G#; the wolf lies between G# and Eb."],
          "Pythagorean tuning, chain of pure fifths Eb-G# (Pythagoras, after Boethius, De institutione musica)",
          twelve(chain(PURE_FIFTH, 3),
                 {1: "2187/2048", 2: "9/8", 3: "32/27", 4: "81/64", 5: "4/3", 6: "729/512",
                  7: "3/2", 8: "6561/4096", 9: "27/16", 10: "16/9", 11: "243/128"}))

    comma_meantones = [
        ("meantone-quarter-comma.scl", Fraction(1, 4),
         "1/4-comma meantone, Eb-G#, pure major thirds (Pietro Aron, Toscanello in musica, 1523)",
         {4: "5/4"}),
        ("meantone-third-comma.scl", Fraction(1, 3),
         "1/3-comma meantone, Eb-G#, pure minor thirds (Francisco de Salinas, De musica libri septem, 1577)",
         {}),
        ("meantone-two-sevenths-comma.scl", Fraction(2, 7),
         "2/7-comma meantone, Eb-G# (Gioseffo Zarlino, Le istitutioni harmoniche, 1558)",
         {}),
        ("meantone-sixth-comma.scl", Fraction(1, 6),
         "1/6-comma meantone, Eb-G# (associated with Gottfried Silbermann's organs, 18th century)",
         {}),
    ]
    for name, frac, desc, exact in comma_meantones:
        fifth = PURE_FIFTH - float(frac) * SYNTONIC
        write(name,
              ["Every fifth narrowed by %s of the syntonic comma 81/80 (fifth = %.6f cents);" % (frac, fifth),
               "an open chain of eleven equal fifths from Eb to G#."],
              desc, twelve(chain(fifth, 3), exact))

    P = PYTHAGOREAN
    S = SYNTONIC
    wells = [
        ("werckmeister3.scl",
         "Werckmeister III, C-G-D-A and B-F# narrowed by 1/4 Pythagorean comma (Andreas Werckmeister, Musicalische Temperatur, 1691)",
         ["The fifths C-G, G-D, D-A and B-F# are narrowed by 1/4 of the Pythagorean", "comma; all others are pure."],
         {"C": P / 4, "G": P / 4, "D": P / 4, "B": P / 4},
         {1: "256/243", 3: "32/27", 5: "4/3", 8: "128/81", 10: "16/9"}),
        ("kirnberger3.scl",
         "Kirnberger III, C-G-D-A-E narrowed by 1/4 syntonic comma, F#-C# by the schisma (Johann Philipp Kirnberger, 1779)",
         ["The four fifths C-G-D-A-E share the syntonic comma, making C-E a pure 5/4;",
          "F#-C# is narrowed by the schisma; all others are pure."],
         {"C": S / 4, "G": S / 4, "D": S / 4, "A": S / 4, "F#": SCHISMA},
         {1: "256/243", 3: "32/27", 4: "5/4", 5: "4/3", 6: "45/32", 8: "128/81",
          10: "16/9", 11: "15/8"}),
        ("vallotti.scl",
         "Vallotti, F-C-G-D-A-E-B narrowed by 1/6 Pythagorean comma (Francesco Antonio Vallotti, Della scienza teorica e pratica, 1779)",
         ["The six fifths F-C-G-D-A-E-B are narrowed by 1/6 of the Pythagorean comma;",
          "the six from B to F are pure."],
         {"F": P / 6, "C": P / 6, "G": P / 6, "D": P / 6, "A": P / 6, "E": P / 6},
         {}),
        ("young.scl",
         "Young's second temperament, C-G-D-A-E-B-F# narrowed by 1/6 Pythagorean comma (Thomas Young, Philosophical Transactions, 1800)",
         ["The six fifths C-G-D-A-E-B-F# are narrowed by 1/6 of the Pythagorean comma;",
          "the six from F# to C are pure (Vallotti's pattern a fifth higher)."],
         {"C": P / 6, "G": P / 6, "D": P / 6, "A": P / 6, "E": P / 6, "B": P / 6},
         {}),
        ("kellner.scl",
         "Kellner's Bach temperament, C-G-D-A-E and B-F# narrowed by 1/5 Pythagorean comma (Herbert Anton Kellner, 1977)",
         ["The fifths C-G, G-D, D-A, A-E and B-F# are narrowed by 1/5 of the", "Pythagorean comma; all others are pure."],
         {"C": P / 5, "G": P / 5, "D": P / 5, "A": P / 5, "B": P / 5},
         {1: "256/243", 3: "32/27", 5: "4/3", 8: "128/81", 10: "16/9"}),
    ]
    for name, desc, header, temper, exact in wells:
        write(name, header, desc, twelve(circulating(temper), exact))

    # The same Werckmeister III at baroque pitch: the reference marker on A
    # (pitch line 9) puts A4 at 415 Hz.
    cents = circulating({"C": P / 4, "G": P / 4, "D": P / 4, "B": P / 4})
    lines = twelve(cents, {1: "256/243", 3: "32/27", 5: "4/3", 8: "128/81", 10: "16/9"})
    lines[8] = (lines[8][0] + " !!reference 4 415", "A, sounding at 415 Hz in octave 4")
    write("werckmeister3-a415.scl",
          ["Werckmeister III as in werckmeister3.scl, with A4 at baroque pitch 415 Hz."],
          "Werckmeister III at A = 415 Hz (Andreas Werckmeister, Musicalische Temperatur, 1691)",
          lines)

    write("just-5-limit.scl",
          ["Major and minor triads on the tonic, dominant and subdominant are pure;",
           "every ratio uses only the primes 2, 3 and 5."],
          "5-limit just intonation, 12 notes (chromatic extension of Ptolemy's intense diatonic, as taught by Gioseffo Zarlino, 1558)",
          ratios([("16/15", "C#"), ("9/8", "D"), ("6/5", "Eb"), ("5/4", "E"), ("4/3", "F"),
                  ("45/32", "F#"), ("3/2", "G"), ("8/5", "G#"), ("5/3", "A"), ("9/5", "Bb"),
                  ("15/8", "B"), ("2/1", "C (octave)")]))

    write("just-7-limit.scl",
          ["The 5-limit set with the septimal seventh 7/4, the septimal whole tone 8/7",
           "and the septimal tritone 7/5."],
          "7-limit just intonation, 12 notes (septimal intervals as used by Harry Partch, Genesis of a Music, 1949)",
          ratios([("16/15", "C#"), ("8/7", "D (septimal whole tone)"), ("6/5", "Eb"),
                  ("5/4", "E"), ("4/3", "F"), ("7/5", "F# (septimal tritone)"), ("3/2", "G"),
                  ("8/5", "G#"), ("5/3", "A"), ("7/4", "Bb (harmonic seventh)"), ("15/8", "B"),
                  ("2/1", "C (octave)")]))

    write("just-diatonic.scl",
          ["Seven named degrees; A (5/3) sounds at 440 Hz in octave 4, so C4 is 264 Hz."],
          "Just diatonic major scale, Ptolemy's intense diatonic (Claudius Ptolemy, Harmonics, 2nd century)",
          [("9/8 :D", "D"), ("5/4 :E", "E"), ("4/3 :F", "F"), ("3/2 :G", "G"),
           ("5/3 :A !!reference 4 440", "A, the reference"), ("15/8 :B", "B"),
           ("2/1 :C", "C (octave), names note 0")])

    write("harmonic-8-16.scl",
          ["The eight harmonics from the 8th to the 16th, reduced to one octave."],
          "Harmonic series, harmonics 8 to 16 reduced to one octave (the natural overtone scale)",
          ratios([("9/8", "9th harmonic"), ("5/4", "10th"), ("11/8", "11th"), ("3/2", "12th"),
                  ("13/8", "13th"), ("7/4", "14th"), ("15/8", "15th"), ("2/1", "16th")]))

    # Equal divisions of the octave.  A is put at 440 Hz in octave 4 with the
    # reference marker on the step that best approximates a just major sixth
    # reached by three fifths from C (the step of A in each tuning's own
    # chain of fifths).
    for n, source in [(12, "the common tuning, as a file"),
                      (19, "Guillaume Costeley, 16th century; Joel Mandelbaum, 1961"),
                      (22, "R. H. M. Bosanquet, 1875; Paul Erlich, 1998"),
                      (24, "quarter tones, Alois Haba and Ivan Wyschnegradsky, 1920s"),
                      (31, "Christiaan Huygens, Novus cyclus harmonicus, 1691; Adriaan Fokker"),
                      (53, "Nicholas Mercator and William Holder, 17th century; R. H. M. Bosanquet, 1875")]:
        fifth_steps = round(n * math.log2(3 / 2))
        a_step = (3 * fifth_steps) % n
        labels = None
        if n == 24:
            labels = ["C", "C^+", "C^#", "D^d", "D", "D^+", "E^b", "E^d", "E", "E^+", "F", "F^+",
                      "F^#", "G^d", "G", "G^+", "A^b", "A^d", "A", "A^+", "B^b", "B^d", "B", "B^+"]
        marker = None if n == 12 else (a_step, "4 440")
        header = ["%d equal steps of %.6f cents per octave." % (n, 1200 / n)]
        if marker:
            header.append("A (step %d) sounds at 440 Hz in octave 4." % a_step)
        write("edo-%d.scl" % n, header,
              "%d-tone equal temperament (%s)" % (n, source),
              equal(n, 1200.0, "2/1", marker, labels))

    # Bohlen-Pierce: thirteen steps to the tritave 3/1, odd harmonics only.
    write("bohlen-pierce-just.scl",
          ["Thirteen steps repeating at the tritave 3/1 instead of the octave."],
          "Bohlen-Pierce scale, just (Heinz Bohlen, 1972; John R. Pierce, 1984)",
          ratios([("27/25", ""), ("25/21", ""), ("9/7", ""), ("7/5", ""), ("75/49", ""),
                  ("5/3", ""), ("9/5", ""), ("49/25", ""), ("15/7", ""), ("7/3", ""),
                  ("63/25", ""), ("25/9", ""), ("3/1", "tritave")]))
    tritave = 1200 * math.log2(3)
    write("bohlen-pierce-equal.scl",
          ["Thirteen equal steps of %.6f cents to the tritave 3/1." % (tritave / 13)],
          "Bohlen-Pierce scale, 13 equal divisions of the tritave (Heinz Bohlen, 1972; John R. Pierce, 1984)",
          equal(13, tritave, "3/1"))

    # Carlos alpha: a step of about 78 cents chosen so that 9 steps approximate
    # 3/2, 5 steps 5/4 and 4 steps 6/5; it has no octave.  A scale file needs a
    # period, so this one repeats after 15 steps (1169.5 cents, the nearest the
    # steps come to an octave), written in cents as the last pitch.
    alpha = (9 * math.log2(1.5) + 5 * math.log2(1.25) + 4 * math.log2(1.2)) / (81 + 25 + 16) * 1200
    write("carlos-alpha.scl",
          ["Equal steps of %.6f cents: the least-squares fit of 3/2 (9 steps)," % alpha,
           "5/4 (5 steps) and 6/5 (4 steps).  There is no octave; the pattern repeats",
           "after 15 steps (%.6f cents)." % (15 * alpha)],
          "Carlos alpha, 15 steps (Wendy Carlos, Beauty in the Beast, 1986)",
          equal(15, 15 * alpha, fmt_cents(15 * alpha)))


if __name__ == "__main__":
    main()
