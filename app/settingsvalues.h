#ifndef SETTINGSVALUES_H
#define SETTINGSVALUES_H

#include <QPoint>
#include <QSize>
#include <QVariant>
#include <QVector>

class QSettings;

// Turns values read from the preference store into values the tuner can use. The store is
// a text file the user may edit or a crash may leave half-written, so a value that would
// crash, hang or poison the frequency arithmetic is replaced by the fallback (the value
// the tuner has before the preferences are read); everything else is taken as stored.
class SettingsValues
{
public:
    // Limits of what the tuner can carry: the record shared with other running strobes
    // holds the octave in 8 bits, the cents in 16 bits and the concert pitch in 16 bits of
    // tenths of a hertz. Which points are bands is Band's rule.
    static constexpr int minOctave = -128;
    static constexpr int maxOctave = 127;
    static constexpr int minCents = -32768;
    static constexpr int maxCents = 32767;
    static constexpr double minConcert = 0.1;    // Hz
    static constexpr double maxConcert = 6553.5; // Hz

    // The stored value of `key`, or an invalid QVariant when its text cannot be decoded
    // without running out of memory: a damaged "@Variant(...)" may announce a list of two
    // billion entries, and Qt then throws std::bad_alloc out of QSettings::value.
    static QVariant read(const QSettings& settings, const QString& key);
    // False when some value of the store cannot be decoded (see read). QSettings decodes
    // every value again when it writes, so such a store would also fail on saving.
    static bool decodable(const QSettings& settings);

    // An int, or `fallback` when the value is missing or not a number.
    static int integer(const QVariant& v, int fallback);
    // An int within [lo, hi], else `fallback`.
    static int integer(const QVariant& v, int fallback, int lo, int hi);
    static bool boolean(const QVariant& v, bool fallback);

    // A stored note outside the scale becomes 0, like a note the scale itself rejects.
    static int note(const QVariant& v, int fallback, int count);
    static int octave(const QVariant& v, int fallback);
    static int transpose(const QVariant& v, int fallback, int count);
    static int cents(const QVariant& v, int fallback);
    static double concert(const QVariant& v, double fallback);
    static int language(const QVariant& v, int fallback, int languages);
    static int sensitivity(const QVariant& v, int fallback);
    // A window size of at least 1 x 1, else `fallback`.
    static QSize size(const QVariant& v, const QSize& fallback);

    // The band points in stored order, without the entries that are no point or no band
    // (Band::isBand). No band left gives Band::defaultPoints: a strobe needs a reference
    // band.
    static QVector<QPoint> bands(const QVariant& v);

    // Index -3 .. 3 of a sensitivity factor 0.1 .. 10: doubled while below 0.7, halved
    // while above 1.5. A factor that is not a positive finite number gives 0.
    static int sensitivityIndex(double sense);
};

#endif
