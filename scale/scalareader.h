#ifndef SCALAREADER_H
#define SCALAREADER_H

#include <QList>
#include <QString>
#include <QStringList>

class QIODevice;

// A scale as read from a Scala file, before it replaces the pitches of a Scale.
struct ScalaScale
{
    QString error; // empty when the file was read and checked
    QString description;
    QList<double> factors;          // one per note; factors[0] is the unison 1.0
    QStringList labels;             // one per note; labels[0] comes from the period's line
    double period = 2.0;            // the last pitch line, > 1
    int refIndex = 0;               // note that sounds at refFrequency in refOctave
    int refOctave = 4;              // -5..50
    double refFrequency = 440.0;    // Hz; 440 unless the marker gave one within range
    bool refFrequencyGiven = false; // the marker gave a usable frequency
    QString text;                   // the file up to its first NUL byte, as Latin-1

    bool ok() const { return error.isEmpty(); }
};

// Reads and checks Scala scale files (.scl) with the program's label and "!!reference"
// extensions. Headless so that it can be tested and fuzzed without a screen.
class ScalaReader
{
public:
    static constexpr int lineBytes = 1024; // bytes per read; longer lines are split
    static constexpr int maxPitches = 256;
    // The scale box shows the file text; real files are a few kilobytes, so a cap keeps a
    // huge file of comments from being pulled into memory whole.
    static constexpr qint64 maxTextBytes = 1 << 20;

    static ScalaScale read(const QString& fileName);
    // Reads from an open device; the text is read again from position 0 when it can seek.
    static ScalaScale read(QIODevice& device);
};

#endif
