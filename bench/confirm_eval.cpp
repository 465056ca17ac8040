// confirm_eval: how often the pitch taken at the onset and the confirmed pitch name the
// wrong note, per register, over recorded notes of known pitch, and how long the
// confirmation takes. It runs the analysis pipeline of the app and the command line:
// onset test, pitch at the onset, and the note named again after the attack.
//
//   confirm_eval LIST        LIST: one note per line, "file,true_hz[,label[,group]]";
//                            a second table counts per group (an instrument, say)
//   confirm_eval --synthetic built-in harmonic tones (weak or missing fundamental, strong
//                            upper harmonics, stretched partials, a glide), noise, silence
//   --set NAME=VALUE         a threshold of PitchConfirmerParameters other than the tuned
//                            one (fitted ones only: see fittedParameter), to fit on one
//                            soundfont and validate on the others
//   --gross                  print one line, the gross error rate (confirmed note missing or
//                            wrong) per register and in all, for a fitting script
//
// Only the first onset of each file counts. A reading is wrong when it lies 50 cents or
// more from the true pitch or is missing; "final" is the confirmed pitch when there is
// one, else the onset pick, which is what the note dial ends up showing.

#include "audio/analysispipeline.h"
#include "tools/soundfile.h"

#include <QFile>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <vector>

namespace {

struct Case
{
    QString name;
    QString group;      // instrument or kind, for the second table
    double truth = 0.0; // Hz; 0 for cases that must give no confirmation
    int rate = 44100;
    std::vector<double> samples;
};

struct Outcome
{
    bool onset = false;
    double pick = 0.0;      // Hz, 0 when out of range
    double confirmed = 0.0; // Hz, 0 when none
    double latency = 0.0;   // s from the onset to the confirmation
};

// Records the first onset's pick and the confirmation that follows it.
struct Listener : AnalysisPipeline::Client
{
    const AnalysisPipeline* pipeline = nullptr;
    Outcome out;
    int64_t onsetSample = -1;

    void onset(double pitchHz, bool measurable) override
    {
        // A loud note passes the onset test on block after block; the first pick is the
        // one the note is named by at its start.
        if (out.onset)
            return;
        out.onset = true;
        out.pick = measurable ? pitchHz : 0.0;
        onsetSample = pipeline->samplesSeen();
    }
    void noteConfirmed(double pitchHz) override
    {
        if (out.confirmed > 0.0)
            return;
        out.confirmed = pitchHz;
        out.latency = double(pipeline->samplesSeen() - onsetSample) / pipeline->rate();
    }
};

// The thresholds marked fitted, by name: what a fitting script may change.
bool setFitted(PitchConfirmerParameters& p, const QString& name, double value)
{
    struct Field
    {
        const char* name;
        double PitchConfirmerParameters::*member;
    };
    static const Field fields[] = {
        {"giveUpSeconds", &PitchConfirmerParameters::giveUpSeconds},
        {"aliveShare", &PitchConfirmerParameters::aliveShare},
        {"minClarity", &PitchConfirmerParameters::minClarity},
        {"oddShare", &PitchConfirmerParameters::oddShare},
        {"audibleShare", &PitchConfirmerParameters::audibleShare},
        {"longerGain", &PitchConfirmerParameters::longerGain},
        {"settlingDrop", &PitchConfirmerParameters::settlingDrop},
        {"humShare", &PitchConfirmerParameters::humShare},
        {"humAloneShare", &PitchConfirmerParameters::humAloneShare},
    };
    for (const Field& f : fields) {
        if (name == QLatin1String(f.name)) {
            p.*f.member = value;
            return true;
        }
    }
    if (name == QLatin1String("maxOddPresent")) {
        p.maxOddPresent = int(value);
        return true;
    }
    return false;
}

PitchConfirmerParameters parameters = PitchConfirmer::Tuned;

// The note through the pipeline the app and the command line run.
Outcome run(const Case& c)
{
    AnalysisPipeline pipeline;
    pipeline.confirmer.setParameters(parameters);
    pipeline.setup(c.rate);
    Listener listener;
    listener.pipeline = &pipeline;
    pipeline.setClient(&listener);
    for (double x : c.samples)
        pipeline.push(x);
    return listener.out;
}

bool wrong(double hz, double truth)
{
    return !(hz > 0.0) || std::abs(1200.0 * std::log2(hz / truth)) >= 50.0;
}

QString registerOf(double truth)
{
    if (truth <= 0.0)
        return QStringLiteral("no pitch");
    if (truth < 80.0)
        return QStringLiteral("< 80 Hz");
    if (truth <= 1000.0)
        return QStringLiteral("80-1000 Hz");
    return QStringLiteral("> 1000 Hz");
}

// A harmonic tone: amplitude of harmonic h is amps[h-1], partial frequencies stretched
// by sqrt(1 + b h^2), an exponential decay, and a start after `lead` seconds of quiet.
std::vector<double> tone(int rate, double f0, const std::vector<double>& amps, double b, double seconds,
                         double glideCents = 0.0, double lead = 0.3)
{
    std::vector<double> x(size_t((seconds + lead) * rate), 0.0);
    std::mt19937 rng(7);
    std::normal_distribution<double> noise(0.0, 3.0);
    std::vector<double> phase(amps.size(), 0.0);
    for (size_t s = 0; s < x.size(); ++s) {
        const double t = double(s) / rate - lead;
        double v = noise(rng);
        if (t >= 0.0) {
            // A glide from glideCents off, settling within 60 ms.
            const double bend = std::pow(2.0, glideCents * std::exp(-t / 0.03) / 1200.0);
            const double env = std::min(1.0, t / 0.005) * std::exp(-t / 1.5);
            for (size_t h = 0; h < amps.size(); ++h) {
                const double k = double(h + 1);
                const double fh = f0 * bend * k * std::sqrt(1.0 + b * k * k);
                if (fh >= rate / 2.0)
                    continue;
                phase[h] += 2.0 * M_PI * fh / rate;
                v += 12000.0 * env * amps[h] * std::sin(phase[h]);
            }
        }
        x[s] = std::clamp(v, -32768.0, 32767.0);
    }
    return x;
}

std::vector<Case> synthetic()
{
    std::vector<Case> cases;
    const double notes[] = {27.5,  41.2,  55.0,  73.4,   98.0,   146.8,  220.0, 329.6,
                            440.0, 659.3, 987.8, 1318.5, 2093.0, 2793.8, 4186.0};
    struct Shape
    {
        const char* name;
        std::vector<double> amps;
        double b;
        double glide;
    };
    const Shape shapes[] = {
        {"plain", {1.0, 0.5, 0.33, 0.25, 0.2, 0.16}, 0.0, 0.0},
        {"weak fundamental", {0.05, 1.0, 0.6, 0.5, 0.4, 0.3, 0.2, 0.2}, 0.0, 0.0},
        {"missing fundamental", {0.0, 1.0, 0.7, 0.6, 0.5, 0.3, 0.3, 0.2}, 0.0, 0.0},
        {"strong third", {0.3, 0.2, 1.0, 0.1, 0.2, 0.1}, 0.0, 0.0},
        {"stretched", {0.2, 1.0, 0.7, 0.6, 0.5, 0.4, 0.3, 0.3, 0.2, 0.2}, 0.0004, 0.0},
        {"glide", {1.0, 0.6, 0.3, 0.2}, 0.0, -180.0},
    };
    for (int rate : {44100, 48000}) {
        for (double f : notes) {
            for (const Shape& shape : shapes) {
                Case c;
                c.name = QStringLiteral("%1 %2 Hz %3").arg(shape.name).arg(f).arg(rate);
                c.truth = f;
                c.rate = rate;
                c.samples = tone(rate, f, shape.amps, shape.b, 1.5, shape.glide);
                cases.push_back(std::move(c));
            }
        }
        Case noise;
        noise.name = QStringLiteral("white noise burst %1").arg(rate);
        noise.rate = rate;
        noise.samples.assign(size_t(2 * rate), 0.0);
        std::mt19937 rng(3);
        std::normal_distribution<double> g(0.0, 6000.0);
        for (size_t s = size_t(0.3 * rate); s < noise.samples.size(); ++s)
            noise.samples[s] = std::clamp(g(rng), -32768.0, 32767.0);
        cases.push_back(noise);
        Case silence;
        silence.name = QStringLiteral("silence %1").arg(rate);
        silence.rate = rate;
        silence.samples.assign(size_t(2 * rate), 0.0);
        cases.push_back(silence);
    }
    return cases;
}

bool readList(const QString& path, std::vector<Case>& cases)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(path));
        return false;
    }
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList parts = line.split(QLatin1Char(','));
        if (parts.size() < 2)
            continue;
        SoundFile sound;
        const QString error = sound.open(parts[0]);
        if (!error.isEmpty()) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(parts[0]), qPrintable(error));
            continue;
        }
        Case c;
        c.name = parts.size() > 2 ? parts[2] : parts[0];
        c.group = parts.size() > 3 ? parts[3] : QString();
        c.truth = parts[1].toDouble();
        c.rate = sound.sampleRate();
        c.samples.resize(size_t(sound.frames()));
        size_t got = 0;
        for (int r; (r = sound.read(c.samples.data() + got, 65536)) > 0;)
            got += size_t(r);
        c.samples.resize(got);
        cases.push_back(std::move(c));
    }
    return true;
}

struct Tally
{
    int count = 0;
    int onsetWrong = 0;
    int confirmedWrong = 0; // confirmed, but the wrong note
    int unconfirmed = 0;
    int finalWrong = 0;
    std::vector<double> latencies;
};

void printTable(const char* title, std::map<QString, Tally>& tallies)
{
    std::printf("\n%-20s %6s %10s %14s %12s %10s %12s %12s\n", title, "notes", "onset bad",
                "confirmed bad", "unconfirmed", "final bad", "latency med", "latency max");
    for (auto& [name, t] : tallies) {
        std::sort(t.latencies.begin(), t.latencies.end());
        const double med = t.latencies.empty() ? 0.0 : t.latencies[t.latencies.size() / 2];
        const double max = t.latencies.empty() ? 0.0 : t.latencies.back();
        auto pct = [&](int k) { return t.count ? 100.0 * k / t.count : 0.0; };
        std::printf("%-20s %6d %9.1f%% %13.1f%% %11.1f%% %9.1f%% %10.0fms %10.0fms\n", qPrintable(name),
                    t.count, pct(t.onsetWrong), pct(t.confirmedWrong), pct(t.unconfirmed),
                    pct(t.finalWrong), 1000.0 * med, 1000.0 * max);
    }
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<Case> cases;
    bool verbose = false;
    bool gross = false;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QLatin1String("--synthetic")) {
            cases = synthetic();
        } else if (arg == QLatin1String("-v")) {
            verbose = true;
        } else if (arg == QLatin1String("--gross")) {
            gross = true;
        } else if (arg == QLatin1String("--set") && i + 1 < argc) {
            const QStringList nameValue = QString::fromLocal8Bit(argv[++i]).split(QLatin1Char('='));
            bool number = false;
            const double value = nameValue.value(1).toDouble(&number);
            if (nameValue.size() != 2 || !number || !setFitted(parameters, nameValue[0], value)) {
                std::fprintf(stderr, "--set: not a fitted threshold with a number: %s\n", argv[i]);
                return 2;
            }
        } else if (!readList(arg, cases)) {
            return 1;
        }
    }
    if (cases.empty()) {
        std::fprintf(stderr,
                     "usage: confirm_eval [-v] [--gross] [--set NAME=VALUE]... LIST | --synthetic\n");
        return 2;
    }

    std::map<QString, Tally> tallies;
    std::map<QString, Tally> groups;
    for (const Case& c : cases) {
        const Outcome o = run(c);
        Tally& t = tallies[registerOf(c.truth)];
        ++t.count;
        if (!c.group.isEmpty() && c.truth > 0.0) {
            Tally& g = groups[c.group];
            ++g.count;
            g.onsetWrong += wrong(o.pick, c.truth);
            g.confirmedWrong += o.confirmed > 0.0 && wrong(o.confirmed, c.truth);
            g.unconfirmed += o.confirmed == 0.0;
            g.finalWrong += wrong(o.confirmed > 0.0 ? o.confirmed : o.pick, c.truth);
            if (o.confirmed > 0.0)
                g.latencies.push_back(o.latency);
        }
        if (c.truth <= 0.0) {
            // Noise and silence: any confirmation is a fault.
            t.confirmedWrong += o.confirmed > 0.0;
            t.finalWrong += o.confirmed > 0.0;
            if (!gross && (verbose || o.confirmed > 0.0))
                std::printf("%-40s onset %d confirmed %.1f\n", qPrintable(c.name), o.onset, o.confirmed);
            continue;
        }
        const bool pickWrong = wrong(o.pick, c.truth);
        const bool confWrong = o.confirmed > 0.0 && wrong(o.confirmed, c.truth);
        const double finalHz = o.confirmed > 0.0 ? o.confirmed : o.pick;
        t.onsetWrong += pickWrong;
        t.confirmedWrong += confWrong;
        t.unconfirmed += o.confirmed == 0.0;
        t.finalWrong += wrong(finalHz, c.truth);
        if (o.confirmed > 0.0)
            t.latencies.push_back(o.latency);
        if (!gross && (verbose || confWrong || o.confirmed == 0.0 || wrong(finalHz, c.truth)))
            std::printf(
                "%-40s truth %8.2f onset %8.2f (%+6.0fc) confirmed %8.2f (%+6.0fc) after %.3f s\n",
                qPrintable(c.name), c.truth, o.pick,
                o.pick > 0.0 ? 1200.0 * std::log2(o.pick / c.truth) : 0.0, o.confirmed,
                o.confirmed > 0.0 ? 1200.0 * std::log2(o.confirmed / c.truth) : 0.0, o.latency);
    }

    if (gross) {
        // Missing or wrong confirmed notes, per register and over all notes.
        int all = 0, bad = 0;
        for (const auto& [name, t] : tallies) {
            std::printf("%s %.1f %% | ", qPrintable(name),
                        t.count ? 100.0 * (t.confirmedWrong + t.unconfirmed) / t.count : 0.0);
            all += t.count;
            bad += t.confirmedWrong + t.unconfirmed;
        }
        std::printf("all %.2f %%\n", all ? 100.0 * bad / all : 0.0);
        return 0;
    }
    printTable("register", tallies);
    if (!groups.empty())
        printTable("group", groups);
    return 0;
}
