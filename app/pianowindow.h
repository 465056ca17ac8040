#ifndef PIANOWINDOW_H
#define PIANOWINDOW_H

#include "audio/inharmonicitymeter.h"
#include "scale/pianoprofile.h"
#include "scale/stretchcurve.h"

#include <QTimer>
#include <QVector>
#include <QWidget>
#include <array>

class AudioIn;
class CurvePlot;
class PartialPlot;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// Tuning a piano, in the order a tuner works: play and hold a note, sample it (its
// inharmonicity B is measured from its partials), repeat over the keyboard, choose how the
// octaves are stretched, then tune key by key to the piano's own curve, with the strobe's
// harmonic bands on the stretched partials.
//
// Every change is written to the piano's profile file at once (a new piano gets a file of
// its own in the program's data folder), so closing the window or the program loses
// nothing. While the window is shown the meter hears the input; hidden, it costs nothing.
class PianoWindow : public QWidget
{
    Q_OBJECT
public:
    explicit PianoWindow(AudioIn& input, QWidget* parent = nullptr);
    ~PianoWindow() override;

    // Where new pianos are kept: <data folder>/pianos.
    static QString profileFolder();

    // Time as input: the 200 ms timer calls these; tests call them directly.
    void measureNow();
    bool sampleNote();
    // Opens a profile file; false with the message shown, and the piano in use kept.
    bool openProfileFile(const QString& path);
    void newProfile();

    const PianoProfile& profile() const { return piano; }
    QString profilePath() const { return path; }
    const StiffStringFit& lastFit() const { return fit; }
    QString status() const;

    static constexpr int MeasureMs = 200; // five readings a second

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void build();
    void attachMeter(bool on);
    // Writes the profile; false with the message shown (and logged) when it could not.
    bool save();
    void showProfile();
    void rebuildCurve();
    StretchCurve currentCurve();
    void styleChosen();
    void removeSample();
    void openProfile();
    void saveAs();
    void exportScala();
    void tuneToCurve(bool on);
    void showKey();
    void say(const QString& message, bool error = false);
    double concertHz() const;

    AudioIn& input;
    InharmonicityMeter meter;
    StiffStringFit fit;
    int fitKey = 0;
    PianoProfile piano;
    QString path;
    QTimer timer;
    QVector<double> offsets;            // the curve's cents from equal temperament, per key
    std::array<double, 89> targetHz {}; // per key, 1..88
    std::array<double, 89> keyB {};
    std::array<int, 89> keyPartial {};

    QLineEdit* nameEdit = nullptr;
    QLabel* liveLabel = nullptr;
    PartialPlot* partialPlot = nullptr;
    QPushButton* sampleButton = nullptr;
    QTableWidget* table = nullptr;
    std::array<QComboBox*, 5> regionBoxes {};
    CurvePlot* curvePlot = nullptr;
    QCheckBox* tuneBox = nullptr;
    QCheckBox* stretchBox = nullptr;
    QLabel* keyLabel = nullptr;
    QLabel* statusLabel = nullptr;
};

#endif // PIANOWINDOW_H
