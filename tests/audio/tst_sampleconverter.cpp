/*
 * Checks that raw PCM and float frames of many layouts become doubles on the 16-bit scale, taken
 * from the first channel alone. Each test is a pair: a _data slot fills a table, and the slot of
 * the same name runs once per row, building a fresh converter from that row's layout. The tables
 * hold raw bytes written out by hand or copied from a float's memory, so the expected values do
 * not depend on the converter's own arithmetic. Rows share no state and can be added or moved
 * freely.
 */
#include "audio/sampleconverter.h"

#include <QByteArray>
#include <QVector>
#include <QtTest>

#include <cstring>
#include <limits>

// QFETCH and addColumn carry values through Qt's metatype system, which must know the type first.
// The macro specialises a Qt template, so it has to stay outside the unnamed namespace.
Q_DECLARE_METATYPE(SampleLayout)

namespace {

// Nothing is validated here, so that the tests can also build impossible layouts, such as -1
// channels.
SampleLayout layout(int bits, int channels, SampleLayout::Type type, bool bigEndian = false)
{
    SampleLayout l;
    l.sampleSize = bits;
    l.channelCount = channels;
    l.type = type;
    l.bigEndian = bigEndian;
    return l;
}

// Taking ints lets a row write 0x80 or 255 without a narrowing error; the cast to char then keeps
// the bit pattern of the low eight bits.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray b;
    for (int v : values)
        b.append(char(v));
    return b;
}

QByteArray floatBytes(float v, bool bigEndian)
{
    unsigned char raw[4];
    std::memcpy(raw, &v, 4); // the test machines are little-endian
    QByteArray b(reinterpret_cast<const char*>(raw), 4);
    if (bigEndian)
        std::reverse(b.begin(), b.end());
    return b;
}

QByteArray doubleBytes(double v)
{
    unsigned char raw[8];
    std::memcpy(raw, &v, 8); // little-endian, as above
    return QByteArray(reinterpret_cast<const char*>(raw), 8);
}

} // namespace

class tst_SampleConverter : public QObject
{
    Q_OBJECT

private slots:
    void firstChannel_data();
    void firstChannel();
    void framesAreCountedWhole_data();
    void framesAreCountedWhole();
    void undecodableLayoutsGiveNoFrames_data();
    void undecodableLayoutsGiveNoFrames();
};

void tst_SampleConverter::firstChannel_data()
{
    using T = SampleLayout;
    QTest::addColumn<SampleLayout>("format");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QVector<double>>("samples");

    QTest::newRow("8-bit unsigned 128 is silence")
        << layout(8, 1, T::Unsigned) << bytes({128, 0, 255}) << QVector<double> {0, -128, 127};
    QTest::newRow("8-bit signed is taken as it is")
        << layout(8, 1, T::Signed) << bytes({0, 0x80, 0x7f}) << QVector<double> {0, -128, 127};
    QTest::newRow("16-bit signed little-endian")
        << layout(16, 1, T::Signed) << bytes({0x01, 0x00, 0x00, 0x80, 0xff, 0x7f})
        << QVector<double> {1, -32768, 32767};
    // The last pair is 0xfffe, which is -2; with its bytes swapped it would read as 0xfeff, or
    // -257, so the row tells the two orders apart.
    QTest::newRow("16-bit signed big-endian")
        << layout(16, 1, T::Signed, true) << bytes({0x00, 0x01, 0x80, 0x00, 0xff, 0xfe})
        << QVector<double> {1, -32768, -2};
    QTest::newRow("16-bit unsigned is offset by half the range")
        << layout(16, 1, T::Unsigned) << bytes({0x00, 0x80, 0x00, 0x00, 0xff, 0xff})
        << QVector<double> {0, -32768, 32767};
    QTest::newRow("16-bit unsigned big-endian")
        << layout(16, 1, T::Unsigned, true) << bytes({0x80, 0x01}) << QVector<double> {1};
    // Frames are four bytes here. The second channel holds 32767 and -32768, so mixing it in or
    // stepping by one sample would change the result visibly.
    QTest::newRow("only the first of two channels is used")
        << layout(16, 2, T::Signed) << bytes({0x10, 0x00, 0xff, 0x7f, 0xf0, 0xff, 0x00, 0x80})
        << QVector<double> {16, -16};
    QTest::newRow("8-bit stereo unsigned takes the left byte")
        << layout(8, 2, T::Unsigned) << bytes({130, 0, 126, 255}) << QVector<double> {2, -2};
    // 0x123456 and -0x123457 in 24 bits: their top 16 bits are 0x1234 and -0x1235.
    QTest::newRow("24-bit little-endian stereo reads the top 16 bits")
        << layout(24, 2, T::Signed)
        << bytes({0x56, 0x34, 0x12, 0xaa, 0xbb, 0xcc, 0xa9, 0xcb, 0xed, 0, 0, 0})
        << QVector<double> {0x1234, -0x1235};
    // The word is 0x1234 and the lowest byte, 0x56, is dropped rather than rounded in.
    QTest::newRow("24-bit big-endian reads the top 16 bits")
        << layout(24, 1, T::Signed, true) << bytes({0x12, 0x34, 0x56}) << QVector<double> {0x1234};
    QTest::newRow("32-bit signed full scale is 16-bit full scale")
        << layout(32, 1, T::Signed) << bytes({0xff, 0xff, 0xff, 0x7f, 0, 0, 0, 0x80})
        << QVector<double> {32767, -32768};
    QTest::newRow("32-bit unsigned mid-point is silence")
        << layout(32, 1, T::Unsigned) << bytes({0, 0, 0, 0x80}) << QVector<double> {0};
    QTest::newRow("32-bit float is scaled to the 16-bit range")
        << layout(32, 1, T::Float) << floatBytes(0.5f, false) + floatBytes(-1.0f, false)
        << QVector<double> {16384, -32768};
    QTest::newRow("32-bit float big-endian")
        << layout(32, 1, T::Float, true) << floatBytes(-0.25f, true) << QVector<double> {-8192};
    // Infinity gives 0 like NaN, unlike finite values that are too large, which are clipped.
    QTest::newRow("a float that is not a number is silence")
        << layout(32, 1, T::Float)
        << floatBytes(std::numeric_limits<float>::quiet_NaN(), false)
            + floatBytes(std::numeric_limits<float>::infinity(), false)
        << QVector<double> {0, 0};
    // The upper limit is 32768, not 32767: the output is a double, so 1.0 * 32768 needs no integer
    // ceiling.
    QTest::newRow("a float beyond full scale is clipped to full scale")
        << layout(32, 1, T::Float) << floatBytes(2.0f, false) + floatBytes(-3e38f, false)
        << QVector<double> {32768, -32768};
    // 1e308 * 32768 is infinite: it would have reached the analysis as such.
    QTest::newRow("a huge 64-bit float is full scale, not infinite")
        << layout(64, 1, T::Float) << doubleBytes(1e308) + doubleBytes(-0.5)
        << QVector<double> {32768, -16384};
}

void tst_SampleConverter::firstChannel()
{
    QFETCH(SampleLayout, format);
    QFETCH(QByteArray, data);
    QFETCH(QVector<double>, samples);
    const SampleConverter c(format);
    QCOMPARE(c.frameCount(data.size()), int64_t(samples.size()));
    // One element more than the converter should fill: if 999.0 is still there afterwards, convert
    // did not write a sample too many.
    QVector<double> out(samples.size() + 1, 999.0); // sentinel past the end
    QCOMPARE(c.convert(data.constData(), data.size(), out.data()), int64_t(samples.size()));
    QCOMPARE(out.last(), 999.0);
    // The sentinel has to go before the comparison, since vectors of different lengths are never
    // equal.
    out.removeLast();
    QCOMPARE(out, samples); // every value is an exact small integer
}

void tst_SampleConverter::framesAreCountedWhole_data()
{
    using T = SampleLayout;
    QTest::addColumn<SampleLayout>("format");
    QTest::addColumn<int>("frameBytes");
    QTest::addColumn<int>("bufferBytes");
    QTest::addColumn<int>("frames");
    QTest::newRow("mono 16-bit") << layout(16, 1, T::Signed) << 2 << 4096 << 2048;
    // Three 2-byte channels make 6 bytes, so 13 bytes hold two frames and one byte is left over.
    QTest::newRow("a trailing half frame is dropped") << layout(16, 3, T::Signed) << 6 << 13 << 2;
    QTest::newRow("fewer bytes than a frame") << layout(24, 2, T::Signed) << 6 << 5 << 0;
    QTest::newRow("an empty buffer") << layout(8, 1, T::Unsigned) << 1 << 0 << 0;
    QTest::newRow("a negative size") << layout(8, 1, T::Unsigned) << 1 << -4 << 0;
}

void tst_SampleConverter::framesAreCountedWhole()
{
    QFETCH(SampleLayout, format);
    QFETCH(int, frameBytes);
    QFETCH(int, bufferBytes);
    QFETCH(int, frames);
    const SampleConverter c(format);
    QCOMPARE(c.frameBytes(), frameBytes);
    QCOMPARE(c.frameCount(bufferBytes), int64_t(frames));
}

void tst_SampleConverter::undecodableLayoutsGiveNoFrames_data()
{
    using T = SampleLayout;
    QTest::addColumn<SampleLayout>("format");
    QTest::newRow("no channels") << layout(16, 0, T::Signed);
    QTest::newRow("negative channel count") << layout(16, -1, T::Signed);
    QTest::newRow("unknown sample size of an invalid format") << layout(-1, -1, T::Signed);
    // In whole bytes 12 / 8 is 1, but such a sample spans two.
    QTest::newRow("12-bit samples would be read past the frame") << layout(12, 1, T::Signed);
    // Sixteen bits are accepted for integers, so the refusal depends on size and type together.
    QTest::newRow("16-bit float") << layout(16, 1, T::Float);
    // Its frame size would wrap to 268435453 bytes, two short of its first sample's top word.
    QTest::newRow("a frame too wide to count in bytes")
        << layout(std::numeric_limits<int>::max(), 17, T::Signed);
}

void tst_SampleConverter::undecodableLayoutsGiveNoFrames()
{
    QFETCH(SampleLayout, format);
    const SampleConverter c(format);
    QCOMPARE(c.frameBytes(), 0);
    // A megabyte is offered so that the count of 0 can only come from the layout, not from a lack
    // of data.
    QCOMPARE(c.frameCount(1 << 20), int64_t(0));
    // Any value convert should not produce will do; finding it unchanged shows that the output was
    // left untouched.
    double out = 42.0;
    QCOMPARE(c.convert("\1\2\3\4", 4, &out), int64_t(0));
    QCOMPARE(out, 42.0);
}

QTEST_APPLESS_MAIN(tst_SampleConverter)
#include "tst_sampleconverter.moc"
