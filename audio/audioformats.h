#ifndef AUDIOFORMATS_H
#define AUDIOFORMATS_H

#include <QAudioFormat>

class QAudioDeviceInfo;

// The capture and playback formats of the open devices, one each for the process.
// Before a device is opened they hold the preferred formats (capture 44100 Hz mono
// 16-bit signed, playback 22050 Hz mono 8-bit unsigned). Write them through the setters
// so that SampleRates stay in step.
extern QAudioFormat inputFormat;
extern QAudioFormat outputFormat;

void setInputFormat(const QAudioFormat& format);
void setOutputFormat(const QAudioFormat& format);

// The formats the devices are asked for first.
QAudioFormat preferredInputFormat();
QAudioFormat preferredOutputFormat();

// The preferred format if the device takes it, else the nearest one it offers, which is
// logged; direction ("input" or "output") names the stream in the log.
QAudioFormat formatFor(const QAudioDeviceInfo& device, const QAudioFormat& preferred,
                       const char* direction);

#endif // AUDIOFORMATS_H
