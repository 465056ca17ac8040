#ifndef AUDIOOUT_H
#define AUDIOOUT_H

#include <QStringList>
#include <QStringListModel>
#include <QVariant>
#include <QWidget>

#include "audio/devicelister.h"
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

    // Polls the output devices every 433 ms off the GUI thread; changes reach updateDevices().
    DeviceLister deviceLister;
    bool updating;                      // set while setOutput reports a device found again
    QString currentName;                // the device that is open
    int defaultIndex;                   // row of the system default device, -1 before the first report
    Canvas* display;                    // not owned; the tones read its band list
    QStringListModel devicesModel;      // device names, "outputDevices" in the panel
    QAudioOutput* output;               // the playback stream, owned; null when none is open
    Tone tone;                          // what the stream pulls

signals:
    void setOutput(QVariant current, QVariant defaultRow);

public slots:
    void updateDevices();
    void deviceChanged(int index);
    void suspend();
    void resume();
};

#endif // AUDIOOUT_H
