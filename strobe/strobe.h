#ifndef STROBE_H
#define STROBE_H

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariant>
#include <QVector>

#include "audio/modes.h"
#include "panel/mymessagebox.h"
#include "scale/scale.h"
#include "strobe/canvas.h"

class Band;
class MyWindow;

// The tuner's controller: holds the fundamental frequency the bands are tuned to, the
// band list, the mode switches of the panel, the scale and the strobe display, and
// relays changes between them and the QML panel. GUI thread only.
class Strobe : public QObject
{
    Q_OBJECT

public:
    explicit Strobe(MyWindow* window);
    ~Strobe() override;

    Strobe(const Strobe&) = delete;
    Strobe& operator=(const Strobe&) = delete;

    // Replaces the band list by one band per point (x, y): the ratio x / y, or x cents
    // above the first band when y is 0. The list keeps the given order. Points that are
    // no band (Band::isBand) are left out with a warning; with none left the default
    // bands are built, so the strobe always has a reference band.
    void loadBands(const QVector<QPoint>& points);
    void loadSettings(QObject* root);
    // Where the scale dialog opens: a local "scala" folder, else the library installed
    // beside the program (<program folder>/../share/vorabell/scala), else the copy the
    // build puts beside a program run from its build tree (<program folder>/scala).
    static QString scaleFolder(const QString& programFolder = QString());
    void saveSettings();

    // "current scale/temperament", made when first asked for: a message box costs about a
    // tenth of the start-up and most sessions never open it.
    MyMessageBox& scaleBox();
    int ratioNum = 4; // ratio last chosen on the panel, or cents when ratioDen is 0
    int ratioDen = 1;
    int justTol = 4;   // justification tolerance, kept for the preferences
    QTimer raiseTimer; // 345 ms, repeating: checkRaise
    Scale scale;
    MyWindow* window;         // not owned; may be null when no window exists
    double frequency = 440.0; // fundamental in Hz
    QTimer bandTimer;         // 200 ms, repeating: updateBands; realigned at onsets
    QVector<Band*> bands;     // owned, in display order; the first is the reference
    double span = 1.0;        // ratio of the last band to the first
    double baseRel = 1.0;     // first band, cycles per input sample
    Canvas canvas;
    double sense = 1.0;  // strobe motion factor, 0.1 .. 10
    double minRel = 1.0; // lowest usable band, cycles per input sample
    int slack = 5;       // in-tune tolerance in cents
    int specRef = 0;     // spectrum reference level, fastLog2Q16 units
    SpecMode specMode = SpecMode::Held;
    AutoMode autoMode = AutoMode::Continuous;

    // A piano's stretched tuning, per key (1 = A0 .. 88 = C8; entry 0 unused): the target of
    // the key's first partial in Hz, its inharmonicity B and the partial to watch. While it
    // is on, the selected note is tuned to its key's target instead of the scale's pitch.
    struct PianoTargets
    {
        bool on = false;
        double concertHz = 440.0; // A4, which names the keys
        double hz[89] = {};
        double B[89] = {};
        int partial[89] = {};
    };
    PianoTargets piano;
    // Tunes the bands again to the note selected (after a change of bands, rate or piano).
    void retune();
    // The piano key nearest to f Hz with A4 at concertHz; 0 outside A0..C8.
    static int pianoKey(double f, double concertHz);
    // Takes the piano's targets (or switches them off) and retunes.
    void setPiano(const PianoTargets& targets);
    // B measured on the note now selected: its harmonic bands go to the stretched partials
    // until another note is selected. 0 takes it back.
    void setMeasuredB(double B);
    // The B the harmonic bands are tuned with (0: plain harmonics), and the key it is for.
    double inharmonicity = 0.0;
    int key = 0;

signals:
    void addel(QVariant glyph);
    void addCents(QVariant cents);
    void newTrans(QVariant trans);
    void newConcert(QVariant hertz);
    void setPitch(QVariant note, QVariant octave);
    void sigRatio(QVariant num, QVariant den);
    void setScale(QVariant label, QVariant toolTip);
    void audioSuspend();
    void audioResume();

public slots:
    void checkRaise();
    void singleSpec();
    void singlePitch();
    void updateBands();
    void setFrequency(double f);
    void stateChanged(Qt::ApplicationState s);
    void fwdRatio(int t);
    void chooseScale();
    void setDesc(QString s, QString& s2, QString s3);

public:
    Q_INVOKABLE void map();
    Q_INVOKABLE void retro();
    Q_INVOKABLE void detect();
    Q_INVOKABLE void spectrum();
    Q_INVOKABLE void addelTrack();
    Q_INVOKABLE void setRatio(int num, int nom);
    Q_INVOKABLE void setSlack(int n);
    Q_INVOKABLE void setJust(int n);
    Q_INVOKABLE void pause();
    Q_INVOKABLE void hertz();
    Q_INVOKABLE void setSense(int n);

private:
    QPointer<MyMessageBox> scaleBoxMade; // owned by the window once made
    QString scaleText = QStringLiteral("Equal Temperament");
    QString scaleInfo = QStringLiteral("the modern standard");
    QString scaleDetails;
    void showScaleDetails();

    // Sends the tuning to strobes that follow this one; a no-op until the link exists.
    void publishTuning();
    void showRatioLabels();
    void updateSpan();
    void relayout();

    double scaleFrequency = 440.0; // the note's frequency as the scale gives it
    double measuredB = 0.0;
    int measuredKey = 0; // key measuredB was taken on
};

#endif // STROBE_H
