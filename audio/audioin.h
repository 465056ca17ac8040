#ifndef AUDIOIN_H
#define AUDIOIN_H

#include <QAudio>
#include <QAudioDeviceInfo>
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringListModel>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include "audio/analysispipeline.h"
#include "audio/devicelister.h"
#include "audio/frameanalyser.h"
#include "audio/notefollower.h"
#include "audio/onsetdetector.h"
#include "audio/sampleconverter.h"
#include "audio/streamretry.h"
#include "strobe/strobe.h"

class MyWindow;
class QAudioInput;
class QAudioFormat;
class QIODevice;

// Owns the audio capture: lists the input devices for the panel, opens the chosen one,
// and every 10 ms turns what it captured into strobe motion, onsets, pitch, spectrum
// frames and the level meter. Also the holder of the strobe controller and the two
// frame analysers. Never shown.
class AudioIn : public QWidget, private AnalysisPipeline::Client
{
    Q_OBJECT

public:
    // Without openDevice nothing is enumerated or opened: the pipeline runs on whatever
    // `source` a caller sets, in the current inputFormat (tests, tools).
    explicit AudioIn(MyWindow* window, bool openDevice = true);
    ~AudioIn() override;

    // Makes format the capture format and prepares the analysis for it: block size,
    // analysers, the lowest usable band, the byte conversion. Opening a device calls it.
    void setFormat(const QAudioFormat& format);

    Strobe strobe;
    // The analysis of every captured sample, with its analysers and onset detector.
    AnalysisPipeline pipeline;
    QAudioInput* input = nullptr; // owned
    QIODevice* source = nullptr;  // the stream's data device, not owned
    QTimer pollTimer;             // 10 ms, precise: getData
    QTimer beepTimer;             // single-shot: the display's beep arpeggio
    int defaultIndex = -1;        // row of the system default device
    QString currentName = QStringLiteral("hopefully not a real audio input name");
    double meter = 0.0;    // peak relative to full scale, decaying
    bool updating = false; // setInput is re-announcing a device found again
    quint8 meterState = 0; // 0 quiet, 1 fine, 2 overload
    // Follows the capture devices off the GUI thread, as the sound server announces them.
    // (Qt's recorder and its availableAudioInputsChanged() never report a change of
    // PulseAudio's sources.)
    DeviceLister deviceLister;
    QStringListModel devicesModel; // "inputDevices" of the panel: the descriptions
    QStringList listedNames;       // the stable names of the model's rows
    // The device the user picked, kept in the preferences; opened whenever it is there.
    QString chosenName;
    bool announcing = false; // a deviceChanged() now answers setInput: no pick

signals:
    void setInput(QVariant current, QVariant deflt);
    void setLevel(QVariant state);
    void specTaken();

public slots:
    void resuscitate(QAudio::State state);
    void updateDevices();
    void deviceChanged(int index);
    void getData();
    void suspend();
    void resume();

private:
    double processFrames(const char* data, qint64 size); // returns the peak sample
    // Hands the controller's switches to the pipeline.
    void syncControls();
    // What the pipeline reports.
    void blockDone() override;
    void judgementDue() override;
    void onset(double pitchHz, bool measurable) override;
    void noteConfirmed(double pitchHz) override;
    void countdownEnded() override;
    void spectrumCaptured() override;
    void holding() override;
    void updateMeter(double peak);
    double seconds() const; // of audio analysed
    static int noteKey(int note, int octave);
    void closeStream();
    void reopen(); // the device open when the stream was lost; no pick of the user's

    SampleConverter converter;
    QByteArray readBuffer;                                 // sized once; the tick never allocates
    StreamRetry retry {[this] { reopen(); }};              // a stream lost with its server
    NoteFollower follower {PitchConfirmer::GiveUpSeconds}; // when the dial follows the sound
    bool singleShotNote = false; // the single shot was spent on the current note
    double shotAt = 0.0;         // s of audio: onset of the note the shot was spent on
};

#endif // AUDIOIN_H
