/*
 * Runs rdft and ddct on known input and judges the output by direct summation, by closed-form
 * results or by comparing repeated runs. Where lengths are swept, addLengths supplies the rows, a
 * Work holds the tables and the signal is transformed in place. The two transforms share state
 * through Work: a zero in bitrev[0] means the tables must be built, and later calls on the same
 * Work reuse them. The remaining cases cover that sharing and the refusal of unsupported
 * arguments.
 */
#include "audio/fft.h"

#include <QtTest>
#include <cmath>
#include <random>
#include <vector>

// Compares both transforms with sums written out term by term, for every length the
// analysers can use. Both sides accumulate N terms of magnitude <= 1: the naive sum
// carries an error of order eps * N, the split-radix one eps * log2 N per term, so
// 50 eps * N * log2 N (about 2.3e-9 at N = 16384) bounds both with room to spare.
class tst_FFT : public QObject
{
    Q_OBJECT

private:
    // Caller-owned storage for one length n. At n = 16384 it is 20480 doubles and 2 + 64 = 66
    // ints, at n = 4 it is 5 doubles and 3 ints.
    struct Work
    {
        // Rounding up matters when n / 4 is no perfect square: n = 8 gives sqrt(2) = 1.41, hence 2
        // + 2 = 4 ints instead of 3.
        explicit Work(int n)
            : table(5 * n / 4)
            , bitrev(2 + int(std::ceil(std::sqrt(n / 4.0))))
        {
        }
        std::vector<double> table;
        std::vector<int> bitrev; // zero-filled: no tables yet
    };

    // The bound grows with n, so short lengths are held much tighter: n = 4 allows 50 * 2.2e-16 *
    // 4 * 2 = 8.8e-14.
    static double tolerance(int n) { return 50 * 2.2e-16 * n * std::log2(double(n)); }

    // The fixed seed makes a failing row repeatable, and values within [-1, 1) keep to the term
    // magnitude that the error bound assumes.
    static std::vector<double> randomSignal(int n, unsigned seed)
    {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> uniform(-1.0, 1.0);
        std::vector<double> a(n);
        for (double& x : a)
            x = uniform(rng);
        return a;
    }

    // Thirteen rows, from 2^2 to 2^14. The column name must stay "n", because the test bodies
    // fetch it by that name.
    static void addLengths()
    {
        QTest::addColumn<int>("n");
        for (int n = 4; n <= 16384; n *= 2)
            QTest::newRow(qPrintable(QString("length %1").arg(n))) << n;
    }

    // Largest deviation of a packed rdft result from sums over exact angle tables.
    static double rdftError(const std::vector<double>& in, const std::vector<double>& out)
    {
        const int n = int(in.size());
        std::vector<double> c(n), s(n);
        for (int m = 0; m < n; ++m) {
            c[m] = std::cos(2 * M_PI * m / n);
            s[m] = std::sin(2 * M_PI * m / n);
        }
        double worst = 0.0;
        for (int k = 0; k <= n / 2; ++k) {
            double re = 0.0, im = 0.0;
            // idx is j * k modulo n, kept by addition so that no large angle is ever rounded. For
            // n = 8 and k = 3 it runs 0, 3, 6, 1, 4, 7, 2, 5.
            long long idx = 0;
            for (int j = 0; j < n; ++j) {
                re += in[j] * c[idx];
                im += in[j] * s[idx];
                idx = (idx + k) % n;
            }
            // At bins 0 and n / 2 the sines vanish, so only their cosine sums are stored, and they
            // share a[0] and a[1]. That is how n / 2 + 1 bins fit into n values.
            if (k == 0) {
                worst = std::max(worst, std::abs(out[0] - re));
            } else if (k == n / 2) {
                worst = std::max(worst, std::abs(out[1] - re));
            } else {
                worst = std::max(worst, std::abs(out[2 * k] - re));
                // The sine sum enters with a plus sign; a transform using exp(-i...) would fail
                // here with its odd entries negated.
                worst = std::max(worst, std::abs(out[2 * k + 1] - im));
            }
        }
        return worst;
    }

    // Same method as rdftError, for a transform with one real output per k. The term in[0] counts
    // in full, not halved.
    static double ddctError(const std::vector<double>& in, const std::vector<double>& out)
    {
        const int n = int(in.size());
        // cos(pi j (k + 1/2) / n) = cos(2 pi j (2k + 1) / (4n))
        std::vector<double> c(4 * n);
        for (int m = 0; m < 4 * n; ++m)
            c[m] = std::cos(2 * M_PI * m / (4.0 * n));
        double worst = 0.0;
        for (int k = 0; k < n; ++k) {
            double sum = 0.0;
            long long idx = 0;
            for (int j = 0; j < n; ++j) {
                sum += in[j] * c[idx];
                // The table divides a turn into 4n steps, so the angle advances by the odd number
                // 2k + 1: for n = 4 and k = 1, idx runs 0, 3, 6, 9 out of 16.
                idx = (idx + 2 * k + 1) % (4 * n);
            }
            worst = std::max(worst, std::abs(out[k] - sum));
        }
        return worst;
    }

private slots:
    void rdftMatchesNaiveSums_data() { addLengths(); }
    void rdftMatchesNaiveSums()
    {
        QFETCH(int, n);
        Work w(n);
        const std::vector<double> in = randomSignal(n, 7);
        // The transform overwrites its argument, so the untouched input is kept for the naive
        // sums.
        std::vector<double> a = in;
        rdft(n, 1, a.data(), w.bitrev.data(), w.table.data());
        const double err = rdftError(in, a);
        QVERIFY2(err < tolerance(n),
                 qPrintable(QString("error %1, allowed %2").arg(err).arg(tolerance(n))));
    }

    void ddctMatchesNaiveSums_data() { addLengths(); }
    void ddctMatchesNaiveSums()
    {
        QFETCH(int, n);
        Work w(n);
        const std::vector<double> in = randomSignal(n, 11);
        std::vector<double> a = in;
        ddct(n, 1, a.data(), w.bitrev.data(), w.table.data());
        const double err = ddctError(in, a);
        QVERIFY2(err < tolerance(n),
                 qPrintable(QString("error %1, allowed %2").arg(err).arg(tolerance(n))));
    }

    void signalsWithKnownTransforms_data() { addLengths(); }
    // Uses inputs whose transforms can be written down, so a mistake shared by the naive sums and
    // the transform would still show. Both transforms run on one Work.
    void signalsWithKnownTransforms()
    {
        QFETCH(int, n);
        Work w(n);
        const double tol = tolerance(n);

        std::vector<double> a(n, 0.0);
        a[0] = 1.0;
        rdft(n, 1, a.data(), w.bitrev.data(), w.table.data());
        for (int i = 0; i < n; ++i) {
            // An impulse at sample 0 has cosine sums of 1 and sine sums of 0. Even slots hold
            // cosine sums, and so does slot 1, which carries bin n / 2; the other odd slots hold
            // sine sums.
            const double expected = (i == 0 || i == 1 || i % 2 == 0) ? 1.0 : 0.0;
            QVERIFY2(std::abs(a[i] - expected) < tol,
                     qPrintable(QString("impulse: a[%1] = %2").arg(i).arg(a[i])));
        }

        std::fill(a.begin(), a.end(), 0.0);
        a[0] = 1.0;
        ddct(n, 1, a.data(), w.bitrev.data(), w.table.data());
        for (int k = 0; k < n; ++k)
            QVERIFY2(std::abs(a[k] - 1.0) < tol,
                     qPrintable(QString("ddct impulse: C[%1] = %2").arg(k).arg(a[k])));

        if (n < 16)
            return; // bin 5 needs n / 2 > 5
        for (int j = 0; j < n; ++j)
            a[j] = std::cos(2 * M_PI * 5 * j / n);
        rdft(n, 1, a.data(), w.bitrev.data(), w.table.data());
        for (int i = 0; i < n; ++i) {
            // Only the cosine sum of bin 5 survives, in slot 2 * 5, and the sum of cos^2 over
            // whole periods is n / 2: 8 for n = 16.
            const double expected = i == 10 ? n / 2.0 : 0.0;
            QVERIFY2(std::abs(a[i] - expected) < tol,
                     qPrintable(QString("cos: a[%1] = %2").arg(i).arg(a[i])));
        }
        for (int j = 0; j < n; ++j)
            a[j] = std::sin(2 * M_PI * 5 * j / n);
        rdft(n, 1, a.data(), w.bitrev.data(), w.table.data());
        for (int i = 0; i < n; ++i) {
            // The sine lands in slot 2 * 5 + 1 with a positive value, which pins down the sign
            // convention.
            const double expected = i == 11 ? n / 2.0 : 0.0;
            QVERIFY2(std::abs(a[i] - expected) < tol,
                     qPrintable(QString("sin: a[%1] = %2").arg(i).arg(a[i])));
        }
    }

    // The analyser interleaves rdft and ddct on one table and resets bitrev[0] whenever
    // it resizes; neither may change what a transform returns.
    void tablesRebuiltOrSharedGiveTheSameResults_data() { addLengths(); }
    void tablesRebuiltOrSharedGiveTheSameResults()
    {
        QFETCH(int, n);
        Work w(n);
        const std::vector<double> in = randomSignal(n, 3);

        std::vector<double> first = in;
        rdft(n, 1, first.data(), w.bitrev.data(), w.table.data());
        std::vector<double> dct1 = in;
        ddct(n, 1, dct1.data(), w.bitrev.data(), w.table.data()); // enlarges the cosine table
        std::vector<double> afterDct = in;
        rdft(n, 1, afterDct.data(), w.bitrev.data(), w.table.data());
        for (int i = 0; i < n; ++i)
            QVERIFY2(std::abs(afterDct[i] - first[i]) < tolerance(n),
                     qPrintable(QString("a[%1]").arg(i)));

        // Clearing this entry forces a rebuild. Results from rebuilt tables must match bit for
        // bit, whereas the rdft that ran after the enlargement above is only held to the
        // tolerance.
        w.bitrev[0] = 0;
        std::vector<double> dct2 = in;
        ddct(n, 1, dct2.data(), w.bitrev.data(), w.table.data());
        QVERIFY(dct2 == dct1);
        w.bitrev[0] = 0;
        std::vector<double> again = in;
        rdft(n, 1, again.data(), w.bitrev.data(), w.table.data());
        QVERIFY(again == first);
    }

    // Builds the tables once at the greatest length, then runs both transforms at the shorter ones
    // and checks the results against naive sums.
    void longerTablesServeShorterTransforms()
    {
        Work w(16384);
        std::vector<double> big(16384, 0.0);
        // The zeros do not matter; this call is made for the tables it leaves in w.
        ddct(16384, 1, big.data(), w.bitrev.data(), w.table.data());
        const int nw = w.bitrev[0];
        for (int n = 4; n <= 8192; n *= 2) {
            const std::vector<double> in = randomSignal(n, unsigned(n));
            std::vector<double> a = in;
            rdft(n, 1, a.data(), w.bitrev.data(), w.table.data());
            QVERIFY2(rdftError(in, a) < tolerance(n), qPrintable(QString("rdft length %1").arg(n)));
            a = in;
            ddct(n, 1, a.data(), w.bitrev.data(), w.table.data());
            QVERIFY2(ddctError(in, a) < tolerance(n), qPrintable(QString("ddct length %1").arg(n)));
        }
        QCOMPARE(w.bitrev[0], nw); // nothing was rebuilt
    }

    void badArgumentsLeaveTheDataAlone_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("dir");
        QTest::addColumn<QString>("message");
        QTest::newRow("length not a power of two")
            << 12 << 1 << "rdft: got length 12, but it must be a power of two >= 4";
        QTest::newRow("length below four")
            << 2 << 1 << "rdft: got length 2, but it must be a power of two >= 4";
        QTest::newRow("inverse direction")
            << 16 << -1 << "rdft: got direction -1, but only +1 (forward) is supported";
    }
    // A refused call must warn, keep its hands off the data and build no tables. The arrays are
    // sized for 16, which covers the lengths in the rows.
    void badArgumentsLeaveTheDataAlone()
    {
        QFETCH(int, n);
        QFETCH(int, dir);
        QFETCH(QString, message);
        Work w(16);
        std::vector<double> a(16, 0.25);
        // Has to be registered before the call. Qt Test also fails the case if the expected
        // warning never arrives.
        QTest::ignoreMessage(QtWarningMsg, qPrintable(message));
        rdft(n, dir, a.data(), w.bitrev.data(), w.table.data());
        QVERIFY(a == std::vector<double>(16, 0.25));
        QCOMPARE(w.bitrev[0], 0);
    }
};

// Runs without an application object, as nothing here needs an event loop. The moc include below
// is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_APPLESS_MAIN(tst_FFT)
#include "tst_fft.moc"
