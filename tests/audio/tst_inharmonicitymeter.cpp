#include "audio/inharmonicitymeter.h"
#include "tests/support/allocationcounter.h"
#include "tests/support/stiffstringtone.h"

#include <QtTest>
#include <cmath>
#include <random>

class tst_InharmonicityMeter : public QObject
{
    Q_OBJECT
private slots:
    void series_data();
    void series();
    void noMeasurement_data();
    void noMeasurement();
    void liveWindowAllocatesNothing();
    void stiffStringArithmetic();
};

void tst_InharmonicityMeter::series_data()
{
    QTest::addColumn<double>("f1");
    QTest::addColumn<double>("B");
    QTest::addColumn<double>("snrDb");
    // A grand's B from the wound bass (around 1e-4 .. 3e-4) through A4 (about 7e-4) to the top
    // octave (a few 1e-3), clean and at 20 dB SNR.
    struct Row
    {
        const char* name;
        double f1;
        double B;
    };
    const Row rows[] = {
        {"A0", 27.5, 2.5e-4},   {"C1", 32.703, 1.5e-4}, {"A1", 55.0, 1.0e-4},  {"A2", 110.0, 1.2e-4},
        {"A3", 220.0, 3.5e-4},  {"A4", 440.0, 7e-4},    {"A5", 880.0, 1.4e-3}, {"C6", 1046.5, 1.8e-3},
        {"A6", 1760.0, 3.2e-3}, {"C7", 2093.0, 4.5e-3},
    };
    for (const Row& r : rows) {
        QTest::addRow("%s clean", r.name) << r.f1 << r.B << 1000.0;
        QTest::addRow("%s at 20 dB SNR", r.name) << r.f1 << r.B << 20.0;
    }
}

// B within 5 % and f1 within 0.1 cent: what a stretch curve needs (a 5 % error in B moves the
// 4:2 octave of A4 by 0.3 cent), over a piano's range.
void tst_InharmonicityMeter::series()
{
    QFETCH(double, f1);
    QFETCH(double, B);
    QFETCH(double, snrDb);
    const int rate = 44100;
    StiffStringTone tone;
    tone.f1 = f1;
    tone.B = B;
    tone.snrDb = snrDb;
    const std::vector<double> x = tone.render(rate);

    InharmonicityMeter meter;
    QVERIFY(meter.setup(rate));
    StiffStringFit fit;
    // The hint is the note's equal-tempered pitch; the string is detuned from it by 30 cents.
    const double hint = f1 * std::exp2(30.0 / 1200.0);
    const int skip = rate / 10; // after the hammer
    QCOMPARE(meter.measure(x.data() + skip, int(x.size()) - skip, hint, fit),
             InharmonicityMeter::Measured);
    QVERIFY(fit.ok);
    const double bError = (fit.B - B) / B;
    const double f1Cents = 1200.0 * std::log2(fit.f1Hz / f1);
    if (std::fabs(bError) > 0.05 || std::fabs(f1Cents) > 0.1)
        QFAIL(
            qPrintable(QStringLiteral("B %1 (%2 %) f1 %3 Hz (%4 cents) from %5 partials, residual %6 c")
                           .arg(fit.B)
                           .arg(100.0 * bError, 0, 'f', 2)
                           .arg(fit.f1Hz, 0, 'f', 4)
                           .arg(f1Cents, 0, 'f', 3)
                           .arg(fit.count)
                           .arg(fit.residualCents, 0, 'f', 3)));
    QVERIFY(fit.count >= InharmonicityMeter::MinPartials);
    QCOMPARE(fit.partials[0].n >= 1, true);
    // Each partial's cents from n f1 are the stretch the fit explains, to within its residual.
    for (int i = 0; i < fit.count; ++i) {
        const PartialReading& p = fit.partials[size_t(i)];
        QVERIFY(std::fabs(p.cents - StiffString::stretchCents(fit.B, p.n)) < 1.0);
        QVERIFY(p.amplitude > 0.0 && p.amplitude <= 1.0);
    }
}

void tst_InharmonicityMeter::noMeasurement_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<double>("hint");
    QTest::addColumn<int>("outcome");
    QTest::newRow("digital silence") << "silence" << 110.0 << int(InharmonicityMeter::NoSound);
    QTest::newRow("a DC offset alone") << "dc" << 110.0 << int(InharmonicityMeter::NoSound);
    QTest::newRow("white noise has no series") << "noise" << 110.0 << -1;
    QTest::newRow("a pure sine has one partial")
        << "sine" << 220.0 << int(InharmonicityMeter::TooFewPartials);
    QTest::newRow("below the piano") << "string" << 20.0 << int(InharmonicityMeter::OutOfRange);
    QTest::newRow("above the piano") << "string" << 5000.0 << int(InharmonicityMeter::OutOfRange);
    QTest::newRow("not a number") << "string" << std::nan("") << int(InharmonicityMeter::OutOfRange);
}

// No note, noise, too few partials, a note outside the piano: no B, and a reason to show.
void tst_InharmonicityMeter::noMeasurement()
{
    QFETCH(QString, kind);
    QFETCH(double, hint);
    QFETCH(int, outcome);
    const int rate = 48000;
    std::vector<double> x(size_t(rate), 0.0);
    std::mt19937 rng(3);
    std::normal_distribution<double> noise(0.0, 3000.0);
    for (size_t i = 0; i < x.size(); ++i) {
        if (kind == QLatin1String("dc"))
            x[i] = 1200.0;
        else if (kind == QLatin1String("noise"))
            x[i] = noise(rng);
        else if (kind == QLatin1String("sine"))
            x[i] = 8000.0 * std::sin(2.0 * M_PI * 220.0 * double(i) / rate);
    }
    if (kind == QLatin1String("string")) {
        StiffStringTone tone;
        x = tone.render(rate);
    }
    InharmonicityMeter meter;
    QVERIFY(meter.setup(rate));
    StiffStringFit fit;
    fit.ok = true;
    const InharmonicityMeter::Outcome got = meter.measure(x.data(), int(x.size()), hint, fit);
    if (outcome >= 0)
        QCOMPARE(int(got), outcome);
    else
        QVERIFY(got == InharmonicityMeter::NoSeries || got == InharmonicityMeter::TooFewPartials);
    QVERIFY(!fit.ok);
    QVERIFY(qstrlen(InharmonicityMeter::reason(got)) > 0);
}

// The live meter reads its own ring in the audio thread's time: after setup, pushing and
// measuring take no memory from the heap.
void tst_InharmonicityMeter::liveWindowAllocatesNothing()
{
    const int rate = 44100;
    StiffStringTone tone;
    tone.f1 = 55.0;
    tone.B = 1.5e-4;
    const std::vector<double> x = tone.render(rate);
    InharmonicityMeter meter;
    QVERIFY(meter.setup(rate));
    StiffStringFit fit;
    for (size_t i = 0; i < x.size() / 2; ++i)
        meter.push(x[i]);
    meter.measure(55.0, fit); // the window table for this length is made once
    const long before = allocations.load();
    for (size_t i = x.size() / 2; i < x.size(); ++i) {
        meter.push(x[i]);
        if (i % size_t(rate / 5) == 0)
            meter.measure(55.0, fit);
    }
    QCOMPARE(allocations.load(), before);
    QVERIFY(fit.ok);
    QVERIFY(std::fabs(fit.B - 1.5e-4) < 0.05 * 1.5e-4);
}

// The stiff-string series, worked by hand for a grand's A4 (B = 7e-4): partial 4 lies
// 1200 log2 sqrt(1.0112 / 1.0007) = 9.04 cents above 4 f1, partial 8 37.3 cents above.
void tst_InharmonicityMeter::stiffStringArithmetic()
{
    QVERIFY(std::fabs(StiffString::stretchCents(7e-4, 4) - 9.04) < 0.01);
    QVERIFY(std::fabs(StiffString::stretchCents(7e-4, 8) - 37.33) < 0.01);
    QCOMPARE(StiffString::stretchCents(7e-4, 1), 0.0);
    QCOMPARE(StiffString::partialHz(440.0, 0.0, 3), 1320.0);
}

QTEST_GUILESS_MAIN(tst_InharmonicityMeter)
#include "tst_inharmonicitymeter.moc"
