/*
 * Lets the QML panel run without its native objects. Calls from QML end up as text in a log per
 * object, which tests read with count() and last(); in the other direction a test emits the
 * signals declared here to drive the panel. FakeNative holds one of each together with the list
 * models, and expose() puts them into a QML context through PanelWiring. FakeScale goes beyond
 * logging: it edits the noteAbles model it shares with FakeNative, so the panel sees a toggled
 * note.
 */
#ifndef TESTS_QML_FAKES_H
#define TESTS_QML_FAKES_H

#include <QObject>
#include <QQmlContext>
#include <QStringList>
#include <QStringListModel>
#include <QVariant>

#include "app/panelwiring.h"

// Empty text in noteAbles means that the note is able, so this list switches on all n notes. For n
// of zero or less the list is empty.
inline QStringList blank(int n)
{
    QStringList list;
    for (int i = 0; i < n; ++i)
        list << QString();
    return list;
}

// Stand-ins for the native objects the panel talks to. Each records the calls the
// panel makes as "name(arg,arg)" so that tests can check which invokables a
// control reaches, and carries the signals that start-up connects to the panel.
class Recorder : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList calls READ calls NOTIFY callsChanged)

public:
    using QObject::QObject;
    QStringList calls() const { return log; }
    Q_INVOKABLE void clearCalls()
    {
        log.clear();
        emit callsChanged();
    }
    // Number of recorded calls that are exactly `call`, or of `call`'s name when it
    // carries no argument list.
    Q_INVOKABLE int count(const QString& call) const
    {
        int n = 0;
        // Each comparison adds 0 or 1. With "setRatio(3,2)" and "setRatio(5,4)" logged, "setRatio"
        // counts 2 and "setRatio(3,2)" counts 1. The name must match whole, so "set" counts 0.
        for (const QString& c : log)
            n += call.contains('(') ? c == call : c.section('(', 0, 0) == call;
        return n;
    }
    Q_INVOKABLE QString last() const { return log.isEmpty() ? QString() : log.last(); }

signals:
    void callsChanged();

protected:
    // A call without arguments is logged with its parentheses, as "map()". Numbers take QVariant's
    // text form, so setRef(440.0) becomes "setRef(440)", and an exact count() has to be written
    // that way.
    void record(const QString& name, const QVariantList& args = {})
    {
        QStringList texts;
        for (const QVariant& a : args)
            texts << a.toString();
        log << name + '(' + texts.join(',') + ')';
        emit callsChanged();
    }

private:
    QStringList log;
};

class FakeStrobe : public Recorder
{
    Q_OBJECT
public:
    using Recorder::Recorder;
    Q_INVOKABLE void map() { record("map"); }
    Q_INVOKABLE void retro() { record("retro"); }
    Q_INVOKABLE void detect() { record("detect"); }
    Q_INVOKABLE void spectrum() { record("spectrum"); }
    Q_INVOKABLE void addelTrack() { record("addelTrack"); }
    Q_INVOKABLE void setRatio(int num, int nom) { record("setRatio", {num, nom}); }
    Q_INVOKABLE void setSlack(int n) { record("setSlack", {n}); }
    Q_INVOKABLE void setJust(int n) { record("setJust", {n}); }
    Q_INVOKABLE void pause() { record("pause"); }
    Q_INVOKABLE void hertz() { record("hertz"); }
    Q_INVOKABLE void setSense(int n) { record("setSense", {n}); }
public slots:
    void chooseScale() { record("chooseScale"); }
signals:
    // QML functions show QVariant parameters to the meta-object system, and string-based connects
    // compare types by name. With a plain int or double here the link to the panel would not
    // connect.
    void addel(QVariant);
    void addCents(QVariant);
    void newTrans(QVariant);
    void newConcert(QVariant);
    void setPitch(QVariant, QVariant);
    void sigRatio(QVariant, QVariant);
    void setScale(QVariant, QVariant);
};

class FakeScale : public Recorder
{
    Q_OBJECT
public:
    // The model is borrowed, not owned: FakeNative passes its own noteAbles, which has to outlive
    // this object.
    FakeScale(QStringListModel* ables, QObject* parent)
        : Recorder(parent)
        , ables(ables)
    {
    }
    Q_INVOKABLE void clear()
    {
        record("clear");
        // Empties each text but keeps the row count, which makes all notes able again.
        ables->setStringList(blank(ables->rowCount()));
    }
    // value() gives an empty string for a row outside the list, so such a note counts as able.
    Q_INVOKABLE bool able(int n) { return ables->stringList().value(row(n)).isEmpty(); }
    Q_INVOKABLE void toggle(int n)
    {
        record("toggle", {n});
        // Switches the text between empty and "x". An invalid index is refused by setData, so a
        // row outside the model changes only the log.
        const QModelIndex i = ables->index(row(n));
        ables->setData(i, ables->data(i).toString().isEmpty() ? "x" : "");
    }
    Q_INVOKABLE void setOffset(int n)
    {
        // Shifts the mapping in row() for later calls; the model's contents stay where they are.
        offset = n;
        record("setOffset", {n});
    }
    Q_INVOKABLE void setRef(double f) { record("setRef", {f}); }
    Q_INVOKABLE void setLang(int l) { record("setLang", {l}); }
    Q_INVOKABLE void setCents(int c) { record("setCents", {c}); }
    Q_INVOKABLE void setTrans(int i) { record("setTrans", {i}); }
    Q_INVOKABLE void setNote(int n) { record("setNote", {n}); }
    Q_INVOKABLE void setOctave(int o) { record("setOctave", {o}); }
    Q_INVOKABLE void setFreq() { record("setFreq"); }
signals:
    void newFreq(QVariant);
    void newTrans(QVariant);
    void newCount(QVariant);
    void newConcert(QVariant);
    void newRefs(QVariant, QVariant, QVariant);
    void setAuto(QVariant, QVariant);
    void setDials(QVariant, QVariant);

private:
    // Finds the model row of note n when row 0 holds note `offset`. With 12 rows and offset 9,
    // note 9 is row 0, and note 2 gives -7, wrapped to row 5. A single wrap is enough while n is
    // in 0..count-1 and offset in 0..count.
    int row(int n) const
    {
        const int count = ables->rowCount();
        int r = n - offset;
        if (r < 0)
            r += count;
        return r;
    }
    QStringListModel* ables;
    int offset = 0;
};

class FakeWindow : public Recorder
{
    Q_OBJECT
public:
    using Recorder::Recorder;
    Q_INVOKABLE void enslave() { record("enslave"); }
public slots:
    void about() { record("about"); }
signals:
    void keyPressed(QVariant);
    void setAspect(QVariant);
};

class FakeAudioIn : public Recorder
{
    Q_OBJECT
public:
    using Recorder::Recorder;
public slots:
    void deviceChanged(int index) { record("deviceChanged", {index}); }
signals:
    void setInput(QVariant, QVariant);
    void setLevel(QVariant);
    void specTaken();
};

class FakeAudioOut : public Recorder
{
    Q_OBJECT
public:
    using Recorder::Recorder;
public slots:
    void deviceChanged(int index) { record("deviceChanged", {index}); }
signals:
    void setOutput(QVariant, QVariant);
};

// Only sends, so it has no log and does not derive from Recorder.
class FakeCanvas : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void addCents(QVariant);
    void addel(QVariant);
};

// All fakes of one engine, exposed under the names start-up gives the real objects,
// plus "fakes" itself so that a test can set the models.
class FakeNative : public QObject
{
    Q_OBJECT
public:
    // The parts are members and children of this object at once. Members are destroyed before the
    // QObject base deletes its remaining children, and each leaves its parent on the way, so none
    // is deleted twice.
    explicit FakeNative(QObject* parent = nullptr)
        : QObject(parent)
        , noteNames(this)
        , noteAbles(this)
        , inputDevices(this)
        , outputDevices(this)
        , strobe(this)
        , scale(&noteAbles, this)
        , window(this)
        , input(this)
        , output(this)
        , tone(this)
        , canvas(this)
    {
        reset();
    }

    // Under the names start-up uses, set by the same function.
    void expose(QQmlContext* context)
    {
        PanelWiring::ContextObjects objects;
        objects.window = &window;
        objects.input = &input;
        objects.inputDevices = &inputDevices;
        objects.strobe = &strobe;
        objects.scala = &scale;
        objects.noteNames = &noteNames;
        objects.noteAbles = &noteAbles;
        objects.output = &output;
        objects.tone = &tone;
        objects.outputDevices = &outputDevices;
        PanelWiring::expose(context, objects);
        // The context keeps a pointer and takes no ownership, so this object has to live as long
        // as the panel uses it. The tests parent it to the engine or to the test object.
        context->setContextProperty("fakes", this);
    }

    // The stand-in for a sender of start-up's links to the panel.
    QObject* sender(PanelWiring::Sender s)
    {
        // Without a default branch the compiler can warn of an enumerator that has no case. Such a
        // sender would give null, and the connect in tst_mainqml.cpp would fail on it.
        switch (s) {
        case PanelWiring::FromScale:
            return &scale;
        case PanelWiring::FromInput:
            return &input;
        case PanelWiring::FromOutput:
            return &output;
        case PanelWiring::FromDisplay:
            return &canvas;
        case PanelWiring::FromStrobe:
            return &strobe;
        case PanelWiring::FromWindow:
            return &window;
        }
        return nullptr;
    }

    // The models are set before the logs are cleared, so calls the panel makes directly in answer
    // to the new contents do not stay in the logs. canvas is not in the loop because it has no
    // log.
    Q_INVOKABLE void reset()
    {
        noteNames.setStringList({"C", "C^#", "D", "E^b", "E", "F", "F^#", "G", "A^b", "A", "B^b", "B"});
        noteAbles.setStringList(blank(12));
        inputDevices.setStringList({"vmic", "usbmic"});
        outputDevices.setStringList({"vspeaker", "vmic_sink"});
        // The element type is spelled out because the pointers have different types, from which no
        // common one can be deduced.
        for (Recorder* r :
             std::initializer_list<Recorder*> {&strobe, &scale, &window, &input, &output, &tone})
            r->clearCalls();
    }
    Q_INVOKABLE void setNames(const QStringList& names) { noteNames.setStringList(names); }
    Q_INVOKABLE void setInputs(const QStringList& names) { inputDevices.setStringList(names); }

    // Members are built in this order and destroyed in reverse, so noteAbles exists before scale
    // receives its address and outlives it.
    QStringListModel noteNames;
    QStringListModel noteAbles;
    QStringListModel inputDevices;
    QStringListModel outputDevices;
    FakeStrobe strobe;
    FakeScale scale;
    FakeWindow window;
    FakeAudioIn input;
    FakeAudioOut output;
    Recorder tone;
    FakeCanvas canvas;
};

#endif
