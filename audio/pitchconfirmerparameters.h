#ifndef PITCHCONFIRMERPARAMETERS_H
#define PITCHCONFIRMERPARAMETERS_H

// Every threshold and count of PitchConfirmer, each with where it comes from: derived (from
// the physics of the signal or the geometry of the window, in a line) or fitted (set by trying
// it on rendered notes; which ones is said). bench/corpus/README.md has the fitted figures.
struct PitchConfirmerParameters
{
    // --- Windows and schedule ---
    // derived: four periods of A0 (27.5 Hz, 36 ms) fit in the long window.
    double longWindowSeconds = 0.16;
    // derived: the history is at least this many strobe blocks, so the short window (half of
    // it) holds a few blocks after the onset's.
    int historyBlocks = 8;
    // derived: lags up to this many blocks; twice the period of A0 at 44.1 kHz with 2048-sample
    // blocks is 3200 samples, under 4 x 2048.
    int maxLagBlocks = 4;
    // derived: the onset test passes on the second loud block of a note, so the two blocks
    // before it may hold the attack already (and are left out of the hum search).
    int attackBlocks = 2;
    // derived: within a maximum the lag is read to a fraction of a sample; four periods in the
    // window leave room for the lag twice as long.
    int periodsInWindow = 4;
    // derived: the strobe analyser takes pitches up to rate / 4.
    int minLag = 4;
    // derived: two measurements a block apart share three quarters of their samples; a glide
    // at the attack still moves the reading by more than 30 cents from block to block.
    double agreeCents = 30.0;
    // fitted: set by hand with the first confirmer, on the rendered TimGM6mb and MuseScore
    // notes; bounds the work spent on noise and chords (NoteFollower gives up with it too).
    double giveUpSeconds = 1.5;
    // derived: 3 dB; a new note raises the power of two blocks over the two before by at least
    // this, a sounding note that the onset test takes again does not. Two blocks (46 ms at
    // 44.1 kHz) span more than a period of A0, whose power over one block swings threefold.
    double riseFactor = 2.0;
    int riseBlocks = 2;
    // derived: 6 dB; once the note was named or given up on, a sound whose power (over
    // riseBlocks blocks) fell this far and came back over it was played again: a note
    // bowed or struck anew whose attack rises too slowly for riseFactor, under hum or noise
    // that fills the gap. A held note's vibrato or tremolo swings its power by less (a
    // tremolo of +-20 % in amplitude by 3.5 dB).
    double reattackFactor = 4.0;
    // derived: a measurement of the named note again (an onset with no new attack) names
    // another note only beyond half a semitone from it, nearer it is the same note of a
    // chromatic scale...
    double sameNoteCents = 50.0;
    // derived: the named note no longer sounds when its period repeats below this (nsdf at
    // its lag = the share of the power that repeats there; the hum's lines left out): half of
    // the power gone from it, where noise 10 dB under the note takes a tenth and a vibrato of
    // 20 cents hardly any (its eighth partial still keeps cos(2 pi 8 x 0.0116) = 0.82);
    // another note keeps none.
    double heldRepeat = 0.5;
    // derived: ...and is slurred up an octave when the sound repeats at half its period at
    // least this well, as a share of how well it repeats at the period: a note an octave up
    // repeats at both alike (a vibrato, which blurs the longer lag more, only raises the
    // share), the note itself keeps it under 1 - 2 x its odd partials' share of the power,
    // here a twentieth. The note was seen with its odd partials (a share under heldRepeat:
    // a quarter of its power) since it was named.
    double octaveUpShare = 0.9;
    // derived: ...and not at one or two octaves of it, nor at the twelfth below or further
    // below than these: the octaves an organ's ranks and the partials of a decay move a held
    // note's period by, the longest period the octave decision weighs (three of the note's),
    // and the long common period of the note and a steady tone beside it.
    int heldOctaves = 2;

    // --- Is there a note at all ---
    // fitted: set by hand with the first confirmer, on the rendered TimGM6mb and MuseScore
    // notes (-17 dB): the last block of the window keeps at least this share of the window's
    // mean power, else the note has died away within it.
    double aliveShare = 0.02;
    // derived: a mean square of 4 (16-bit units squared) is an RMS of 2 LSB, -84 dBFS: 17 dB
    // over the rounding noise of 16-bit samples (1/12 LSB squared), so dither and rounding
    // alone never count as sound.
    double silentPower = 4.0;
    // fitted: set by hand with the first confirmer, on the rendered TimGM6mb and MuseScore
    // notes: below this the window does not repeat well enough to name a pitch (noise, a
    // chord, a note drowned by the decay of the one before).
    double minClarity = 0.6;

    // --- The period ---
    // derived: a maximum counts as the period when it comes within this share of the best; a
    // lag half as long reaches 0.9 of the full one only when the odd harmonics of the octave
    // below carry under 5 % of the energy (nsdf = 1 - 2 x odd share).
    double nearBest = 0.9;
    // derived: the maxima kept per measurement, one per period; only a treble note has more
    // periods than this in the lag range, and the first ones decide.
    int maxPeaks = 64;
    // derived: below this lag a maximum may be narrower than a lag (half a lag turns a partial
    // at rate / 4 by a quarter cycle); from 64 samples on (under 690 Hz at 44.1 kHz) half a lag
    // costs a few hundredths at most.
    int sharpLags = 64;
    // derived: the same maximum this many periods further divides the error of the lag by as
    // many (a twentieth of a sample is 8 cents at C8); far enough for that, near enough that
    // stretched partials do not drift apart.
    int refinePeriods = 16;
    // derived: the far maximum is looked for within this share of a period of where the
    // period puts it (a stretched series drifts by less; a quarter cannot reach the next one).
    double refineReach = 0.25;

    // --- The octave: a rank under the key ---
    // derived: a maximum lies at half the chosen lag when it is this close, as a share of the
    // half lag: stretched or slightly mistuned ranks move it by a little...
    double halfLagReach = 0.03;
    // derived: ...or within this many lags, for short periods where 3 % is under one lag.
    double halfLagMinReach = 1.5;
    // derived: the half-lag maximum must show that the shorter period carries most of the
    // sound: 60 % of the power in the even partials of the longer one (nsdf = 1 - 2 x odd).
    double halfLagFloor = 0.2;
    // derived: the odd partials 1, 3, 5, 7 of the longer period, read from partials 1 .. 8.
    int partials = 8;
    // derived: at least three of those odd partials must lie under the Nyquist frequency for
    // the count to say anything...
    int minOddMeasured = 3;
    // derived: ...and a second rank adds a single odd partial of the longer period (its own
    // fundamental, or the quint's third), where a note's own series has several.
    int maxOddPresent = 1;
    // fitted on TimGM6mb and MuseScore (clean): -15 dB; an odd partial counts as there at this
    // share of the geometric mean of the even ones beside it. A 1 / h series puts each 0.5 dB
    // below; strings, piano, trumpet and flute keep at least two of 1, 3, 5, 7 there; between
    // an organ's second rank and the key's series the other odd places lie 15 to 80 dB below.
    double oddShare = 0.0316;
    // fitted on TimGM6mb and MuseScore (clean): -25 dB under the loudest of partials 1 .. 8
    // (works from 23 to 28 dB there); below it the comparison measures the floor of the window.
    double audibleShare = 0.00316;
    // derived: the window padded to twice its length puts a native bin every two, and the
    // frequency is read from the lag to well under a bin.
    int partialReach = 2;
    // derived: a period of a few samples is read to a few thousandths, and the error grows
    // with the partial number.
    double placeError = 0.01;

    // --- The octave: a rank over the key that speaks first ---
    // fitted on TimGM6mb and MuseScore (clean), for MuseScore's organ bass: twice the lag is
    // the period when the window repeats there better by this; no note's decay gives that.
    double longerGain = 0.02;
    // fitted on TimGM6mb and MuseScore (clean), for MuseScore's organ bass: while the
    // repetition at twice the lag gains on the lag by more than this per measurement, a slow
    // bass rank is still coming in.
    double settlingDrop = 0.01;
    // derived: a key under a second rank whose longer period lies below this, the low
    // register's bound, may be an organ's pedal key whose own pipe has yet to speak (pedal
    // pipes take a few tenths of a second) under the faster ranks over it.
    double rankWaitBelowHz = 80.0;
    // derived: such a key, the rank below it unheard, is named this long after the onset
    // unless that rank speaks first: the time a low note may take to be named (500 ms), less
    // a block of 2048 samples at 44.1 kHz to name it in.
    double rankWaitSeconds = 0.45;
    // derived: no instrument sounds lower than the C0 of a 32' organ pipe, 16.35 Hz; a longer
    // period is a mixture repeating (a decay into the hum, stretched partials), never named.
    double lowestHz = 16.0;

    // --- Mains hum ---
    // derived: the lines at harmonics 1 .. 6 of the mains frequencies; 50 Hz hum's odd ones up
    // to 5 and 60 Hz buzz's first four, with one to spare.
    int humHarmonics = 6;
    // derived: the two mains frequencies.
    double mainsHz[2] = {50.0, 60.0};
    // derived: hum lines looked for up to this share of the rate, clear of the Nyquist
    // frequency where a fitted line leaks into its own mirror.
    double humTopShare = 0.45;
    // fitted on the hum alone (synthetic 50 and 60 Hz hum, the unit tests, and the corpus's
    // hum): it puts 4.9 % (the buzz's fourth harmonic, which 0.05 missed) to 75 % of the power
    // in each of its lines, a note's partial within a few hertz of one under 1 %.
    double humShare = 0.035;
    // derived: a steady line keeps sinc^2(1/2) = 0.41 of its power half a bin away, a ratio of
    // 2.5, less what the other hum lines leak into the fit; a partial a fifth of a bin off
    // reaches 1.6.
    double lineContrast = 2.0;
    // derived: -20 dB, where a leftover line no longer repeats well enough to be confirmed
    // over what the removal leaves.
    double humLineShare = 0.01;
    // derived: a line known already stays while no partial beside it is louder on its own
    // side than the line at its frequency (a partial off by a quarter of a bin or more is).
    double keptLineContrast = 1.0;
    // derived: the grid holds its frequency within 0.2 % (3.5 cents either way); twice that
    // for the reading.
    double humCents = 7.0;
    // fitted on the hum alone (synthetic 50 and 60 Hz hum, the unit tests): it puts over 95 %
    // of a window's power in its lines; a note of its own, even with partials near the hum's,
    // leaves more than a fifth elsewhere.
    double humAloneShare = 0.8;
    // derived: bins either side of a mains harmonic counted as its line (the partial reach and
    // the bin the line's own frequency may fall beside).
    int humLineReach = 3;
};

#endif // PITCHCONFIRMERPARAMETERS_H
