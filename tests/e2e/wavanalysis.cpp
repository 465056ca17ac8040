/*
 * Decodes a recorded WAV file into samples and measures single frequencies in them. readWav walks
 * the file's chunks, magnitudeAt computes the strength of one frequency in a stretch of samples,
 * and strongestFrequency calls magnitudeAt repeatedly to search a range for the peak. Nothing is
 * kept between calls.
 */
#include "tests/e2e/wavanalysis.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace {

constexpr double pi = 3.14159265358979323846;

// Rises from 0 at both ends to 1 in the middle: n = 5 gives 0, 0.5, 1, 0.5, 0.
double hann(int i, int n)
{
    return 0.5 - 0.5 * std::cos(2.0 * pi * i / (n - 1));
}

} // namespace

QVector<double> readWav(const QString& path, int* rate)
{
    QVector<double> samples;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return samples;
    const QByteArray all = f.readAll();
    if (all.size() < 12 || !all.startsWith("RIFF") || all.mid(8, 4) != "WAVE")
        return samples;
    int pos = 12;
    int channels = 0, bits = 0;
    while (pos + 8 <= all.size()) {
        const QByteArray id = all.mid(pos, 4);
        const quint32 size = qFromLittleEndian<quint32>(all.constData() + pos + 4);
        const int body = pos + 8;
        if (id == "fmt " && body + 16 <= all.size()) {
            channels = qFromLittleEndian<quint16>(all.constData() + body + 2);
            *rate = int(qFromLittleEndian<quint32>(all.constData() + body + 4));
            bits = qFromLittleEndian<quint16>(all.constData() + body + 14);
        } else if (id == "data") {
            // The format chunk has to come before the data: until it is read, channels is 0 and
            // the result stays empty.
            if (channels != 1 || bits != 16)
                return samples;
            // A recorder stopped by a signal may leave the size unwritten (0) or too large:
            // take what is there.
            const qint64 end =
                size == 0 ? all.size() : std::min<qint64>(all.size(), qint64(body) + size);
            for (qint64 i = body; i + 1 < end; i += 2)
                samples.append(qFromLittleEndian<qint16>(all.constData() + i) / 32768.0);
            return samples;
        }
        // Chunks are padded to an even length, so a 5-byte body is followed by the next chunk 6
        // bytes on.
        pos = body + int(size) + int(size & 1);
    }
    return samples;
}

double magnitudeAt(const QVector<double>& x, int from, int n, double hz, int rate, bool window)
{
    const double k = 2.0 * std::cos(2.0 * pi * hz / rate);
    double s1 = 0.0, s2 = 0.0;
    for (int i = 0; i < n; ++i) {
        const double w = window ? hann(i, n) : 1.0;
        const double s0 = w * x[from + i] + k * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // Rounding can leave the power slightly below zero, where sqrt would return NaN.
    return std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - k * s1 * s2));
}

double strongestFrequency(const QVector<double>& x, int rate, double lo, double hi)
{
    // Windowed once here rather than on each of the scan's hundreds of passes.
    const int n = x.size();
    QVector<double> windowed(n);
    for (int i = 0; i < n; ++i)
        windowed[i] = hann(i, n) * x[i];
    // Starting below zero lets the first step win even in silence, which therefore yields lo.
    double best = lo, bestMag = -1.0;
    for (double f = lo; f <= hi; f += 1.0) {
        const double m = magnitudeAt(windowed, 0, n, f, rate, false);
        if (m > bestMag) {
            bestMag = m;
            best = f;
        }
    }
    const double centre = best;
    // With lo = 400 and a sine at 440.3 Hz, the first scan settles on 440 and this one covers
    // 438.5 to 441.5. bestMag carries over, so only a stronger step replaces the coarse result.
    for (double f = centre - 1.5; f <= centre + 1.5; f += 0.005) {
        const double m = magnitudeAt(windowed, 0, n, f, rate, false);
        if (m > bestMag) {
            bestMag = m;
            best = f;
        }
    }
    return best;
}
