// Measures what the tuner played, from a recording of the speaker (16-bit mono WAV):
//   wavprobe tone FILE LO HI      frequency of the strongest sine between LO and HI Hz over
//                                 the whole file, to 0.005 Hz, and the RMS:  "440.000 0.47"
//   wavprobe bursts FILE HZ...    for each frequency, where it sounds: "HZ START_MS LENGTH_MS"
//                                 per burst, one line each, "HZ none" when it never does
#include <QCoreApplication>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tests/e2e/wavanalysis.h"

namespace {

int tone(const QVector<double>& x, int rate, double lo, double hi)
{
    const int n = x.size();
    const double best = strongestFrequency(x, rate, lo, hi);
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
