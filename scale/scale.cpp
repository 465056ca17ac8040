#include "scale/scale.h"

#include <QApplication>
#include <QtGlobal>

#include <algorithm>
#include <cmath>

#include "panel/mymessagebox.h"
#include "scale/notenames.h"
#include "scale/scalareader.h"
#include "scale/scalemath.h"

Scale::Scale(QObject* parent)
    : QObject(parent),
      centsNode(1.0, &octaveNode),
      octaveNode(1.0),
      transNode(1.0, &refNode),
      refNode(440.0),
      refLink(&refNode)
{
    for (int k = 0; k < 12; ++k)
        pitches.append(new FactorNode(ScaleMath::equalFactor(k), &transNode));
    octaveNode.parent = pitches[note];
    calcTrans();
    setNoteNames();
}

Scale::~Scale()
{
    qDeleteAll(pitches);
}

// Row of `noteAbles` for note n with the ring rotated by `offset`. Wraps fully, so a
// stray index from the panel reads some row instead of running off the list.
int Scale::row(int n) const
{
    const int count = pitches.size();
    return ((n - offset) % count + count) % count;
}

void Scale::clear()
{
    noteAbles.setStringList(QStringList(QVector<QString>(pitches.size()).toList()));
}

bool Scale::able(int n)
{
    return noteAbles.index(row(n)).data().toString().isEmpty();
}

void Scale::toggle(int n)
{
    const QModelIndex index = noteAbles.index(row(n));
    noteAbles.setData(index, index.data().toString().isEmpty() ? QStringLiteral("x")
                                                               : QString());
}

void Scale::setOffset(int n)
{
    offset = n;
}

void Scale::setRef(double f)
{
    refNode.factor = f;
}

void Scale::setLang(int l)
{
    lang = l;
    setNoteNames();
}

void Scale::setCents(int c)
{
    cents = c;
    centsNode.factor = ScaleMath::centsFactor(c);
}

void Scale::setTrans(int i)
{
    const int count = pitches.size();
    if (i < 0 || i >= count) {
        qWarning("scale: got transposition %d, but it must lie within 0 to %d", i, count - 1);
        emit newTrans(trans);
        return;
    }
    if (i != 0 && askTrans) {
        const bool up = count / 2 >= i;
        MyMessageBox box(QMessageBox::Question, QStringLiteral("confirm transposition"),
                         QStringLiteral("Transpose all notes %1 steps %2?")
                             .arg(up ? i : count - i)
                             .arg(up ? QStringLiteral("up") : QStringLiteral("down")),
                         QMessageBox::Ok | QMessageBox::Cancel, QApplication::activeWindow(),
                         Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
        box.setInformativeText(
            QStringLiteral("To deactivate later, press & hold at 12 o'clock on note dial."));
        if (box.exec() != QMessageBox::Ok) {
            emit newTrans(0);
            return;
        }
        askTrans = false;
    }
    trans = i;
    calcTrans();
    emit newTrans(i);
}

void Scale::setNote(int n)
{
    note = n >= 0 && n < pitches.size() ? n : 0;
    octaveNode.parent = pitches[note];
}

void Scale::setOctave(int o)
{
    if (o == octave)
        return;
    octave = o;
    calcOctave();
}

void Scale::setFreq()
{
    const double f = centsNode.value();
    emit newFreq(QVariant(1.0000001 * f));
    emit newFreq(f);
}

QPair<int, int> Scale::getNearest(double f) const
{
    // Pitch detection can hand over silence as 0 Hz; a logarithm of it would make every
    // distance NaN, so such input leaves the selection where it is.
    if (!(f > 0.0) || !std::isfinite(f))
        return qMakePair(note, octave);
    const ScaleMath::Nearest near = ScaleMath::nearest(
        f, centsNode.factor, pitches.size(), period, refOctave,
        [this](int i) { return pitches[i]->value(); });
    return qMakePair(std::max(0, near.note), near.octave);
}

double Scale::setNearest(double f, bool follow)
{
    if (!(f > 0.0) || !std::isfinite(f))
        return 0.0;
    const QPair<int, int> nearest = getNearest(f);
    const int n = nearest.first;
    const int o = nearest.second;
    if (!able(n))
        return 0.0;
    if (!follow) {
        emit setAuto(n, o);
    } else if (n == note && o == octave) {
        const double target = centsNode.value();
        emit newFreq(QVariant(1.0000001 * target));
        emit newFreq(target);
    } else {
        emit setDials(n, o);
    }
    return ScaleMath::deviation(f, centsNode.factor, pitches[n]->value(), period);
}

void Scale::calcTrans()
{
    const int count = pitches.size();
    if (trans < 0 || trans >= count) {
        qWarning("scale: got transposition %d, but it must lie within 0 to %d; using 0",
                 trans, count - 1);
        trans = 0;
    }
    const ScaleMath::TransStep step = ScaleMath::transStep(count, refNote, trans);
    transNode.factor = step.w / pitches[step.pitch]->factor;
}

void Scale::calcOctave()
{
    octaveNode.factor = ScaleMath::octaveFactor(period, octave, refOctave);
}

void Scale::setNoteNames()
{
    const int count = pitches.size();
    // A language row that does not exist (a damaged preference) names the notes by number.
    const bool table = count == NoteNames::notes && lang >= 0 && lang < NoteNames::languages;
    QStringList names;
    for (int i = 0; i < count; ++i) {
        if (!pitches[i]->label.isEmpty())
            names.append(pitches[i]->label);
        else if (table)
            names.append(NoteNames::name(lang, i));
        else
            names.append(NoteNames::numbered(i));
    }
    if (names.size() != noteNames.rowCount()) {
        noteAbles.setStringList(QStringList(QVector<QString>(count).toList()));
        emit newCount(count);
    }
    noteNames.setStringList(names);
}

QString Scale::load(const QString& name)
{
    ScalaScale scala = ScalaReader::read(name);
    if (!scala.ok())
        return scala.error;
    apply(scala, name);
    return QString();
}

void Scale::apply(ScalaScale& scala, const QString& name)
{
    const int count = scala.factors.size();
    const bool loadedBefore = !fileName.isEmpty();
    const double f0 = octaveNode.value();
    if (count != pitches.size()) {
        trans = 0;
        note = 0;
    }
    if (!loadedBefore)
        emit newConcert(refNode.factor);
    else if (scala.refFrequencyGiven || count != pitches.size() || scala.refIndex != refNote)
        emit newConcert(scala.refFrequency);

    QList<FactorNode*> fresh;
    for (int i = 0; i < count; ++i)
        fresh.append(new FactorNode(scala.factors[i], &transNode, scala.labels[i]));
    // `note` is already below the new count here (reset above when the count changed), so
    // the chain never points at a deleted node, even while the signals below run.
    octaveNode.parent = fresh[note];
    qDeleteAll(pitches);
    pitches = fresh;
    period = scala.period;

    setNoteNames();
    if (note >= count)
        note = 0;
    octaveNode.parent = pitches[note];
    refNote = scala.refIndex;
    // The octave factor is period^(octave - refOctave); a new period changes it even when
    // the reference octave stays, so it is always recomputed here.
    refOctave = scala.refOctave;
    calcOctave();
    emit newRefs(scala.refFrequency, refNote, refOctave);
    setTrans(trans);
    if (loadedBefore)
        setNearest(f0, true);

    QString description = scala.description.isEmpty() ? name : scala.description;
    emit setDesc(name, description, scala.text);
    fileName = name;
}
