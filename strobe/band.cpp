/*
 * Tunes a set of bands and steers their tone and gate. Both tuning functions work out a frequency
 * per band, relative to the input rate, and hand it to setFreq(), which derives the oscillator's
 * step for the output rate. The first band's frequency is the base for the others and is returned
 * to the caller. The gate functions set the envelope's step and read its rest positions from the
 * envelope's sine and cosine.
 */
#include "strobe/band.h"

#include "audio/stiffstring.h"

#include <QDebug>
#include <algorithm>
#include <cmath>

#include "scale/pitchtable.h"

Band::Band()
    : QObject(nullptr)
{
}

double Band::ratioOf(int num, int den)
{
    if (den != 0)
        return double(num) / den;
    return std::exp(num * 0.0005776226504666211); // ln 2 / 1200: num cents
}

void Band::setFreq(double f, double q, double inputRate, double outputRate)
{
    // A q of zero keeps the previous halfPeriod rather than dividing by it.
    if (q != 0.0)
        halfPeriod = 0.5 / q;
    rel = f;
    // A NaN fails both comparisons and so silences the band too.
    const bool usable = f > 0.0 && f <= 0.5;
    if (!usable) {
        amplitude = 0.0;
        state = 0;
    } else if (state == 0) {
        // Only a silent band is restarted; one already in another nonzero state keeps it through a
        // retune.
        state = 3;
    }

    const double output = outputRate;
    double fo = f * (inputRate / output);
    // An infinite frequency would never come below Nyquist by halving; such a band
    // stays silent instead of hanging the caller.
    if (!std::isfinite(fo)) {
        toneAlpha = 0.0;
        toneBeta = 0.0;
        return;
    }
    while (fo > 0.5) {
        qWarning() << "lowering" << fo * output << "Hz tone by an octave";
        fo *= 0.5;
    }
    // toneAlpha equals 1 - cos(theta), but the half-angle form keeps its digits at low
    // frequencies, where cos(theta) is close to 1.
    const double theta = 2.0 * M_PI * fo;
    const double s = std::sin(0.5 * theta);
    toneAlpha = 2.0 * s * s;
    toneBeta = std::sin(theta);
}

double Band::partialRatio(int num, int den, double B)
{
    // Only whole partials are stretched by B; cents offsets and ratios such as 3:2 keep their
    // plain value.
    if (den == 1 && num >= 1 && B > 0.0 && std::isfinite(B))
        return StiffString::partialHz(1.0, B, num);
    return ratioOf(num, den);
}

double Band::tuneAll(const QVector<Band*>& bands, double hz, double inputRate, double outputRate,
                     double minRel, double baseRel, double B)
{
    for (int i = 0; i < bands.size(); ++i) {
        Band* band = bands[i];
        const double f = hz / inputRate * partialRatio(band->num, band->den, B);
        if (i == 0)
            baseRel = f;
        band->setFreq(f, f / baseRel, inputRate, outputRate);
        // Must follow setFreq(), which may just have set a silent band's state to 3.
        if (minRel > f)
            band->state = 0;
    }
    return baseRel;
}

double Band::tuneToNotes(const QVector<Band*>& bands, double hz, const PitchTable& table,
                         double inputRate, double outputRate, double minRel, double baseRel)
{
    for (int i = 0; i < bands.size(); ++i) {
        Band* band = bands[i];
        const double target = ratioOf(band->num, band->den) * hz;
        int note = table.note;
        int octave = table.octave;
        if (target > 0.0 && std::isfinite(target)) {
            const ScaleMath::Nearest near = table.nearest(target);
            // nearest() reports -1 when it could place no pitch; note 0 then stands in, so the
            // lookup gets no negative index.
            note = std::max(0, near.note);
            octave = near.octave;
        }
        const double f = table.frequencyOf(note, octave) / inputRate;
        if (i == 0)
            baseRel = f;
        band->setFreq(f, f / baseRel, inputRate, outputRate);
        if (minRel > f)
            band->state = 0;
        band->mappedNote = note;
        band->mappedOctave = octave;
    }
    return baseRel;
}

void Band::setGate(bool on, double outputRate)
{
    setGateRate(on, outputRate);
    if (on && !gateOn) {
        // Without a tone the gate is not marked open, though the envelope's rate has already
        // changed, so a later call with the tone on still counts as an opening.
        if (!toneOn)
            return;
        // A gate opening from rest starts the note at phase 0.
        if (gateRestsClosed(outputRate)) {
            toneCos = 1.0;
            toneSin = 0.0;
        }
    }
    gateOn = on;
}

void Band::setGateRate(bool on, double outputRate)
{
    const double w = (on ? gateOpenRate : gateCloseRate) / outputRate;
    const double s = std::sin(0.5 * w);
    envAlpha = 2.0 * s * s;
    envBeta = std::sin(w);
}

bool Band::gateRestsClosed(double outputRate) const
{
    // sin(w) of the opening step, to within w^5 / 120, without a trigonometric call.
    const double w = gateOpenRate / outputRate;
    const double openingStep = w - w * w * w / 6.0;
    return envSin < 0.0 && envCos >= 0.0 && envCos < openingStep;
}

bool Band::gateRestsOpen() const
{
    return envSin > 0.0 && envCos <= 0.0;
}

bool Band::isBand(int num, int den)
{
    // A zero denominator marks num as cents, limited to maxCents either way; a true ratio needs
    // both numbers positive.
    if (den == 0)
        return num >= -maxCents && num <= maxCents;
    return num > 0 && den > 0;
}

QVector<QPoint> Band::defaultPoints()
{
    return {QPoint(1, 1), QPoint(2, 1), QPoint(3, 1)};
}
