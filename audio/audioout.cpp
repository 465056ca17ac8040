#include "audio/audioout.h"

#include <QAudioOutput>

#include "app/preferences.h"
#include "audio/audioformats.h"
#include "strobe/canvas.h"

#include <QtDebug>

namespace {

// Only where no sound server tells of its devices: a slow look at ALSA's cards.
constexpr int DevicePollMs = 2000;

} // namespace

AudioOut::AudioOut(Canvas* display)
    : deviceLister(QAudio::AudioOutput, DevicePollMs)
    , updating(false)
    , currentName("hopefully not a real audio output name")
    , defaultIndex(-1)
    , display(display)
    , devicesModel(this)
    , output(nullptr)
    , tone(this)
{
    tone.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    chosenName = Preferences::device(preferencesWindow(), QStringLiteral("outputDevice"));
    deviceLister.refresh();
    updateDevices(); // opens the picked device where it can at once, else the default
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

QWidget* AudioOut::preferencesWindow() const
{
    // The display sits in the main window, whose strobe's preferences hold the pick.
    return display ? display->window() : nullptr;
}

void AudioOut::updateDevices()
{
    const QStringList names = deviceLister.names();
    const bool none = names.isEmpty();
    const QStringList shown = none ? QStringList(placeholder()) : deviceLister.descriptions();

    // The tones are meant to sound on the device the user picked.
    const DeviceLister::Choice choice = deviceLister.choose(currentName, chosenName);
    if (!choice.toPicked && names == listedNames && shown == devicesModel.stringList()
        && choice.defaultRow == defaultIndex)
        return;

    listedNames = names;
    devicesModel.setStringList(shown);
    updating = choice.keepsOpen;
    announcing = true;
    emit setOutput(choice.row, choice.defaultRow);
    updating = false;
    // The panel answers setOutput by moving its selection, and calls deviceChanged only
    // when the row changes: the device meant for a row that kept its number (coming from
    // the placeholder, say) is opened here.
    if (!none && currentName != names.at(choice.row))
        deviceChanged(choice.row);
    announcing = false;
    defaultIndex = choice.defaultRow;
}

void AudioOut::deviceChanged(int index)
{
    // The rows are those of the listing the panel shows; the devices may have changed
    // since, and a later listing will say so. The placeholder row is no device.
    DeviceLister::Device device;
    if (updating || !deviceLister.deviceAt(index, device))
        return;
    if (!announcing && device.name != chosenName) {
        chosenName = device.name;
        Preferences::setDevice(preferencesWindow(), QStringLiteral("outputDevice"), chosenName);
    }
    const QAudioDeviceInfo& info = device.info;
    if (info.isNull()) {
        // Just announced by the server, not yet known to Qt: the listing that brings
        // Qt's handle opens it.
        qWarning() << "output: cannot open" << device.name << "yet";
        return;
    }

    // Closing a stream may run the event loop (Qt's PulseAudio backend waits for the
    // server there), and a device listing delivered then calls this again: the stream is
    // taken out of `output` before it is closed, and one opened meanwhile is closed too.
    while (QAudioOutput* closing = output) {
        output = nullptr;
        closing->stop();
        disconnect(closing, nullptr, this, nullptr);
        delete closing;
    }
    currentName = device.name;

    setOutputFormat(formatFor(info, preferredOutputFormat(), "output"));
    // A device may report no rate (-1): the tone zones keep the last usable one rather
    // than gate every band at a rate of nothing.
    if (display && outputFormat.sampleRate() > 0)
        display->playbackRate = outputFormat.sampleRate();

    output = new QAudioOutput(info, outputFormat, this);
    // A third of a second of audio: long enough to ride out a busy GUI thread.
    output->setBufferSize(outputFormat.channelCount() * outputFormat.sampleSize()
                          * outputFormat.sampleRate() / 24);
    output->start(&tone);
    retry.watch(output);
}

void AudioOut::reopen()
{
    const DeviceLister::Choice choice = deviceLister.choose(currentName, chosenName);
    announcing = true;
    deviceChanged(choice.row);
    announcing = false;
}

void AudioOut::suspend()
{
    if (output)
        output->stop();
}

void AudioOut::resume()
{
    if (!output)
        return;
    output->start(&tone);
    retry.watch(output);
}
