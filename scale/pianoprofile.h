#ifndef PIANOPROFILE_H
#define PIANOPROFILE_H

#include "scale/inharmonicitymodel.h"
#include "scale/stretchcurve.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

// One note a tuner sampled on the piano.
struct PianoSample
{
    int key = 0;                // 1 = A0 .. 88 = C8
    double f1Hz = 0.0;          // first partial as the fit places it
    double B = 0.0;             // inharmonicity coefficient
    double residualCents = 0.0; // the partials' RMS about the fit
    int partials = 0;           // partials in the fit
    QDateTime sampled;          // UTC; invalid when not known
    QJsonObject extra;          // members this version does not know, kept as they were
};

// A piano as vorabell remembers it: its sampled notes, the style and pitch it is tuned
// to, and the scale in use. Stored as a JSON file, one per piano (docs/piano-profile.md).
class PianoProfile
{
public:
    static constexpr int formatVersion = 1;
    static const QString formatName; // the "format" member that marks the file as ours
    // Profiles are a few kilobytes; a cap keeps a wrong, huge file out of memory.
    static constexpr qint64 maxFileBytes = 1 << 20;

    QString name;
    QList<PianoSample> samples; // one per key, in key order
    QString style;              // StretchStyle's written form; empty: the standard style
    double concertHz = 440.0;   // A4
    QString scaleFile;          // Scala file of the temperament; empty: equal temperament
    QJsonObject extra;          // top-level members this version does not know, kept

    // Adds a sample, replacing the one of the same key if there is one: the tuner has
    // just played the note again, and the new measurement is the one that counts.
    // Returns true when it replaced one. A sample off the keyboard is refused (false).
    bool addSample(const PianoSample& sample, bool* replaced = nullptr);
    const PianoSample* sampleOf(int key) const;

    // What the piano's curve is computed from, the same wherever a curve is wanted:
    // B over the keys from the samples; the style (the standard one when none is set);
    // the temperament of the scale file (equal without one), false with a message when
    // the file cannot be one.
    InharmonicityModel model() const;
    StretchStyle stretchStyle() const;
    bool temperament(StretchCurve::Temperament& temperament, QString& error) const;
    StretchCurve curve(const StretchCurve::Temperament& temperament) const
    {
        return StretchCurve(model(), stretchStyle(), concertHz, temperament);
    }

    // Reads a profile; an empty string on success. On failure the profile is left as it
    // was and the message says what is wrong with the file.
    QString load(const QString& path);
    // Writes the profile atomically: a failure leaves the file as it was.
    QString save(const QString& path) const;

    // The same on bytes; fromJson leaves the profile unchanged on failure.
    QString fromJson(const QByteArray& json);
    QByteArray toJson() const;
};

#endif // PIANOPROFILE_H
