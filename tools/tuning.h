#ifndef TUNING_H
#define TUNING_H

#include <QList>
#include <QString>
#include <QStringList>

// The pitches a tuner works with when the transposition and the cents offset are zero:
// equal temperament with A4 at the concert pitch, or a Scala file's scale. Its frequencies
// and nearest notes come from the app's scale arithmetic (ScaleMath over a FactorNode
// chain) without the scale model's panel models and signals, so that command-line tools
// name and tune notes exactly as the app does.
class Tuning
{
public:
    Tuning();

    // Replaces the pitches by those of a Scala file. On failure returns the reader's
    // message and leaves the tuning unchanged. The file's reference frequency becomes
    // the concert pitch when it gives one.
    QString load(const QString& fileName);

    void setConcert(double hz) { concert = hz; }

    int count() const { return factors.size(); }
    // Frequency in Hz of note `note` (0 .. count()-1) in octave `octave`.
    double frequency(int note, int octave) const;

    struct Nearest
    {
        int note = -1;          // -1 when the frequency cannot be placed
        int octave = 0;
        double cents = 0.0;     // deviation from that note, within half a period
    };
    // The note nearest to f (Hz); ties go to the lower note index.
    Nearest nearest(double f) const;

    // The note's display name as the panel would show it (a label from the file, the
    // name table for 12-note scales, else a numbered degree), with its notation code.
    QString name(int note, int lang) const;
    // The same name as plain text: "C^#" becomes "C#", "3^o" becomes "3".
    static QString plain(const QString& name);

    QString fileName;           // empty: the built-in equal temperament
    QString description;
    QList<double> factors;      // one per note, factors[0] == 1.0
    QStringList labels;         // one per note, empty for none
    double period = 2.0;
    int refNote = 9;
    int refOctave = 4;
    double concert = 440.0;     // Hz, sounding at refNote in refOctave
    bool concertFromFile = false;
};

#endif // TUNING_H
