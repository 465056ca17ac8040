#include "audio/analysispipeline.h"

#include "strobe/band.h"
#include "strobe/bandjudge.h"

#include <algorithm>

int AnalysisPipeline::blockSizeFor(int rate)
{
    int n = 2;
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
    confirmNote = false;
    return true;
}

void AnalysisPipeline::push(double x)
{
    ++samples;
    if (confirming)
        confirmer.push(x);
    const int mode = controls.specMode;
    if (mode == 1 || mode == 2 || mode == 4)
        spectrumSample(x);
    if (strobeAnalyser.push(x))
        strobeBlock();
}

// Armed (1) only fills the frames, so that a capture starts from whole ones; continuous
// (2) and capturing (4) extract every frame.
void AnalysisPipeline::spectrumSample(double x)
{
    if (!spectrumAnalyser.push(x) || controls.specMode == 1)
        return;
    if (controls.specRef)
        *controls.specRef = std::max(*controls.specRef, spectrumAnalyser.level);
    spectrumAnalyser.takeSpectrum();
    if (controls.specMode == 4)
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
        newNote = !confirming || confirmer.noteStarted(measurable ? f : 0.0);
        if (confirming && newNote)
            confirmNote = controls.detectPitch;
        client->onset(f, measurable);
    } else if (event == OnsetDetector::CountdownEnded && controls.specMode == 1) {
        controls.specMode = 4;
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
    while (clockMs >= nextJudgementMs) {
        client->judgementDue();
        nextJudgementMs += JudgementPeriodMs;
    }
}
