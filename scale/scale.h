#ifndef SCALE_H
#define SCALE_H

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringListModel>
#include <QVariant>

#include "scale/factornode.h"
#include "scale/pitchtable.h"

struct ScalaScale;

// The tuning system: the pitches of the current scale (equal temperament until a Scala
// file is loaded), concert pitch, octave, note, cents offset and transposition. The target
// frequency is the value of the chain centsNode -> octaveNode -> pitch of `note` ->
// transNode -> refNode. The chain and its arithmetic are the headless PitchTable, whose
// fields are seen here under the names the rest of the program uses; this class adds the
// panel's models, signals and questions.
class Scale : public QObject
{
    Q_OBJECT

public:
    explicit Scale(QObject* parent = nullptr);
    ~Scale() override;

    Scale(const Scale&) = delete;
    Scale& operator=(const Scale&) = delete;

    PitchTable table;
    double& period = table.period;               // ratio after which the scale repeats
    int offset = 0;                              // rotation of the panel's note ring, in notes
    QList<FactorNode*>& pitches = table.pitches; // 1..256 entries, entry 0 is the unison
    FactorNode& centsNode = table.centsNode;     // 2^(cents/1200)
    FactorNode& octaveNode = table.octaveNode;   // period^(octave - refOctave)
    FactorNode& transNode = table.transNode;     // transposition factor
    FactorNode& refNode = table.refNode;         // concert pitch in Hz
    bool askTrans = true;                        // the transposition question has not been accepted yet
    QString fileName;                            // empty: built-in equal temperament
    FactorNode* refLink;                         // &refNode, for readers of the concert pitch
    int& refNote = table.refNote;                // pitch that sounds at the concert pitch in refOctave
    int& refOctave = table.refOctave;
    int lang = 1;               // row of the note-name table, 1 is English
    int& note = table.note;     // selected note, 0..N-1
    int& octave = table.octave; // selected octave, scientific pitch notation
    int& trans = table.trans;   // transposition in scale steps, 0..N-1
    int& cents = table.cents;   // fine offset in cents
    QStringListModel noteNames; // one display name per pitch
    QStringListModel noteAbles; // "" for an enabled note, "x" for a disabled one

    Q_INVOKABLE void clear();
    Q_INVOKABLE bool able(int n);
    Q_INVOKABLE void toggle(int n);
    Q_INVOKABLE void setOffset(int n);
    Q_INVOKABLE void setRef(double f);
    Q_INVOKABLE void setLang(int l);
    Q_INVOKABLE void setCents(int c);
    Q_INVOKABLE void setTrans(int i);
    Q_INVOKABLE void setNote(int n);
    Q_INVOKABLE void setOctave(int o);
    Q_INVOKABLE void setFreq();

    // Deviation of f (Hz) in cents from the nearest instance of the nearest enabled note;
    // reports the note by setAuto (follow false) or moves the dials (follow true).
    double setNearest(double f, bool follow);
    // (note index, octave number) of the scale note nearest to f (Hz).
    QPair<int, int> getNearest(double f) const;
    // Reads a Scala file; empty on success, else the message to show (scale unchanged).
    QString load(const QString& fileName);
    void calcTrans();
    void setNoteNames();

    double frequency() const { return table.frequency(); } // target frequency in Hz

signals:
    void newFreq(double f);
    void newFreq(QVariant f);
    void newTrans(QVariant t);
    void newCount(QVariant n);
    void newConcert(QVariant f);
    void newRefs(QVariant f, QVariant note, QVariant octave);
    void setAuto(QVariant note, QVariant octave);
    void setDials(QVariant note, QVariant octave);
    void setDesc(const QString& file, QString& description, const QString& text);

private:
    void apply(ScalaScale& scala, const QString& name);
    int row(int n) const;
};

#endif
