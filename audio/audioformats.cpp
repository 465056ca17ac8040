/*
 * Settles which format a device is opened with and records it for the rest of the process. A
 * caller such as AudioIn passes its preference through formatFor(), then hands the result to the
 * setter, which also updates the matching rate in SampleRates.
 */
#include "audio/audioformats.h"

#include "audio/samplerates.h"

#include <QAudioDeviceInfo>
#include <QDebug>

QAudioFormat preferredInputFormat()
{
    QAudioFormat f;
    f.setSampleRate(44100);
    f.setChannelCount(1);
    f.setSampleSize(16);
    f.setSampleType(QAudioFormat::SignedInt);
    f.setCodec("audio/pcm");
    // The byte order stays at QAudioFormat's default, the host's order.
    return f;
}

QAudioFormat preferredOutputFormat()
{
    QAudioFormat f;
    f.setSampleRate(22050);
    f.setChannelCount(1);
    f.setSampleSize(8);
    f.setSampleType(QAudioFormat::UnSignedInt);
    f.setCodec("audio/pcm");
    return f;
}

// Filled directly, not through the setters, so SampleRates is not written here. Static
// initialisers in other source files cannot count on these being ready.
QAudioFormat inputFormat = preferredInputFormat();
QAudioFormat outputFormat = preferredOutputFormat();

// A format a device reports may carry no rate (-1); the analysis keeps the last usable one.
void setInputFormat(const QAudioFormat& format)
{
    inputFormat = format;
    if (format.sampleRate() > 0)
        SampleRates::input = format.sampleRate();
}

void setOutputFormat(const QAudioFormat& format)
{
    outputFormat = format;
    if (format.sampleRate() > 0)
        SampleRates::output = format.sampleRate();
}

QAudioFormat formatFor(const QAudioDeviceInfo& device, const QAudioFormat& preferred,
                       const char* direction)
{
    if (device.isFormatSupported(preferred))
        return preferred;
    qWarning("Default %s format not supported, using nearest:", direction);
    // The result may differ in rate, channels or sample layout, so callers must read it back
    // instead of assuming their preference.
    const QAudioFormat format = device.nearestFormat(preferred);
    qWarning() << format.channelCount() << "channel(s)" << format.sampleRate() << "Hz"
               << format.sampleSize() << "bit";
    return format;
}
