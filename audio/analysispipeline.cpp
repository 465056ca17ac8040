/*
 * Carries each sample through the confirmer, the meter if one is set, the spectrum frames and last
 * the strobe block, so whatever a finished block reports already includes its final sample. A full
 * strobe block then moves the bands, tests for an onset and asks the confirmer for a settled
 * pitch, in that order. Client calls run inside push() and may change the controls for the steps
 * that follow.
 */
#include "audio/analysispipeline.h"

#include "audio/inharmonicitymeter.h"
#include "strobe/band.h"
#include "strobe/bandjudge.h"

#include <algorithm>

int AnalysisPipeline::blockSizeFor(int rate)
{
    int n = 2;
    // The integer quotient decides: 48000 / 60 is 800 and gives 1024, 96000 / 60 is 1600 and gives
    // 2048; a rate of 0 or less leaves 2.
    while (n < rate / 60)
        n *= 2;
    return n;
}

bool AnalysisPipeline::setup(int rate)
{
    const int n = blockSizeFor(rate);
    if (!strobeAnalyser.setup(n) || !spectrumAnalyser.setup(8 * n))
        return false;
    sampleRate = rate;
    // A rate it cannot use (with a warning) leaves the note as the onset named it.
    confirming = rate > 0 && confirmer.setup(rate, n);
    // A note begun before this call is not confirmed; the next onset that starts a note decides
    // again.
    confirmNote = false;
    return true;
}

void AnalysisPipeline::push(double x)
{
    ++samples;
    if (confirming)
        confirmer.push(x);
    if (meter)
        meter->push(x);
    const SpecMode mode = controls.specMode;
    if (mode == SpecMode::Armed || mode == SpecMode::Continuous || mode == SpecMode::Capturing)
        spectrumSample(x);
    if (strobeAnalyser.push(x))
        strobeBlock();
}

// Armed only fills the frames, so that a capture starts from whole ones; Continuous and
// Capturing extract every frame. The reference level only ever rises while they do.
void AnalysisPipeline::spectrumSample(double x)
{
    if (!spectrumAnalyser.push(x) || controls.specMode == SpecMode::Armed)
        return;
    if (int* ref = spectrumAnalyser.owner.specRef)
        *ref = std::max(*ref, spectrumAnalyser.level);
    spectrumAnalyser.takeSpectrum();
    if (controls.specMode == SpecMode::Capturing)
        client->spectrumCaptured();
}

void AnalysisPipeline::strobeBlock()
{
    if (controls.bands) {
        const QVector<Band*>& bands = *controls.bands;
        for (Band* b : bands)
            strobeAnalyser.updateBand(*b, controls.sense);
        BandJudge::normalise(bands, BandJudge::amplitudeFloor(controls.eightBit));
    }

    const int level = strobeAnalyser.level;
    const OnsetDetector::Event event = onsets.step(level, controls.listen);
    if (event == OnsetDetector::Onset) {
        nextJudgementMs = clockMs + JudgementPeriodMs;
        client->judgementDue();
        double f = 0.0;
        if (controls.detectPitch)
            f = strobeAnalyser.detectPitch(sampleRate);
        const bool measurable =
            controls.detectPitch && OnsetDetector::pitchInRange(f, sampleRate, strobeAnalyser.n);
        // Before the client hears of the onset: its answer may change the controls.
        newNote = !confirming || confirmer.noteStarted();
        if (confirming && newNote)
            confirmNote = controls.detectPitch;
        client->onset(f, measurable);
    } else if (event == OnsetDetector::CountdownEnded && controls.specMode == SpecMode::Armed) {
        // The client's own copy must move too: AudioIn sets strobe.specMode in countdownEnded(),
        // or its next syncControls() would put Armed back here.
        controls.specMode = SpecMode::Capturing;
        client->countdownEnded();
    }
    if (onsets.holding(level))
        client->holding();
    if (confirming) {
        const double hz = confirmer.blockDone();
        if (hz > 0.0 && confirmNote && OnsetDetector::pitchInRange(hz, sampleRate, strobeAnalyser.n))
            client->noteConfirmed(hz);
    }
    client->blockDone();
}

void AnalysisPipeline::advance(int ms)
{
    clockMs += ms;
    // A long step catches up: with clock 0 and 200 due next, advance(450) reports twice and leaves
    // 600 due.
    while (clockMs >= nextJudgementMs) {
        client->judgementDue();
        nextJudgementMs += JudgementPeriodMs;
    }
}
