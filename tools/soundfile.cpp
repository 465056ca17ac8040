#include "tools/soundfile.h"

#include <sndfile.h>

#include <QFile>
#include <algorithm>
#include <cmath>

SoundFile::~SoundFile()
{
    if (file)
        sf_close(file);
}

QString SoundFile::open(const QString& fileName)
{
    if (file) {
        sf_close(file);
        file = nullptr;
    }
    SF_INFO info = {};
    file = sf_open(QFile::encodeName(fileName).constData(), SFM_READ, &info);
    if (!file)
        return QString::fromLocal8Bit(sf_strerror(nullptr));
    // The analysis cuts the stream into 10 ms polls and sizes its blocks from the rate;
    // a rate that gives no whole sample per poll cannot be analysed like a capture.
    if (info.channels < 1 || info.samplerate < 100) {
        sf_close(file);
        file = nullptr;
        return QStringLiteral("unusable sample rate %1 Hz or channel count %2")
            .arg(info.samplerate)
            .arg(info.channels);
    }
    rate = info.samplerate;
    channelCount = info.channels;
    frameTotal = info.frames;
    // Integer files read as doubles are scaled to [-1, 1) by their own full scale.
    sf_command(file, SFC_SET_NORM_DOUBLE, nullptr, SF_TRUE);
    return QString();
}

int SoundFile::read(double* out, int count)
{
    if (!file || count <= 0)
        return 0;
    const size_t needed = size_t(count) * size_t(channelCount);
    if (interleaved.size() < needed)
        interleaved.resize(needed);
    const sf_count_t got = sf_readf_double(file, interleaved.data(), count);
    for (sf_count_t i = 0; i < got; ++i) {
        const double v = interleaved[size_t(i) * size_t(channelCount)];
        // floor keeps the top 16 bits of a wider integer sample, as the capture does;
        // 16-bit files come back exactly. NaN in a float file reads as silence.
        double x = std::floor(v * 32768.0);
        if (!(x == x))
            x = 0.0;
        out[i] = std::min(32767.0, std::max(-32768.0, x));
    }
    return int(got);
}
