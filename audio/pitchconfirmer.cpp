#include "audio/pitchconfirmer.h"

#include <QtGlobal>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace {

double cents(double a, double b)
{
    return 1200.0 * std::log2(a / b);
}

// Three periods of a note, in cents.
const double Twelfth = 1200.0 * std::log2(3.0);

} // namespace

bool PitchConfirmer::setup(int sampleRate, int blockSize)
{
    if (sampleRate < 1000 || sampleRate > 1000000) {
        qWarning("PitchConfirmer: got sample rate %d, but it must lie in 1000 .. 1000000", sampleRate);
        return false;
    }
    if (blockSize < 16 || blockSize > 65536 || (blockSize & (blockSize - 1)) != 0) {
        qWarning("PitchConfirmer: got block size %d, but it must be a power of two in "
                 "16 .. 65536",
                 blockSize);
        return false;
    }
    rate = sampleRate;
    n = blockSize;
    // A power of two, so that the ring is indexed with a mask: push() runs for every sample.
    int length = n;
    while (length < params.historyBlocks * n || length < params.longWindowSeconds * rate)
        length *= 2;
    history.assign(size_t(length), 0.0);
    ringMask = length - 1;
    written = 0;
    window.setup(length, params.maxLagBlocks * n);
    hum.setRate(rate);
    hum.clear();
    std::fill(std::begin(blockEnergies), std::end(blockEnergies), 0.0);
    blockAt = 0;
    quietest = std::numeric_limits<double>::max();
    onsetAt = -1;
    lastOnsetAt = 0;
    stage = Stage::Idle;
    forget();
    overHumAlone = false;
    confirmedHz = 0.0;
    return true;
}

void PitchConfirmer::setParameters(const Parameters& parameters)
{
    params = parameters;
    if (rate > 0)
        setup(rate, n);
}

bool PitchConfirmer::noteStarted()
{
    if (history.empty())
        return false;
    // While a loud note sounds, the onset test fires on block after block. Only a new
    // attack starts a new note here, so that the note already being measured is neither
    // measured again from scratch nor confirmed a second time. A sound given up on
    // unnamed is measured again at any onset: the give-up bounds the work spent on one
    // onset, not on the sound (a note coming in over hum just as the hum's own measurement
    // is given up on was never named).
    const bool unnamed = stage == Stage::Idle && confirmedHz == 0.0;
    if (onsetAt >= 0 && !unnamed && !newAttack()) {
        // The named note taken again, or a note slurred from it with no new attack: it is
        // measured again, and named only if it is another note. A check already running
        // starts again, since its windows would span the change; but not at an onset that
        // follows another within riseBlocks blocks: the onset test can pass on block after
        // block of a steady note, and a check started again at each would never measure.
        const bool isolated = written - lastOnsetAt >= int64_t(params.riseBlocks) * n;
        lastOnsetAt = written;
        if ((stage == Stage::Idle || (heldHz > 0.0 && isolated)) && confirmedHz > 0.0 && stillLoud())
            startCheck();
        return false;
    }
    // The onset test passes on the second loud block of a note: the blocks before the onset
    // may hold its attack already. The rest of the history, as long as it can be, tells a
    // line at a mains harmonic from a partial a few hertz beside it.
    const int size = int(history.size());
    const int attack = params.attackBlocks * n;
    const int before = size - attack;
    if (written >= before + attack) {
        takeWindow(written - attack - before, before);
        hum.find(window.samples(), before);
    } else {
        hum.clear();
    }
    confirmedHz = 0.0;
    quietest = std::numeric_limits<double>::max();
    lastOnsetAt = written;
    startSchedule();
    return true;
}

// The sound has kept the loudness it had when its note was named, within reattackFactor:
// a note slurred from the named one does, a note dying away does not (under hum or noise
// its decay would be measured at length for nothing, or the hum named).
bool PitchConfirmer::stillLoud() const
{
    return asLoud(recentPower());
}

// The power of the last riseBlocks blocks, `recent`, is within reattackFactor of the power
// when the note was named. Both without the hum found before the attack: under hum as loud as
// the note, a note died away would otherwise still be half as loud as when it was named.
bool PitchConfirmer::asLoud(double recent) const
{
    const double lines = riseBlocks() * n * hum.power();
    return std::max(0.0, recent - lines) * params.reattackFactor >= std::max(0.0, namedPower - lines);
}

// The named note is measured again from the latest sample, as a note would be.
void PitchConfirmer::startCheck()
{
    const double held = confirmedHz;
    const bool wasProvisional = provisional;
    // A check started again (at a second onset of the slur) keeps what the first one saw.
    const bool odd = oddSeenJustBefore(written) || (stage != Stage::Idle && oddBeforeCheck);
    startSchedule();
    heldHz = held;
    provisional = wasProvisional;
    followUp = false;
    oddBeforeCheck = odd;
}

// The measurement of a note from its start at the latest sample: the short window first.
void PitchConfirmer::startSchedule()
{
    heldHz = 0.0;
    provisional = false;
    followUp = false;
    periodLost = false;
    lostBlocks = 0;
    halvedBlocks = 0;
    oddBeforeCheck = false;
    awaited = Measurement();
    onsetAt = written;
    forget();
    overHumAlone = false;
    stage = Stage::Short;
    // The first block after the onset still holds the attack; the short window starts
    // after it.
    nextCheck = int64_t(history.size() / 2) + n;
}

// A new attack: the last riseBlocks blocks carry at least riseFactor times the power of as
// many blocks before them (the onset test passes on the second loud block of a new note),
// or reattackFactor times the least power since the note before was named or given up on
// (a note played again after a dip, its attack too slow for the first test). The block
// just pushed is not closed yet.
bool PitchConfirmer::newAttack() const
{
    if (written < 2 * int64_t(params.riseBlocks) * n)
        return true;
    const double recent = recentPower();
    const double before = closedPower(riseBlocks(), riseBlocks());
    return recent >= params.riseFactor * before || recent >= params.reattackFactor * quietest;
}

// The energy of the last riseBlocks blocks, the one just pushed (not closed yet) included.
double PitchConfirmer::recentPower() const
{
    return lastBlockPower() + closedPower(1, riseBlocks() - 1);
}

int PitchConfirmer::riseBlocks() const
{
    return std::clamp(params.riseBlocks, 1, BlockRoom / 2);
}

// The energy of `count` closed blocks, the latest `from` blocks ago (1: the latest).
double PitchConfirmer::closedPower(int from, int count) const
{
    double sum = 0.0;
    for (int i = from; i < from + count; ++i)
        sum += blockEnergies[(blockAt - i + BlockRoom) % BlockRoom];
    return sum;
}

// The energy of the last n samples pushed: at the end of a block, that block's. Summed here
// rather than in push(), which then stores the sample and nothing else.
double PitchConfirmer::lastBlockPower() const
{
    // Four sums, so that the additions need not wait for each other; n is a multiple of 4.
    // At the end of a block the block lies in one piece of the ring.
    const int64_t size = int64_t(history.size());
    const int64_t start = (written - n) & ringMask;
    double sum[4] = {};
    if (start + n <= size) {
        const double* x = history.data() + start;
        for (int j = 0; j < n; j += 4) {
            for (int k = 0; k < 4; ++k)
                sum[k] += x[j + k] * x[j + k];
        }
    } else {
        for (int j = 0; j < n; ++j) {
            const double x = history[size_t((start + j) & ringMask)];
            sum[j & 3] += x * x;
        }
    }
    return (sum[0] + sum[1]) + (sum[2] + sum[3]);
}

void PitchConfirmer::closeBlock()
{
    blockEnergies[blockAt] = lastBlockPower();
    blockAt = (blockAt + 1) % BlockRoom;
}

double PitchConfirmer::blockDone()
{
    closeBlock();
    if (onsetAt >= 0 && (stage == Stage::Idle || heldHz > 0.0))
        quietest = std::min(quietest, closedPower(1, riseBlocks()));
    if (stage == Stage::Idle && confirmedHz > 0.0)
        watchHeld();
    if (stage == Stage::Idle)
        return 0.0;
    const int64_t since = written - onsetAt;
    if (since > int64_t(params.giveUpSeconds * rate)) {
        endMeasurement();
        return 0.0;
    }
    // The named note measured again, or a key followed up, while the sound dies away: what
    // the windows would hold from here on is the decay (into the hum, under hum).
    if (heldHz > 0.0 && !asLoud(closedPower(1, riseBlocks()))) {
        endMeasurement();
        return 0.0;
    }
    if (awaited.hz > 0.0 && awaitedKeyDue())
        return nameAwaitedKey();
    if (since < nextCheck)
        return 0.0;
    nextCheck = since + n;
    const int longWindow = int(history.size());
    if (since >= longWindow + n)
        stage = Stage::Long;
    if (stage == Stage::WaitLong)
        return 0.0;

    const Measurement found = measure(stage == Stage::Long ? longWindow : longWindow / 2);
    if (found.humAlone) {
        overHumAlone = true;
        forget();
        return 0.0;
    }
    if (found.hz > 0.0 && overHumAlone) {
        // A note coming in over hum, too gently for the onset test (an organ pipe, a bowed
        // string): it starts here. Measured on from the hum's onset, its first windows would
        // be long ones that mostly hold the hum, and an organ's slow bass rank would not be
        // waited for.
        startSchedule();
        return 0.0;
    }
    if (found.tooLong) {
        forget();
        stage = Stage::WaitLong;
        return 0.0;
    }
    if (found.hz > 0.0 && found.reading.underRank && stage == Stage::Short) {
        // The ranks of an organ do not all speak at once: while a slow bass rank is still
        // faint under faster ones an octave or two above it, the first tenth of a second
        // looks like a key an octave up over a rank of its own. Such a reading waits for
        // the long window.
        forget();
        return 0.0;
    }
    const bool agrees = found.hz > 0.0 && previousHz > 0.0
        && std::abs(cents(found.hz, previousHz)) < params.agreeCents && !settling(found.reading);
    previousHz = found.hz;
    previousMargin = found.reading.margin;
    previousMarginKnown = found.reading.marginKnown;
    return agrees ? confirm(found) : 0.0;
}

// A slow bass rank still coming in: the repetition at twice the lag gains on the lag by
// more than settlingDrop from one measurement to the next.
bool PitchConfirmer::settling(const OctaveDecision::Reading& reading) const
{
    return reading.marginKnown && previousMarginKnown
        && previousMargin - reading.margin > params.settlingDrop;
}

// No measurement to agree with.
void PitchConfirmer::forget()
{
    previousHz = 0.0;
    previousMargin = 0.0;
    previousMarginKnown = false;
}

// The note held, measured again: the same note, one of its octaves, the twelfth below it,
// or anything further below than its octaves. Which of these periods a held note repeats at
// is what measurements over its sustain disagree on (an organ's ranks speaking in turn, the
// partials of a decay), and a window that holds the held note with something else beside
// it (a decay and what is left of the hum) repeats at a common period longer still, where a
// slur to another note is none of these. An octave slurred up is named by confirm() where
// the sound began to repeat at half the named period just after the note's odd partials were
// heard (slurredUp); one slurred down where the watch found the named period gone.
bool PitchConfirmer::heldNoteAgain(double hz, double held) const
{
    const double off = std::abs(cents(hz, held));
    for (int octaves = 0; octaves <= params.heldOctaves; ++octaves) {
        if (std::abs(off - 1200.0 * octaves) < params.sameNoteCents)
            return true;
    }
    return hz < held && (std::abs(off - Twelfth) < params.sameNoteCents || belowTheOctaves(hz, held));
}

// Further below the held note than the octaves a reading of it may be off by.
bool PitchConfirmer::belowTheOctaves(double hz, double held) const
{
    return cents(held, hz) > 1200.0 * params.heldOctaves + params.sameNoteCents;
}

double PitchConfirmer::confirm(const Measurement& found)
{
    const double held = heldHz;
    if (held > 0.0) {
        if (provisional && rankBelow(found, held, namedPower))
            return name(found);
        if (periodLost && !followUp && !found.reading.underRank
            && std::abs(cents(found.hz, 0.5 * watchedHz)) < params.sameNoteCents)
            return name(found);
        if (slurredUp(found))
            return name(found);
        if (followUp && heldNoteAgain(found.hz, held)) {
            // Still the key, or the rank below it not yet come in: it may yet speak.
            forget();
            return 0.0;
        }
        if (followUp || heldNoteAgain(found.hz, held)) {
            // The held note repeats at another of its periods now (its octave below, as a
            // note slurred down an octave does, or a rank's): the watch looks for that one, or
            // it would find the named period gone block after block and start check on check.
            if (!followUp && !belowTheOctaves(found.hz, held))
                watch(found.hz);
            endMeasurement();
            return 0.0;
        }
        // Another note, slurred from the held one: named as it is read (the wait below is
        // for the attack of a new note).
        return name(found);
    }
    if (awaited.hz > 0.0)
        return whileAwaiting(found);
    if (awaitsRank(found)) {
        awaited = found;
        awaitedPower = closedPower(1, riseBlocks());
        return 0.0;
    }
    return name(found);
}

// A new note's key under a rank in the low register whose rank below has not been heard: a
// slow bass rank may still speak (an organ's pedal pipes take a few tenths of a second; none
// sounds below lowestHz), and the key named at once would be overturned a moment later. It
// is named rankWaitSeconds after the onset (awaitedKeyDue), unless the rank below speaks
// before.
bool PitchConfirmer::awaitsRank(const Measurement& found) const
{
    return found.rankUnheard && !awaitedKeyDue();
}

// Read under a second rank, the rank's first partial is looked for in the reading; a key read
// as a note of its own (under hum the window may not repeat better at the longer period) shows
// the rank by the one odd partial of the longer period that is there.
bool PitchConfirmer::rankUnheard(const Measurement& found, double lag) const
{
    const double below = 0.5 * found.hz;
    if (!(below >= params.lowestHz && below < params.rankWaitBelowHz))
        return false;
    return found.reading.underRank ? !found.reading.rankBelowHeard
                                   : decision.higherOddPartialOnly(window, 2.0 * lag);
}

bool PitchConfirmer::awaitedKeyDue() const
{
    return written - onsetAt >= int64_t(params.rankWaitSeconds * rate);
}

// The key awaited, no rank below it heard in time. The note is as loud as it was when the
// key was first read, not as it has become since: a note that has been dying away meanwhile
// would otherwise count as loud again in its decay.
double PitchConfirmer::nameAwaitedKey()
{
    const Measurement key = awaited; // name() clears what is awaited
    const double power = awaitedPower;
    const double hz = name(key);
    namedPower = std::max(namedPower, power);
    return hz;
}

// While a key is awaited only the rank below it is named, on the evidence a key followed up
// needs (rankBelow); a later reading of the key itself is kept, to be named as a key under
// the rank all the same, and so is the octave above read as a key over a rank at the awaited
// period (what was awaited was then that rank read as a note: hum beside the octave below a
// note fakes one). Nothing else counts: a window that holds the key's decay beside something
// else repeats at a common period further below.
double PitchConfirmer::whileAwaiting(const Measurement& found)
{
    if (rankBelow(found, awaited.hz, awaitedPower))
        return name(found);
    if (std::abs(cents(found.hz, awaited.hz)) < params.sameNoteCents) {
        awaited = found;
        awaited.reading.underRank = true;
    } else if (found.reading.underRank && found.rankUnheard
               && std::abs(cents(found.hz, 2.0 * awaited.hz)) < params.sameNoteCents) {
        awaited = found;
    }
    return 0.0;
}

// The octave above the note watched, which was seen with its odd partials just before this
// measurement began, where the sound now repeats at half its period about as well as at the
// period: no reading of that note again (the octave above its period would need its odd
// partials gone), but the note slurred up an octave.
bool PitchConfirmer::slurredUp(const Measurement& found) const
{
    return oddBeforeCheck && !followUp && !found.reading.underRank
        && std::abs(cents(found.hz, 2.0 * watchedHz)) < params.sameNoteCents
        && halfPeriodShare(repetition(watchedHz), watchedHz) >= params.octaveUpShare;
}

// The note named, and whether its measurement goes on: a key taken under a second rank, on the
// absence of the odd partials of the longer period, is named (at once, or once awaited:
// awaitsRank) and then followed up.
double PitchConfirmer::name(const Measurement& found)
{
    awaited = Measurement();
    confirmedHz = found.hz;
    watch(found.hz);
    namedPower = closedPower(1, riseBlocks());
    // A dip before it (the gap before a note slurred in slowly) is no dip of this note: an
    // onset in its own slow attack is no new attack.
    quietest = std::numeric_limits<double>::max();
    if (found.reading.underRank) {
        heldHz = found.hz;
        provisional = true;
        followUp = true;
        forget();
    } else {
        endMeasurement();
    }
    return found.hz;
}

// The octave below a key read under a second rank, now with several odd partials of its
// own, and the sound at least as loud as when the key was read (`power`): the slow bass rank
// has spoken and added its power, and the longer period is the note's. A decay also shifts
// the balance of the partials, but adds nothing.
bool PitchConfirmer::rankBelow(const Measurement& found, double key, double power) const
{
    return !found.reading.underRank && found.oddPartials
        && std::abs(cents(found.hz, 0.5 * key)) < params.sameNoteCents
        && closedPower(1, riseBlocks()) >= power;
}

// Copies `length` samples of the history from sample `start` on into the window,
// less their mean.
void PitchConfirmer::takeWindow(int64_t start, int length)
{
    double* signal = window.samples();
    double mean = 0.0;
    for (int j = 0; j < length; ++j) {
        const double x = history[size_t((start + j) & ringMask)];
        signal[j] = x;
        mean += x;
    }
    mean /= length;
    for (int j = 0; j < length; ++j)
        signal[j] -= mean;
}

// The pitch of the latest `length` samples and the evidence for it.
PitchConfirmer::Measurement PitchConfirmer::measure(int length)
{
    takeWindow(written - length, length);
    double* signal = window.samples();
    hum.remove(signal, length);
    double total = 0.0;
    double tail = 0.0;
    for (int j = 0; j < length; ++j) {
        const double x = signal[j];
        total += x * x;
        if (j >= length - n)
            tail += x * x;
    }
    const double tailPower = tail / n;
    Measurement found;
    // Silent, or died away within the window.
    if (!(tailPower > params.silentPower) || tailPower < params.aliveShare * total / length)
        return found;

    window.analyse(length);
    found.reading = decision.read(window);
    const double lag = found.reading.lag;
    if (!(lag > 0.0))
        return found;
    if (params.periodsInWindow * lag > length && length < int(history.size())) {
        found.tooLong = true;
        return found;
    }
    const double hz =
        rate / window.refine(lag, params.refinePeriods, params.refineReach, params.nearBest);
    found.humAlone = hum.alone(hz, window);
    // No instrument sounds a period this long: a mixture (a decay into the hum) repeating.
    found.hz = found.humAlone || hz < params.lowestHz ? 0.0 : hz;
    found.oddPartials = (provisional || awaited.hz > 0.0) && decision.severalOddPartials(window, lag);
    found.rankUnheard = heldHz == 0.0 && rankUnheard(found, lag);
    return found;
}

void PitchConfirmer::endMeasurement()
{
    stage = Stage::Idle;
    heldHz = 0.0;
    provisional = false;
    followUp = false;
}

// The named note, while it sounds as loud, still repeats at its period: nsdf over the latest
// block (two periods, for a long one) at the named lag. A note slurred from it with no
// onset at all (a lip slur, a slide, a change of fingering under one bow) no longer does,
// and after riseBlocks such blocks in a row it is measured again as an onset would have it.
// Under mains hum a note dying into the hum stops repeating at its period as a slur does, but
// is no longer as loud once the hum's power is left out (asLoud).
//
// A note slurred up an octave still repeats at the named period, but now as well at half of
// it, where the named note's odd partials kept it from doing so (halfPeriodShare): after
// riseBlocks such blocks in a row, the sound as loud, it is measured again too.
void PitchConfirmer::watchHeld()
{
    const bool loud = asLoud(closedPower(1, riseBlocks()));
    // The sums at the period serve both tests below.
    const Repetition whole = repetition(watchedHz);
    lostBlocks = repeats(whole) ? 0 : lostBlocks + 1;
    if (lostBlocks >= params.riseBlocks && loud) {
        lostBlocks = 0;
        startCheck();
        periodLost = true;
        return;
    }
    // Only where the period watched is the named note's: at another (an octave or the twelfth
    // of it a later measurement found) half of it is no octave above the note.
    if (std::abs(cents(watchedHz, confirmedHz)) >= params.sameNoteCents)
        return;
    const double share = halfPeriodShare(whole, watchedHz);
    if (share < params.heldRepeat)
        oddSeenAt = written;
    halvedBlocks = share >= params.octaveUpShare ? halvedBlocks + 1 : 0;
    if (halvedBlocks >= params.riseBlocks && loud && oddSeenJustBefore(written))
        startCheck();
}

// From now on the watch looks for the period of hz.
void PitchConfirmer::watch(double hz)
{
    watchedHz = hz;
    lostBlocks = 0;
    oddSeenAt = NotSeen;
    halvedBlocks = 0;
}

// The note watched was seen with its odd partials within 2 riseBlocks blocks before
// `sample`: what a slur takes to pass from one note to the next (riseBlocks, as for an
// attack) and the new note to show for riseBlocks blocks, before the watch or an onset starts
// a check. Seen only long before, the note is more likely one whose odd partials are weak
// all along (an organ bass under its octave rank, or beside hum that beats with them) or
// fade (a change of timbre, no slur) and that now repeats at half its period.
bool PitchConfirmer::oddSeenJustBefore(int64_t sample) const
{
    return sample - oddSeenAt <= 2 * int64_t(params.riseBlocks) * n;
}

// The latest block (two periods, for a long one) repeats at the period summed in `at`: nsdf
// at that lag reaches heldRepeat, the power of the hum lines found before the attack left out
// of what it is measured against (they do not repeat at the note's period; where one does,
// the repetition only counts more). True where the history is too short to tell.
bool PitchConfirmer::repeats(const Repetition& at) const
{
    if (!at.known)
        return true;
    const double note = at.power - 2.0 * at.length * hum.power();
    return !(note > 0.0) || 2.0 * at.product >= params.heldRepeat * note;
}

// The sums of nsdf at the period of hz over the latest block (two periods, for a long one):
// unknown where the history is too short.
PitchConfirmer::Repetition PitchConfirmer::repetition(double hz) const
{
    Repetition at;
    if (!(hz > 0.0))
        return at;
    const double lag = rate / hz;
    const int whole = int(lag);
    const double frac = lag - whole;
    // A multiple of four, for the four sums below.
    const int length = (std::max(n, int(2.0 * lag)) + 3) & ~3;
    if (written < int64_t(length + whole + 1) || length + whole + 1 > int(history.size()))
        return at;
    // Four sums each, so that the additions need not wait for each other: this runs after
    // every block while a note is named. Mostly the samples lie in one piece of the ring.
    double r[4] = {};
    double m[4] = {};
    const int64_t size = int64_t(history.size());
    const int64_t start = (written - length) & ringMask;
    if (start - whole - 1 >= 0 && start + length <= size) {
        const double* x = history.data() + start;
        for (int j = 0; j < length; j += 4) {
            for (int k = 0; k < 4; ++k) {
                const double a = x[j + k];
                const double b = (1.0 - frac) * x[j + k - whole] + frac * x[j + k - whole - 1];
                r[k] += a * b;
                m[k] += a * a + b * b;
            }
        }
    } else {
        for (int j = 0; j < length; ++j) {
            const int64_t at = written - length + j;
            const double a = history[size_t(at & ringMask)];
            const double b = (1.0 - frac) * history[size_t((at - whole) & ringMask)]
                + frac * history[size_t((at - whole - 1) & ringMask)];
            r[j & 3] += a * b;
            m[j & 3] += a * a + b * b;
        }
    }
    at.product = (r[0] + r[1]) + (r[2] + r[3]);
    at.power = (m[0] + m[1]) + (m[2] + m[3]);
    at.length = length;
    at.known = true;
    return at;
}

// How well the latest block repeats at half the period of hz, as a share of how well it
// repeats at the period: nsdf at half the period is the share of the power in the even
// partials less the odd ones', so about 1 for a note an octave above, and under 1 by twice
// the odd partials' share for the note itself. Hum and noise, which repeat at neither,
// lower both alike. Negative where the odd partials carry more than the even ones; NaN,
// which passes no comparison, where either cannot be told.
double PitchConfirmer::halfPeriodShare(const Repetition& whole, double hz) const
{
    const Repetition half = repetition(2.0 * hz);
    if (!whole.known || !half.known || !(whole.product > 0.0) || !(half.power > 0.0))
        return std::numeric_limits<double>::quiet_NaN();
    return (half.product / half.power) / (whole.product / whole.power);
}
