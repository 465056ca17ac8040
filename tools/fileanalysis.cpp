#include "tools/fileanalysis.h"

#include "audio/samplerates.h"
#include "strobe/band.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr int judgementMs = 200;    // the band timer's period
constexpr int pollMs = 10;          // the poll timer's period

} // namespace

bool BandSpec::parse(const QString& token, BandSpec& out)
{
    static const QRegularExpression cents(QStringLiteral("^([+-]?\\d{1,5})c$"));
    static const QRegularExpression ratio(QStringLiteral("^(\\d{1,9})(?:/(\\d{1,9}))?$"));
    const QString t = token.trimmed();
    QRegularExpressionMatch m = cents.match(t);
    if (m.hasMatch()) {
        out.num = m.captured(1).toInt();
        out.den = 0;
        out.text = QString::number(out.num) + QLatin1Char('c');
        return true;
    }
    m = ratio.match(t);
    if (!m.hasMatch())
        return false;
    const int num = m.captured(1).toInt();
    const int den = m.captured(2).isEmpty() ? 1 : m.captured(2).toInt();
    if (num < 1 || den < 1)
        return false;
    out.num = num;
    out.den = den;
    out.text = QStringLiteral("%1/%2").arg(num).arg(den);
    return true;
}

FileAnalysis::FileAnalysis(const Tuning& tuning, const Options& options, int sampleRate)
    : tuning(tuning)
    , options(options)
    , rate(sampleRate)
    , judgedCents(size_t(options.bands.size()))
{
    // The tone coefficients of a band follow the output rate; with no output here, the
    // same rate as the input keeps every band below its Nyquist limit and quiet.
    SampleRates::input = rate;
    SampleRates::output = rate;

    // The block size the audio input chooses: about 60 blocks a second, a power of two.
    int n = 2;
    while (n < rate / 60)
        n *= 2;
    analyser.setup(n);
    minRel = 0.25 / n;

    for (const BandSpec& spec : options.bands) {
        Band* band = new Band;
        band->num = spec.num;
        band->den = spec.den;
        bands.append(band);
    }
    if (options.note >= 0) {
        note = options.note;
        octave = options.octave;
    } else {
        note = tuning.refNote;
        octave = tuning.refOctave;
    }
    retune(tuning.frequency(note, octave));
}

FileAnalysis::~FileAnalysis()
{
    qDeleteAll(bands);
}

void FileAnalysis::poll(const double* x, int count)
{
    for (int i = 0; i < count; ++i)
        push(x[i]);
    clockMs += pollMs;
    while (clockMs >= nextJudgementMs) {
        updateBands();
        nextJudgementMs += judgementMs;
    }
}

// One sample through the strobe analyser and, when it completes a block, the band
// update, normalisation and onset test of the capture pipeline.
void FileAnalysis::push(double x)
{
    ++samples;
    if (!analyser.push(x))
        return;
    for (Band* band : bands)
        analyser.updateBand(*band, options.sense);
    if (!bands.isEmpty()) {
        // Quiet input is not stretched to full scale: the search starts at the 16-bit
        // floor the app uses for its 16-bit capture.
        double largest = 1280.0;
        for (const Band* band : bands)
            largest = std::max(largest, band->amplitude);
        for (Band* band : bands)
            band->amplitude /= 2.0 * largest;
    }

    const int level = analyser.level;
    const int64_t threshold = 5 * int64_t(floorLevel) + 3000000;
    if (6 * int64_t(prevLevel) > threshold && 6 * int64_t(level) > threshold)
        onset(level);
    prevLevel = level;
    if (level < floorLevel)
        floorLevel = level;
    else
        floorLevel = int((42 * int64_t(floorLevel) + level) / 43);
}

void FileAnalysis::onset(int level)
{
    const double t = double(samples) / rate;
    // The band timer restarts at the onset and judges at once.
    nextJudgementMs = clockMs + judgementMs;
    updateBands();

    AnalysisRecord record;
    record.type = AnalysisRecord::Onset;
    record.t = t;
    const double f = analyser.detectPitch();
    record.pitchHz = f;
    const int n = analyser.n;
    record.pitchUsed = 4.0 * f / rate <= 1.0 && 4.0 * f * n / rate >= 1.0;
    if (record.pitchUsed) {
        const Tuning::Nearest near = tuning.nearest(f);
        record.note = near.note;
        record.octave = near.octave;
        record.cents = near.cents;
        // Following the pitch: the note dial moves to the nearest note, which retunes
        // the bands to it.
        if (options.note < 0 && near.note >= 0) {
            note = near.note;
            octave = near.octave;
            retune(tuning.frequency(note, octave));
        }
    }
    floorLevel = std::max(prevLevel, level);
    if (report)
        report(record);
}

// Tunes every band to its ratio of the target, as the strobe controller does with the
// note map off.
void FileAnalysis::retune(double hz)
{
    frequency = hz;
    double baseRel = 0.0;
    for (int i = 0; i < bands.size(); ++i) {
        Band* band = bands[i];
        const double f = hz / rate * Band::ratioOf(band->num, band->den);
        if (i == 0)
            baseRel = f;
        band->setFreq(f, f / baseRel);
        if (minRel > f)
            band->state = 0;
    }
}

// The band judgement of the strobe controller.
void FileAnalysis::updateBands()
{
    AnalysisRecord record;
    record.type = AnalysisRecord::Bands;
    record.t = double(samples) / rate;
    record.note = note;
    record.octave = octave;
    record.targetHz = frequency;

    for (int i = 0; i < bands.size(); ++i) {
        Band* band = bands[i];
        const double prev = band->centsDev;
        if (band->state != 1 && band->ratioCount > 0) {
            const double m = band->ratioSum / band->ratioCount;
            band->offsetRel = (m - 1.0) * band->rel;
            band->centsDev = std::log(m) * 1731.2340490667561;
            band->ratioSum = 0.0;
            band->ratioCount = 0;
        } else if (band->state == 1) {
            band->ratioSum = 0.0;
            band->ratioCount = 0;
        }
        if (band->state != 0) {
            const double x = band->centsDev;
            const double a = band->amplitude;
            if (a < 0.05)
                band->state = 1;
            else if (band->state == 1)
                band->state = a > 0.075 ? 3 : 1;
            else if (options.slack > 25)
                band->state = 5;
            else if (std::fabs(x - prev) > 100.0 * a)
                band->state = 1;
            else if (x >= options.slack)
                band->state = 6;
            else if (x <= -options.slack)
                band->state = 4;
            else
                band->state = 5;
        }
        if (band->state >= 4 && band->state <= 6)
            judgedCents[size_t(i)].push_back(band->centsDev);

        AnalysisRecord::BandResult result;
        result.ratio = options.bands[i].text;
        result.refHz = band->rel * rate;
        result.cents = band->centsDev;
        result.amplitude = band->amplitude;
        result.state = band->state;
        record.bands.append(result);
    }
    if (report)
        report(record);
}

double FileAnalysis::medianCents(int band) const
{
    if (band < 0 || size_t(band) >= judgedCents.size() || judgedCents[size_t(band)].empty())
        return std::numeric_limits<double>::quiet_NaN();
    std::vector<double> v = judgedCents[size_t(band)];
    std::sort(v.begin(), v.end());
    const size_t k = v.size() / 2;
    return v.size() % 2 ? v[k] : 0.5 * (v[k - 1] + v[k]);
}

int FileAnalysis::judged(int band) const
{
    if (band < 0 || size_t(band) >= judgedCents.size())
        return 0;
    return int(judgedCents[size_t(band)].size());
}
