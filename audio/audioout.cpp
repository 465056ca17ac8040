#include "audio/audioout.h"

#include <QAudioOutput>

#include "audio/audioformats.h"
#include "strobe/canvas.h"

AudioOut::AudioOut(Canvas* display)
    : deviceLister(QAudio::AudioOutput, 433),
      updating(false),
      currentName("hopefully not a real audio output name"),
      defaultIndex(-1),
      display(display),
      devicesModel(this),
      output(nullptr),
      tone(this)
{
    tone.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    deviceLister.refresh();
    updateDevices();
    deviceChanged(defaultIndex);
    // Forget the default row so that the next updateDevices(), made once setOutput is
    // connected to the panel, publishes the list even though nothing changed.
    defaultIndex = -1;
    connect(&deviceLister, SIGNAL(changed()), this, SLOT(updateDevices()));
    deviceLister.start();
}

AudioOut::~AudioOut()
{
    // The stream pulls from `tone`, which dies before the children: stop it first.
    if (output) {
        output->stop();
        delete output;
        output = nullptr;
    }
}

QString AudioOut::placeholder()
{
    return QStringLiteral("- no audio output available -");
}

void AudioOut::updateDevices()
{
    QStringList names = deviceLister.names();
    const bool none = names.isEmpty();

    int defaultRow = 0;
    if (none) {
        names.append(placeholder());
    } else {
        const int i = names.indexOf(deviceLister.defaultName());
        if (i >= 0)
            defaultRow = i;
    }

    if (names == devicesModel.stringList() && defaultRow == defaultIndex)
        return;

    // The panel answers setOutput by moving its selection, and calls deviceChanged only
    // when the row changes. Coming from the placeholder, the first device usually sits on
    // the placeholder's row: then nothing would open it.
    const bool wasPlaceholder = devicesModel.stringList() == QStringList(placeholder());
    const QAudioOutput* before = output;

    devicesModel.setStringList(names);
    int current = names.indexOf(currentName);
    if (current >= 0)
        updating = true;
    else
        current = defaultRow;
    emit setOutput(current, defaultRow);
    updating = false;
    defaultIndex = defaultRow;

    if (wasPlaceholder && !none && output == before)
        deviceChanged(current);
}

void AudioOut::deviceChanged(int index)
{
    if (index < 0 || updating)
        return;
    // The rows are those of the listing the panel shows; the devices may have changed
    // since, and a later listing will say so.
    const QList<QAudioDeviceInfo> found = deviceLister.devices();
    if (index >= found.size())
        return;

    if (output) {
        output->stop();
        disconnect(output, nullptr, this, nullptr);
        delete output;
        output = nullptr;
    }

    const QAudioDeviceInfo& device = found.at(index);
    currentName = device.deviceName();

    setOutputFormat(formatFor(device, preferredOutputFormat(), "output"));
    if (display)
        display->playbackRate = outputFormat.sampleRate();

    output = new QAudioOutput(device, outputFormat, this);
    // A third of a second of audio: long enough to ride out a busy GUI thread.
    output->setBufferSize(outputFormat.channelCount() * outputFormat.sampleSize()
                          * outputFormat.sampleRate() / 24);
    output->start(&tone);
}

void AudioOut::suspend()
{
    if (output)
        output->stop();
}

void AudioOut::resume()
{
    if (output)
        output->start(&tone);
}
