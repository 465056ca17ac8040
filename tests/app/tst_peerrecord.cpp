/*
 * Pins down how a master's tuning is packed into eight bytes and how a follower applies a change
 * of that tuning to its own. The helpers build the inputs: record() a PeerRecord in field units,
 * tuning() a PeerTuning in hertz and plain integers. The follow tests compare two records of the
 * master, and the difference between them moves the follower's note and octave, wrapped to the
 * length of the follower's scale.
 */
#include "app/peerrecord.h"

#include <QByteArray>
#include <QTest>

#include <cmath>

Q_DECLARE_METATYPE(PeerRecord)
Q_DECLARE_METATYPE(PeerTuning)

namespace {

// The casts wrap instead of saturating, so arguments must fit the fields, and concert counts
// tenths of a hertz: 4400 is 440.0 Hz.
PeerRecord record(int note, int octave, int trans = 0, int cents = 0, int concert = 4400)
{
    PeerRecord r;
    r.note = quint8(note);
    r.octave = qint8(octave);
    r.trans = quint8(trans);
    r.cents = qint16(cents);
    r.concert = quint16(concert);
    return r;
}

PeerTuning tuning(int note, int octave, int count = 12, int trans = 0, double concert = 440.0)
{
    PeerTuning t;
    t.note = note;
    t.octave = octave;
    t.count = count;
    t.trans = trans;
    t.concert = concert;
    return t;
}

} // namespace

class tst_PeerRecord : public QObject
{
    Q_OBJECT

private slots:
    void layoutIsLittleEndian();
    void publishingLeavesTheCounter();
    void concertField_data();
    void concertField();
    void tuningThatDoesNotFitIsSaturated();
    void follow_data();
    void follow();
    void followCarriesCentsConcertAndTransposition();
};

void tst_PeerRecord::layoutIsLittleEndian()
{
    PeerRecord r = record(11, -1, 2, -5, 4400);
    r.counter = 3;
    uchar bytes[PeerRecord::size];
    // The bytes run counter, note, trans, octave, then cents and concert with two bytes each;
    // trans comes before octave, unlike in the arguments of record().
    r.toBytes(bytes);
    // -1 = ff, -5 = fffb little-endian, 4400 = 0x1130.
    QCOMPARE(QByteArray(reinterpret_cast<char*>(bytes), PeerRecord::size).toHex(),
             QByteArray("030b02fffbff3011"));
    QCOMPARE(PeerRecord::fromBytes(bytes), r);
}

void tst_PeerRecord::publishingLeavesTheCounter()
{
    // Byte 0 holds 7 while the record's counter is 0, so a write over the counter byte would show.
    uchar bytes[PeerRecord::size] = {7, 0, 0, 0, 0, 0, 0, 0};
    PeerRecord r = record(1, 4);
    r.counter = 0;
    r.tuningToBytes(bytes);
    QCOMPARE(int(bytes[0]), 7);
    QCOMPARE(int(bytes[1]), 1);
}

void tst_PeerRecord::concertField_data()
{
    QTest::addColumn<double>("hertz");
    QTest::addColumn<int>("field");
    QTest::newRow("440 Hz is 4400 tenths") << 440.0 << 4400;
    // 0.25 Hz is 2.5 tenths, and 0.25 is exact in binary, so this tests the tie itself.
    QTest::newRow("a half tenth goes up") << 0.25 << 3;
    QTest::newRow("below a half tenth is 0") << 0.04 << 0;
    QTest::newRow("the largest field value") << 6553.5 << 65535;
    QTest::newRow("above the field saturates") << 7000.0 << 65535;
    QTest::newRow("a negative pitch is 0") << -440.0 << 0;
    // NaN fails every ordered comparison, so a plain range clamp can let it through to an integer
    // conversion whose result is undefined.
    QTest::newRow("NaN is 0") << std::nan("") << 0;
}

void tst_PeerRecord::concertField()
{
    QFETCH(double, hertz);
    QFETCH(int, field);
    QCOMPARE(int(PeerRecord::concertField(hertz)), field);
}

void tst_PeerRecord::tuningThatDoesNotFitIsSaturated()
{
    PeerTuning t = tuning(300, 200);
    t.cents = 40000;
    t.trans = -3;
    PeerRecord r;
    r.setTuning(t);
    QCOMPARE(int(r.note), 255);
    QCOMPARE(int(r.octave), 127);
    QCOMPARE(int(r.cents), 32767);
    QCOMPARE(int(r.trans), 0);
    t.octave = -1000;
    t.cents = -40000;
    r.setTuning(t);
    QCOMPARE(int(r.octave), -128);
    QCOMPARE(int(r.cents), -32768);
}

void tst_PeerRecord::follow_data()
{
    QTest::addColumn<PeerRecord>("last");
    QTest::addColumn<PeerRecord>("rec");
    QTest::addColumn<PeerTuning>("own");
    QTest::addColumn<int>("note");
    QTest::addColumn<int>("octave");

    QTest::newRow("note 11 follows a step from 0 to 2 into note 1 one octave up")
        << record(0, 4) << record(2, 4) << tuning(11, 4) << 1 << 5;
    // 1 - 2 = -1 has to become note 11 with a carry of -1; C++ division and remainder truncate
    // toward zero and would give carry 0 and note -1.
    QTest::newRow("a step below note 0 wraps into the octave below")
        << record(5, 4) << record(3, 4) << tuning(1, 4) << 11 << 3;
    QTest::newRow("an unchanged note keeps the follower's note")
        << record(3, 4) << record(3, 4, 1) << tuning(7, 2) << 7 << 2;
    QTest::newRow("an octave step moves the follower's octave")
        << record(3, 4) << record(3, 6) << tuning(7, 2) << 7 << 4;
    // 11 + 18 = 29 = 2 * 12 + 5, hence note 5 and octave 4 + 2.
    QTest::newRow("a 19-note master's step larger than 12 notes carries two octaves")
        << record(0, 4) << record(18, 4) << tuning(11, 4) << 5 << 6;
    QTest::newRow("a 19-note master's step down by 18 carries two octaves down")
        << record(18, 4) << record(0, 4) << tuning(0, 4) << 6 << 2;
    QTest::newRow("a one-note scale stays on its only note")
        << record(0, 4) << record(200, 4) << tuning(0, 4, 1) << 0 << 204;
    // Counting as one note avoids a division by zero; the three steps become three octaves, 4 + 3
    // = 7.
    QTest::newRow("a scale of no notes counts as one note")
        << record(0, 4) << record(3, 4) << tuning(0, 4, 0) << 0 << 7;
}

void tst_PeerRecord::follow()
{
    QFETCH(PeerRecord, last);
    QFETCH(PeerRecord, rec);
    QFETCH(PeerTuning, own);
    QFETCH(int, note);
    QFETCH(int, octave);
    const PeerFollow f = last.follow(rec, own);
    QCOMPARE(f.note, note);
    QCOMPARE(f.octave, octave);
    QVERIFY(f.note >= 0 && f.note < std::max(1, own.count));
}

void tst_PeerRecord::followCarriesCentsConcertAndTransposition()
{
    const PeerRecord last = record(0, 4, 0, 10, 4400);
    // A 19-note master transposes by 18 steps; the 12-note follower on transposition 3
    // wraps to (18 + 3) mod 12 = 9.
    const PeerRecord rec = record(0, 4, 18, -15, 4420);
    const PeerFollow f = last.follow(rec, tuning(0, 4, 12, 3, 415.0));
    QVERIFY(!f.noteChanged);
    QVERIFY(f.centsChanged);
    // Cents come back as a difference, -15 - 10, whereas trans and concert are the follower's
    // finished values.
    QCOMPARE(f.centsDelta, -25);
    QVERIFY(f.concertChanged);
    // 415 + 442.0 - 440.0; tenths are exact to ~1e-13 Hz in doubles.
    QVERIFY2(std::fabs(f.concert - 417.0) < 1e-9, qPrintable(QString::number(f.concert, 'g', 17)));
    QVERIFY(f.transChanged);
    QCOMPARE(f.trans, 9);

    // Following an unchanged record must raise no flag.
    const PeerFollow same = last.follow(last, tuning(0, 4));
    QVERIFY(!same.centsChanged && !same.concertChanged && !same.transChanged && !same.noteChanged);
}

QTEST_APPLESS_MAIN(tst_PeerRecord)
#include "tst_peerrecord.moc"
