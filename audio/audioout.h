#ifndef AUDIOOUT_H
#define AUDIOOUT_H

#include <QStringList>
#include <QStringListModel>
#include <QVariant>
#include <QWidget>

#include "audio/devicelister.h"
#include "audio/streamretry.h"
#include "audio/tone.h"

class Canvas;
class QAudioOutput;

// The playback side: lists the output devices for the panel, opens the chosen one and
// lets its stream pull the reference tones from `tone`. Never shown; a QWidget only to
// sit in the object tree like the audio input.
class AudioOut : public QWidget
{
    Q_OBJECT

public:
    explicit AudioOut(Canvas* display);
    ~AudioOut() override;

    // The row shown when there is no device at all.
    static QString placeholder();

    // Follows the output devices off the GUI thread, as the sound server announces them;
    // changes reach updateDevices().
    DeviceLister deviceLister;
    bool updating;                 // set while setOutput reports a device found again
    QString currentName;           // the device that is open
    int defaultIndex;              // row of the system default device, -1 before the first report
    Canvas* display;               // not owned; the tones read its band list
    QStringListModel devicesModel; // device descriptions, "outputDevices" in the panel
    QStringList listedNames;       // the stable names of the model's rows
    QString chosenName;            // the device the user picked, kept in the preferences
    bool announcing = false;       // a deviceChanged() now answers setOutput: no pick
    QAudioOutput* output;          // the playback stream, owned; null when none is open
    Tone tone;                     // what the stream pulls

signals:
    void setOutput(QVariant current, QVariant defaultRow);

public slots:
    void updateDevices();
    void deviceChanged(int index);
    void suspend();
    void resume();

private:
    QWidget* preferencesWindow() const;
    void reopen(); // the device open when the stream was lost; no pick of the user's

    StreamRetry retry {[this] { reopen(); }};
};

#endif // AUDIOOUT_H
