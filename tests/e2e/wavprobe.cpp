// Measures what the tuner played, from a recording of the speaker (16-bit mono WAV):
//   wavprobe tone FILE LO HI      frequency of the strongest sine between LO and HI Hz over
//                                 the whole file, to 0.005 Hz, and the RMS:  "440.000 0.47"
//   wavprobe bursts FILE HZ...    for each frequency, where it sounds: "HZ START_MS LENGTH_MS"
//                                 per burst, one line each, "HZ none" when it never does
#include <QCoreApplication>
#include <QFile>
#include <QVector>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr double pi = 3.14159265358979323846;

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
            if (channels != 1 || bits != 16)
                return samples;
            // A recorder stopped by a signal may leave the size unwritten: take what is there.
            const qint64 end = std::min<qint64>(all.size(), qint64(body) + size);
            for (qint64 i = body; i + 1 < end; i += 2)
                samples.append(qFromLittleEndian<qint16>(all.constData() + i) / 32768.0);
            return samples;
        }
        pos = body + int(size) + int(size & 1);
    }
    return samples;
}

// Magnitude of x[from, from + n) at hz (Goertzel), optionally Hann-windowed.
double magnitudeAt(const QVector<double>& x, int from, int n, double hz, int rate, bool hann)
{
    const double k = 2.0 * std::cos(2.0 * pi * hz / rate);
    double s1 = 0.0, s2 = 0.0;
    for (int i = 0; i < n; ++i) {
        const double w = hann ? 0.5 - 0.5 * std::cos(2.0 * pi * i / (n - 1)) : 1.0;
        const double s0 = w * x[from + i] + k * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - k * s1 * s2));
}

int tone(const QVector<double>& x, int rate, double lo, double hi)
{
    const int n = x.size();
    double best = lo, bestMag = -1.0;
    for (double f = lo; f <= hi; f += 1.0) {
        const double m = magnitudeAt(x, 0, n, f, rate, true);
        if (m > bestMag) {
            bestMag = m;
            best = f;
        }
    }
    const double centre = best;
    for (double f = centre - 1.5; f <= centre + 1.5; f += 0.005) {
        const double m = magnitudeAt(x, 0, n, f, rate, true);
        if (m > bestMag) {
            bestMag = m;
            best = f;
        }
    }
    double power = 0.0;
    for (double v : x)
        power += v * v;
    std::printf("%.3f %.4f\n", best, std::sqrt(power / std::max(1, n)));
    return 0;
}

// A frequency sounds where its amplitude in a 40 ms Hann window exceeds 0.1 of full scale
// (a beep at full gain reaches 2/3, an absent band stays at the 8-bit noise floor). The
// window tells apart tones 50 Hz away or more (its side lobes are 31 dB down). Windows hop
// by 2 ms, so starts and lengths are good to a few milliseconds; the half-sine fades
// (12.6 ms in, 25 ms out) move the two ends by similar amounts.
int bursts(const QVector<double>& x, int rate, const QVector<double>& freqs)
{
    const int n = rate / 25;
    const int hop = rate / 500;
    for (double hz : freqs) {
        bool on = false;
        int start = 0;
        bool any = false;
        for (int from = 0; from + n <= x.size(); from += hop) {
            // A full-scale sine gives n / 4 through a Hann window.
            const double amplitude = magnitudeAt(x, from, n, hz, rate, true) / (n / 4.0);
            const bool now = amplitude > 0.1;
            const int centreMs = int((from + n / 2) * 1000.0 / rate);
            if (now && !on)
                start = centreMs;
            if (!now && on) {
                std::printf("%g %d %d\n", hz, start, centreMs - start);
                any = true;
            }
            on = now;
        }
        if (on) {
            std::printf("%g %d open\n", hz, start);
            any = true;
        }
        if (!any)
            std::printf("%g none\n", hz);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: wavprobe tone FILE LO HI | wavprobe bursts FILE HZ...\n");
        return 2;
    }
    int rate = 0;
    const QVector<double> x = readWav(args.at(2), &rate);
    if (x.isEmpty() || rate <= 0) {
        std::fprintf(stderr, "wavprobe: no 16-bit mono audio in %s\n", qPrintable(args.at(2)));
        return 1;
    }
    if (args.at(1) == "tone" && args.size() >= 5)
        return tone(x, rate, args.at(3).toDouble(), args.at(4).toDouble());
    if (args.at(1) == "bursts") {
        QVector<double> freqs;
        for (int i = 3; i < args.size(); ++i)
            freqs.append(args.at(i).toDouble());
        return bursts(x, rate, freqs);
    }
    std::fprintf(stderr, "wavprobe: unknown command %s\n", qPrintable(args.at(1)));
    return 2;
}
