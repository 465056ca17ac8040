/*
 * Puts the panel's models, signals and the transposition question around the headless PitchTable.
 * The setters write through to the table, whose fields are shared by reference, so a change made
 * there is seen here at once. Changing concert pitch, cents, note or octave emits nothing by
 * itself; setFreq announces the resulting target. Loading a file reads it completely first, then
 * swaps the pitches and tells the panel in a fixed order, ending with the description.
 */
#include "scale/scale.h"

#include <QApplication>
#include <QtGlobal>

#include <algorithm>
#include <cmath>

#include "panel/mymessagebox.h"
#include "scale/scalareader.h"
#include "scale/scalemath.h"

Scale::Scale(QObject* parent)
    : QObject(parent)
    , refLink(&table.refNode)
{
    setNoteNames();
}

Scale::~Scale() = default;

// Row of `noteAbles` for note n with the ring rotated by `offset`. Wraps fully, so a
// stray index from the panel reads some row instead of running off the list.
int Scale::row(int n) const
{
    const int count = pitches.size();
    // C++ keeps the sign of the dividend in %, hence the added count: with 12 notes, offset 3 and
    // n = 1, -2 becomes 10.
    return ((n - offset) % count + count) % count;
}

void Scale::clear()
{
    // Default strings are empty, and empty means enabled, so this enables every note.
    noteAbles.setStringList(QStringList(QVector<QString>(pitches.size()).toList()));
}

bool Scale::able(int n)
{
    return noteAbles.index(row(n)).data().toString().isEmpty();
}

void Scale::toggle(int n)
{
    const QModelIndex index = noteAbles.index(row(n));
    noteAbles.setData(index, index.data().toString().isEmpty() ? QStringLiteral("x") : QString());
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
    table.setCents(c);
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
        // Names the shorter way round: of 12 steps, 7 is asked as 5 down, while the tie at 6 is
        // asked as up.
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
        // Cleared only on Ok, so a cancelled question returns with the next nonzero request.
        askTrans = false;
    }
    table.setTrans(i);
    emit newTrans(i);
}

void Scale::setNote(int n)
{
    table.selectNote(n);
}

void Scale::setOctave(int o)
{
    if (o == octave)
        return;
    table.setOctave(o);
}

void Scale::setFreq()
{
    const double f = centsNode.value();
    // The QVariant overload carries a value one part in ten million high (440 becomes 440.000044,
    // under 0.001 cent); the double overload carries the exact one.
    emit newFreq(QVariant(1.0000001 * f));
    emit newFreq(f);
}

QPair<int, int> Scale::getNearest(double f) const
{
    // Silence handed over as 0 Hz leaves the selection where it is.
    if (!(f > 0.0) || !std::isfinite(f))
        return qMakePair(note, octave);
    const ScaleMath::Nearest near = table.nearest(f);
    return qMakePair(std::max(0, near.note), near.octave);
}

double Scale::setNearest(double f, bool follow)
{
    if (!(f > 0.0) || !std::isfinite(f))
        return 0.0;
    const QPair<int, int> nearest = getNearest(f);
    const int n = nearest.first;
    const int o = nearest.second;
    // The search ignores disabling: if the nearest note is disabled, no signal goes out and no
    // other note is tried.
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
    return table.deviation(f, n);
}

void Scale::calcTrans()
{
    table.calcTrans();
}

void Scale::setNoteNames()
{
    const int count = pitches.size();
    QStringList names;
    for (int i = 0; i < count; ++i)
        names.append(table.name(i, lang));
    // With an equal count the disabled marks survive, as on a change of language.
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
    // Must be read before the pitches change; it is the old target without the cents offset.
    const double f0 = octaveNode.value();
    if (count != pitches.size()) {
        trans = 0;
        note = 0;
    }
    // Compared before table.replace overwrites the count and refNote. The first file loaded
    // announces the concert pitch already in force, not its own.
    if (!loadedBefore)
        emit newConcert(refNode.factor);
    else if (scala.refFrequencyGiven || count != pitches.size() || scala.refIndex != refNote)
        emit newConcert(scala.refFrequency);

    table.replace(scala);
    setNoteNames();
    emit newRefs(scala.refFrequency, refNote, refOctave);
    setTrans(trans);
    // The new pitches change the target even when the note stays, so the strobe is told
    // at once, whether equal temperament or another file was in force before; without
    // this a tuner would go on tuning to the old pitch under the new scale's name.
    setNearest(f0, true);

    QString description = scala.description.isEmpty() ? name : scala.description;
    emit setDesc(name, description, scala.text);
    // Set last, since loadedBefore is derived from it.
    fileName = name;
}
