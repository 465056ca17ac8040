#include "audio/audioin.h"

#include "app/mywindow.h"
#include "app/preferences.h"
#include "audio/audioformats.h"

#include <QAudioInput>
#include <QCoreApplication>
#include <QIODevice>
#include <QMessageBox>
#include <QThread>
#include <QtDebug>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int BeepDelayMs = 800;
// Only where no sound server tells of its devices: a slow look at ALSA's cards.
constexpr int DevicePollMs = 2000;
// Capture buffer of the stream, as audio time. PulseAudio sizes the source's fragments
// from it and hands data over once per fragment: with 65536 bytes a clocked source
// delivered every 740 ms (44100 Hz mono 16-bit), so dozens of blocks completed in one
// tick and the display jumped about once a second. One poll period of audio gives
// delivery on every tick and a repaint for every block; a stalled event loop still loses
// nothing, the server keeps what was not read yet.
constexpr int StreamBufferMs = 10;
// Bytes taken from the stream per read; whole frames of any layout fit many times.
constexpr int ReadChunkBytes = 65536;
constexpr int MaxChunksPerTick = 64; // 4 MiB, about 47 s of the preferred format

SampleLayout layoutOf(const QAudioFormat& f)
{
    SampleLayout l;
    l.sampleSize = f.sampleSize();
    l.channelCount = f.channelCount();
    l.type = f.sampleType() == QAudioFormat::UnSignedInt ? SampleLayout::Unsigned
        : f.sampleType() == QAudioFormat::Float          ? SampleLayout::Float
                                                         : SampleLayout::Signed;
    l.bigEndian = f.byteOrder() == QAudioFormat::BigEndian;
    return l;
}

} // namespace

AudioIn::AudioIn(MyWindow* window, bool openDevice)
    : strobe(window)
    , pollTimer(this)
    , deviceLister(QAudio::AudioInput, DevicePollMs)
    , devicesModel(this)
    , converter(layoutOf(inputFormat))
    , readBuffer(ReadChunkBytes, '\0')
{
    pipeline.spectrumAnalyser.owner = {&strobe.baseRel, &strobe.span, &strobe.specRef,
                                       &strobe.canvas.specPoints};
    pipeline.setClient(this);
    setFormat(inputFormat);

    if (openDevice) {
        chosenName = Preferences::device(window, QStringLiteral("inputDevice"));
        deviceLister.refresh();
        updateDevices(); // opens the picked device where it can at once, else the default
    }
    defaultIndex = -1; // makes main's second updateDevices() announce the list
    if (openDevice) {
        connect(&deviceLister, SIGNAL(changed()), this, SLOT(updateDevices()));
        deviceLister.start();
    }
    pollTimer.setTimerType(Qt::PreciseTimer);
    beepTimer.setSingleShot(true);
    connect(&beepTimer, SIGNAL(timeout()), &strobe.canvas, SLOT(beep()));
    connect(&pollTimer, SIGNAL(timeout()), this, SLOT(getData()));
    // A stream stopped on an error has deleted the data device it handed out.
    connect(&retry, &StreamRetry::streamLost, this, [this] { source = nullptr; });
    pollTimer.start(AnalysisPipeline::PollMs);
}

AudioIn::~AudioIn()
{
    closeStream();
}

void AudioIn::updateDevices()
{
    // Objects that never opened a device list on the first request.
    if (!deviceLister.hasListing())
        deviceLister.refresh();
    const QStringList names = deviceLister.names();
    if (names.isEmpty()) {
        // The box runs its own event loop: no tick and no second look at the devices.
        deviceLister.stop();
        pollTimer.stop();
        QMessageBox box(QMessageBox::Critical, QStringLiteral("No Audio Input"),
                        QStringLiteral("No Audio Input"), QMessageBox::NoButton, nullptr);
        box.setInformativeText(QStringLiteral(
            "Please connect a source of audio data to your computer, then restart vorabell."));
        box.exec();
        // Once the program runs, ending its event loop lets it save the preferences on
        // the way out; during start-up there is nothing to save yet.
        if (QThread::currentThread()->loopLevel() > 0) {
            QCoreApplication::exit(0);
            return;
        }
        std::exit(0);
    }
    const QStringList shown = deviceLister.descriptions();
    const DeviceLister::Choice choice = deviceLister.choose(currentName, chosenName);
    if (!choice.toPicked && names == listedNames && shown == devicesModel.stringList()
        && choice.defaultRow == defaultIndex)
        return;
    listedNames = names;
    devicesModel.setStringList(shown);
    updating = choice.keepsOpen;
    announcing = true;
    emit setInput(QVariant(choice.row), QVariant(choice.defaultRow));
    updating = false;
    // The panel calls back only when its row changes; when the row number stayed (or there
    // is no panel yet) the device meant for it is opened here.
    if (currentName != names.at(choice.row))
        deviceChanged(choice.row);
    announcing = false;
    defaultIndex = choice.defaultRow;
}

// Qt's PulseAudio input runs the event loop while it closes its stream, and a device
// listing delivered then calls deviceChanged again: the stream is taken out of `input`
// before it is closed, so that such a call never deletes it a second time.
void AudioIn::closeStream()
{
    QAudioInput* closing = input;
    if (!closing)
        return;
    input = nullptr;
    source = nullptr;
    closing->stop();
    disconnect(closing, nullptr, this, nullptr);
    delete closing;
}

void AudioIn::deviceChanged(int index)
{
    // The rows are those of the listing the panel shows; the devices may have changed
    // since, and a later listing will say so.
    DeviceLister::Device device;
    if (updating || !deviceLister.deviceAt(index, device))
        return;
    if (!announcing && device.name != chosenName) {
        chosenName = device.name;
        Preferences::setDevice(strobe.window, QStringLiteral("inputDevice"), chosenName);
    }
    const QAudioDeviceInfo& info = device.info;
    if (info.isNull()) {
        // Just announced by the server, not yet known to Qt: the listing that brings
        // Qt's handle opens it.
        qWarning() << "input: cannot open" << device.name << "yet";
        return;
    }
    // A listing delivered while the old stream closed may have opened another: the
    // device asked for here is the newer choice.
    while (input)
        closeStream();
    currentName = device.name;

    setFormat(formatFor(info, preferredInputFormat(), "input"));

    input = new QAudioInput(info, inputFormat, this);
    const int frame = std::max(1, converter.frameBytes());
    input->setBufferSize(frame * std::max(1, inputFormat.sampleRate() * StreamBufferMs / 1000));
    connect(input, SIGNAL(stateChanged(QAudio::State)), this, SLOT(resuscitate(QAudio::State)));
    source = input->start();
    retry.watch(input);
}

void AudioIn::setFormat(const QAudioFormat& format)
{
    setInputFormat(format);
    // A device may report no rate (-1); the analysis then keeps the last usable one
    // rather than tune every band and detection to a rate of nothing.
    if (format.sampleRate() > 0) {
        pipeline.setup(format.sampleRate());
        strobe.canvas.captureRate = format.sampleRate();
        follower.reset(pipeline.confirms());
    }
    strobe.minRel = pipeline.minRel();
    converter = SampleConverter(layoutOf(format));
    const int frame = converter.frameBytes();
    const int chunk = frame > 0 ? std::max(frame, (ReadChunkBytes / frame) * frame) : ReadChunkBytes;
    if (readBuffer.size() < chunk + frame)
        readBuffer.resize(chunk + frame);
    // The bands' relative frequencies depend on the sample rate and their usability on
    // the block size: tune them again for the new device.
    if (!strobe.bands.isEmpty())
        strobe.retune();
}

void AudioIn::getData()
{
    if (!source || !source->isOpen() || !source->isReadable())
        return;
    const int frame = converter.frameBytes();
    // Read in whole frames where the layout allows it; a split frame is carried over to
    // the next chunk of the same call, and dropped at its end.
    const int chunk = frame > 0 ? std::max(frame, (ReadChunkBytes / frame) * frame) : ReadChunkBytes;
    char* buf = readBuffer.data();
    qint64 carried = 0;
    qint64 total = 0;
    double peak = 0.0;
    // A device that never runs dry must not hold the GUI thread: after MaxChunksPerTick
    // the rest waits for the next tick.
    for (int reads = 0; reads < MaxChunksPerTick; ++reads) {
        const qint64 got = source->read(buf + carried, chunk);
        if (got <= 0)
            break;
        total += got;
        if (strobe.canvas.paused)
            continue;
        const qint64 have = carried + got;
        const qint64 used = frame > 0 ? (have / frame) * frame : 0;
        if (used > 0)
            peak = std::max(peak, processFrames(buf, used));
        carried = frame > 0 ? have - used : 0;
        if (carried > 0 && used > 0)
            std::memmove(buf, buf + used, size_t(carried));
    }
    if (total == 0 || strobe.canvas.paused)
        return;
    updateMeter(peak);
}

double AudioIn::processFrames(const char* data, qint64 size)
{
    const int frame = converter.frameBytes();
    const qint64 frames = converter.frameCount(size);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(data);
    double peak = 0.0;
    syncControls();
    for (qint64 i = 0; i < frames; ++i, p += frame) {
        const double x = converter.sample(p);
        pipeline.push(x);
        peak = std::max(peak, x);
    }
    return peak;
}

// The switches change only between ticks (the panel runs on this thread) or from the
// pipeline's own reports (an onset's note moves the dials), which sync them again.
void AudioIn::syncControls()
{
    AnalysisPipeline::Controls& c = pipeline.controls;
    c.bands = &strobe.bands;
    c.sense = strobe.sense;
    c.listen = strobe.canvas.listen;
    c.detectPitch = strobe.autoMode != AutoMode::Pending;
    c.specMode = strobe.specMode;
    c.eightBit = converter.eightBit();
    const SpecMode mode = strobe.specMode;
    strobe.canvas.spectrumShown =
        mode == SpecMode::Continuous || mode == SpecMode::Held || mode == SpecMode::Capturing;
}

void AudioIn::blockDone()
{
    ++strobe.canvas.frameCount;
    strobe.canvas.update();
}

// At an onset: the band evaluation restarts its 200 ms cycle from here.
void AudioIn::judgementDue()
{
    strobe.bandTimer.start(AnalysisPipeline::JudgementPeriodMs);
    strobe.updateBands();
}

// The onset's pick is heard in the middle of the attack; the dial waits for the note's
// confirmation (NoteFollower), unless there is none to wait for.
void AudioIn::onset(double pitchHz, bool measurable)
{
    if (follower.onset(pipeline.newNote, measurable, seconds()))
        strobe.scale.setNearest(pitchHz, false);
    if (strobe.canvas.beepMode)
        beepTimer.start(BeepDelayMs);
    syncControls();
}

// The note named once its attack is over. Continuous detection follows it when it is
// another note than the one selected; off shows it on the panel and moves nothing.
// Single-shot detection spends itself on it (the panel switches it off then); an organ's
// ranks coming in one after another raise the sound block after block, and each rise
// starts the measurement anew, so a correction that follows within the time a note can
// take to be confirmed still belongs to that one detection and moves the dials directly.
void AudioIn::noteConfirmed(double pitchHz)
{
    const QPair<int, int> near = strobe.scale.getNearest(pitchHz);
    const bool moves = follower.confirmed(noteKey(near.first, near.second),
                                          noteKey(strobe.scale.note, strobe.scale.octave));
    const bool shotSpent = singleShotNote && strobe.autoMode == AutoMode::Off
        && seconds() - shotAt <= PitchConfirmer::GiveUpSeconds;
    if (strobe.autoMode == AutoMode::Once) {
        singleShotNote = true;
        shotAt = follower.noteStartedAt();
    } else if (!moves && (strobe.autoMode == AutoMode::Continuous || shotSpent)) {
        return;
    }
    strobe.scale.setNearest(pitchHz, shotSpent);
    syncControls();
}

double AudioIn::seconds() const
{
    return pipeline.rate() > 0 ? double(pipeline.samplesSeen()) / pipeline.rate() : 0.0;
}

// One number per note of the scale in every octave, as the follower compares them.
int AudioIn::noteKey(int note, int octave)
{
    return 1000 * octave + note;
}

void AudioIn::countdownEnded()
{
    strobe.specMode = SpecMode::Capturing;
    syncControls();
}

void AudioIn::spectrumCaptured()
{
    emit specTaken();
}

// A note still sounding keeps the beep arpeggio from starting.
void AudioIn::holding()
{
    if (beepTimer.isActive())
        beepTimer.start(BeepDelayMs);
}

void AudioIn::updateMeter(double peak)
{
    const double p = peak / (converter.eightBit() ? 123.0 : 31500.0);
    // An overload holds the meter at 5 so that it shows for about 15 reads.
    meter = 0.9 * meter < p ? (p > 1.0 ? 5.0 : p) : 0.9 * meter;
    const quint8 state = meter < 0.02 ? 0 : meter > 1.0 ? 2 : 1;
    if (state != meterState) {
        meterState = state;
        emit setLevel(QVariant(int(state)));
    }
}

void AudioIn::suspend()
{
    if (!input)
        return;
    // Stopping deletes the stream's data device (Qt's PulseAudio and ALSA inputs in push
    // mode); the next tick must not read from it.
    source = nullptr;
    input->stop();
}

void AudioIn::resume()
{
    if (!input)
        return;
    source = input->start();
    retry.watch(input);
}

void AudioIn::resuscitate(QAudio::State) { }

void AudioIn::reopen()
{
    const DeviceLister::Choice choice = deviceLister.choose(currentName, chosenName);
    announcing = true;
    deviceChanged(choice.row);
    announcing = false;
}
