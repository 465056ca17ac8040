#include "scale/stretchcurve.h"

#include "audio/stiffstring.h"
#include "scale/inharmonicitymodel.h"
#include "scale/pianokeyboard.h"
#include "scale/scalareader.h"

#include <QSaveFile>
#include <QTextStream>

#include <cmath>

namespace {

constexpr int a3 = PianoKeyboard::a4 - 12;

double centsOf(double ratio)
{
    return 1200.0 * std::log2(ratio);
}

// The partial the tuner should watch: the one the key's beatless interval matched. It
// stands still on the strobe when the interval is right whatever the error of this key's
// B, and the intervals put higher partials in the bass (6:3 watches the 6th) and the
// fundamental at the top (2:1). The temperament's keys within A3..A4 are tuned by their
// fundamentals, loud there.
int tuningPartial(int key, int partner, StretchStyle::Interval interval)
{
    if (partner == 0)
        return 1;
    return partner > key ? interval.lower : interval.upper;
}

// The key the interval reaches from `key` towards the middle.
int partnerOf(int key, StretchStyle::Interval interval)
{
    return key < PianoKeyboard::a4 ? key + interval.keys() : key - interval.keys();
}

// Where a key lies in the hand-over of the interval of `region` (the key's own, or one
// further in whose hand-over reaches out to it): the weight of that interval (1 outside
// the hand-over), and the region further in whose target takes the rest.
struct HandOver
{
    double weight = 1.0;
    StretchStyle::Region inner = StretchStyle::Middle;
};

HandOver handOverOf(const StretchStyle& style, int key, StretchStyle::Region region)
{
    HandOver h;
    const bool below = key < PianoKeyboard::a4;
    auto inward = [below](StretchStyle::Region r) {
        return StretchStyle::Region(below ? r + 1 : r - 1);
    };
    const StretchStyle::Interval outer = style.intervals[size_t(region)];
    // The interval changes where the run of regions with this interval ends towards the
    // middle; a double octave reaches past a short region, so its hand-over runs on into
    // the next region with the same interval rather than stop with a step.
    StretchStyle::Region run = region;
    while (run != StretchStyle::Middle && style.intervals[size_t(inward(run))] == outer)
        run = inward(run);
    if (run == StretchStyle::Middle)
        return h;
    h.inner = inward(run);
    const int i = below ? StretchStyle::lastKey(run) - key + 1 : key - StretchStyle::firstKey(run) + 1;
    const int n = outer.keys();
    if (i < n)
        h.weight = double(i) / n;
    return h;
}

} // namespace

StretchCurve::Temperament StretchCurve::equalTemperament()
{
    Temperament t {};
    for (int n = 0; n < 12; ++n)
        t[size_t(n)] = 100.0 * ((n - 9 + 12) % 12);
    return t;
}

bool StretchCurve::temperamentOf(const ScalaScale& scale, Temperament& temperament, QString& error)
{
    if (!scale.ok()) {
        error = scale.error;
        return false;
    }
    if (scale.factors.size() != 12) {
        error = QStringLiteral("a piano curve needs a scale of 12 notes per octave; this one has %1")
                    .arg(scale.factors.size());
        return false;
    }
    const double period = centsOf(scale.period);
    const double a = centsOf(scale.factors.at(9));
    Temperament t {};
    for (int n = 0; n < 12; ++n) {
        // Within the period above A, then scaled to an octave.
        const double c = std::fmod(centsOf(scale.factors.at(n)) - a + 2.0 * period, period);
        t[size_t(n)] = 1200.0 * c / period;
    }
    for (int n = 0; n < 12; ++n) {
        const int previous = (n + 11) % 12;
        // Notes out of order would put a key below its lower neighbour.
        if (n != 9 && !(t[size_t(n)] > t[size_t(previous)])) {
            error =
                QStringLiteral("a piano curve needs the scale's 12 notes in rising order from C to B");
            return false;
        }
    }
    temperament = t;
    return true;
}

StretchCurve::StretchCurve(const InharmonicityModel& model, const StretchStyle& style, double concertHz,
                           const Temperament& temperament)
    : usedStyle(style)
    , concert(concertHz)
{
    // A style that did not come through parse() may hold a wider interval in the middle,
    // which cannot tune the octave A3..A4.
    if (usedStyle.intervals[StretchStyle::Middle].keys() != 12)
        usedStyle.intervals[StretchStyle::Middle] =
            StretchStyle::standard().intervals[StretchStyle::Middle];
    for (int key = 1; key <= PianoKeyboard::keys; ++key) {
        Key& k = keys[size_t(key - 1)];
        k.key = key;
        k.B = model.B(key);
        k.filled = model.filled(key);
    }
    tuneTemperament(temperament);

    // Outwards, the keys nearest the middle first, each against its partner once that is
    // tuned. A double octave or twelfth in the bass reaches past A4 into the middle region
    // above it, which octaves tune from the temperament. Should both sides ever wait on
    // each other, the key nearest the middle takes the plain octave 2:1 rather than hang.
    // The keys tuned so far are those between `down` and `up`.
    int up = PianoKeyboard::a4 + 1;
    int down = a3 - 1;
    auto ready = [&](int key) {
        // Every partner the key's target draws on, down the hand-overs.
        for (StretchStyle::Region r = StretchStyle::regionOf(key);;) {
            const int partner = partnerOf(key, usedStyle.intervals[size_t(r)]);
            if (!(partner > down && partner < up))
                return false;
            const HandOver h = handOverOf(usedStyle, key, r);
            if (h.weight == 1.0)
                return true;
            r = h.inner;
        }
    };
    while (up <= PianoKeyboard::keys || down >= 1) {
        bool moved = false;
        while (up <= PianoKeyboard::keys && ready(up)) {
            tuneInRegion(up++);
            moved = true;
        }
        while (down >= 1 && ready(down)) {
            tuneInRegion(down--);
            moved = true;
        }
        if (moved)
            continue;
        const StretchStyle::Interval octave {2, 1};
        if (up <= PianoKeyboard::keys && (down < 1 || up - PianoKeyboard::a4 <= a3 - down)) {
            tuneAgainst(up, up - 12, octave);
            ++up;
        } else {
            tuneAgainst(down, down + 12, octave);
            --down;
        }
    }

    for (Key& k : keys)
        k.offsetCents = centsOf(k.targetHz / PianoKeyboard::equalHz(k.key, concert));
}

void StretchCurve::tuneTemperament(const Temperament& temperament)
{
    Key& top = keys[size_t(PianoKeyboard::a4 - 1)];
    top.targetHz = concert;
    tuneAgainst(a3, PianoKeyboard::a4, usedStyle.intervals[StretchStyle::Middle]);
    const double base = keys[size_t(a3 - 1)].targetHz;
    const double octave = centsOf(concert / base);
    for (int key = a3 + 1; key < PianoKeyboard::a4; ++key) {
        const double c = temperament[size_t(PianoKeyboard::noteIndex(key))] * octave / 1200.0;
        keys[size_t(key - 1)].targetHz = base * std::exp2(c / 1200.0);
    }
}

void StretchCurve::tuneInRegion(int key)
{
    const StretchStyle::Region region = StretchStyle::regionOf(key);
    const StretchStyle::Interval i = usedStyle.intervals[size_t(region)];
    tuneAgainst(key, partnerOf(key, i), i);
    Key& k = keys[size_t(key - 1)];
    k.targetHz = blendedTarget(key, region);
    k.handOver = handOverOf(usedStyle, key, region).weight;
}

// The target the interval of `region` gives the key, blended within its hand-over with
// the target of the region further in, itself blended should its own hand-over still
// reach this far: a region that starts within the hand-over of the one before it picks
// up that ramp where it stands instead of jumping back to its start.
double StretchCurve::blendedTarget(int key, StretchStyle::Region region) const
{
    const StretchStyle::Interval i = usedStyle.intervals[size_t(region)];
    const double own = targetAgainst(key, partnerOf(key, i), i);
    const HandOver h = handOverOf(usedStyle, key, region);
    if (h.weight == 1.0)
        return own;
    const double inner = blendedTarget(key, h.inner);
    return inner * std::exp2(h.weight * std::log2(own / inner));
}

double StretchCurve::targetAgainst(int key, int partner, StretchStyle::Interval interval) const
{
    const Key& k = keys[size_t(key - 1)];
    const Key& p = keys[size_t(partner - 1)];
    // The lower key's partial `lower` sounds at the upper key's partial `upper`.
    if (partner > key)
        return StiffString::partialHz(p.targetHz, p.B, interval.upper)
            / (interval.lower * StiffString::stretch(k.B, interval.lower));
    return StiffString::partialHz(p.targetHz, p.B, interval.lower)
        / (interval.upper * StiffString::stretch(k.B, interval.upper));
}

void StretchCurve::tuneAgainst(int key, int partner, StretchStyle::Interval interval)
{
    Key& k = keys[size_t(key - 1)];
    k.targetHz = targetAgainst(key, partner, interval);
    k.handOver = 1.0;
    k.partner = partner;
    k.interval = interval;
    k.partial = tuningPartial(key, partner, interval);
}

QString StretchCurve::scalaText(const QString& description) const
{
    QString text;
    QTextStream out(&text);
    const double a0 = keys[0].targetHz;
    out << "! Stretched piano tuning, keys A0 to C8 in cents above A0 (" << usedStyle.text() << ")\n";
    out << description << "\n";
    out << PianoKeyboard::keys << "\n";
    for (int key = 2; key <= PianoKeyboard::keys; ++key)
        out << QString::number(centsOf(keys[size_t(key - 1)].targetHz / a0), 'f', 5) << "\n";
    // The period closes the last key's semitone; the map never reaches past C8.
    const double top = centsOf(keys[87].targetHz / a0);
    const double lastStep = centsOf(keys[87].targetHz / keys[86].targetHz);
    out << QString::number(top + lastStep, 'f', 5) << "\n";
    out.flush();
    return text;
}

QString StretchCurve::keyboardMapText() const
{
    QString text;
    QTextStream out(&text);
    out << "! One MIDI note per piano key, A0 on MIDI 21 to C8 on MIDI 108\n";
    out << "! Size of map:\n" << PianoKeyboard::keys << "\n";
    out << "! First MIDI note number to retune:\n21\n";
    out << "! Last MIDI note number to retune:\n108\n";
    out << "! Middle note where the first entry of the mapping is mapped to:\n21\n";
    out << "! Reference note for which frequency is given:\n69\n";
    out << "! Frequency to tune the above note to:\n"
        << QString::number(keys[size_t(PianoKeyboard::a4 - 1)].targetHz, 'f', 6) << "\n";
    out << "! Scale degree to consider as formal octave:\n" << PianoKeyboard::keys << "\n";
    out << "! Mapping:\n";
    for (int degree = 0; degree < PianoKeyboard::keys; ++degree)
        out << degree << "\n";
    out.flush();
    return text;
}

QString StretchCurve::exportScala(const QString& baseName, const QString& description) const
{
    const QString files[2] = {baseName + QStringLiteral(".scl"), baseName + QStringLiteral(".kbm")};
    const QString texts[2] = {scalaText(description), keyboardMapText()};
    for (int i = 0; i < 2; ++i) {
        QSaveFile file(files[i]);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
            return files[i] + QStringLiteral(": ") + file.errorString();
        file.write(texts[i].toUtf8());
        if (!file.commit())
            return files[i] + QStringLiteral(": ") + file.errorString();
    }
    return QString();
}
