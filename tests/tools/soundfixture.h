#ifndef SOUNDFIXTURE_H
#define SOUNDFIXTURE_H

#include "tests/support/testtone.h"

#include <sndfile.h>

#include <QFile>
#include <QString>
#include <cmath>
#include <functional>
#include <vector>

// Writes a sound file whose samples come from `signal(frame, channel)` in [-1, 1].
// Returns false when libsndfile refuses the format.
inline bool writeSound(const QString& path, int format, int rate, int channels, double seconds,
                       const std::function<double(long, int)>& signal)
{
    SF_INFO info = {};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!f)
        return false;
    const long frames = long(std::lround(seconds * rate));
    std::vector<double> buffer(size_t(frames) * size_t(channels));
    for (long i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            buffer[size_t(i) * size_t(channels) + size_t(c)] = signal(i, c);
    const sf_count_t written = sf_writef_double(f, buffer.data(), frames);
    sf_close(f);
    return written == frames;
}

// A sine of `hz` at `amplitude` (full scale 1) that starts after `delay` seconds of silence.
inline std::function<double(long, int)> tone(double hz, double amplitude, int rate, double delay = 0.5)
{
    const TestTone t {hz, {1.0}, amplitude, delay};
    return [=](long i, int) { return t.sample(i, rate); };
}

#endif // SOUNDFIXTURE_H
