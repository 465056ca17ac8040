/*
 * Feeds stored settings to the SettingsValues readers and checks that a usable value comes through
 * while a damaged or missing one gives the fallback. The _data slots build the rows, and Qt Test
 * runs the slot of the same name once for each row. In values() the row carries the reader itself,
 * so one comparison serves readers with different arguments and result types. Bands and
 * sensitivityIndex have their own tables, as their inputs and results have other shapes. The rows
 * share no state, so their order does not matter.
 */
#include "app/settingsvalues.h"

#include <QTest>

#include <cmath>
#include <functional>

using Reader = std::function<QVariant(const QVariant&)>;
// Without this a Reader could not be a test column or be fetched by QFETCH. The macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(Reader)

namespace {

// Default-constructed and so invalid, as a settings lookup gives for a key that was never stored.
const QVariant missing;

// Wraps each point in its own QVariant, so that the list can be stored as a single QVariant
// holding a QVariantList.
QVariantList points(std::initializer_list<QPoint> list)
{
    QVariantList l;
    for (const QPoint& p : list)
        l.append(p);
    return l;
}

} // namespace

class tst_SettingsValues : public QObject
{
    Q_OBJECT

private slots:
    void values_data();
    void values();
    void bands_data();
    void bands();
    void sensitivityIndex_data();
    void sensitivityIndex();
};

// Stored values arrive as text from the store file (a fresh process reads "440", not a
// double), so most rows give text; fallbacks are the tuner's values before loading.
void tst_SettingsValues::values_data()
{
    QTest::addColumn<Reader>("read");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QVariant>("expected");

    // The lambda fixes the fallback and wraps the result, which gives readers of different types
    // one signature. Each expected value must have the type its reader returns.
    const Reader concert = [](const QVariant& v) { return QVariant(SettingsValues::concert(v, 440.0)); };
    QTest::newRow("a stored concert pitch is taken") << concert << QVariant("415.3") << QVariant(415.3);
    QTest::newRow("a missing concert pitch is the current one") << concert << missing << QVariant(440.0);
    // Qt converts the text "nan" and "inf" to doubles successfully, so a check of the conversion
    // flag alone would let both through.
    QTest::newRow("a NaN concert pitch falls back") << concert << QVariant("nan") << QVariant(440.0);
    QTest::newRow("an infinite concert pitch falls back")
        << concert << QVariant("inf") << QVariant(440.0);
    QTest::newRow("a zero concert pitch falls back") << concert << QVariant("0") << QVariant(440.0);
    QTest::newRow("a negative concert pitch falls back")
        << concert << QVariant(-440.0) << QVariant(440.0);
    // The shared block keeps the concert pitch as tenths of a hertz in two bytes: 7000 Hz would be
    // 70000, above the limit of 65535.
    QTest::newRow("a concert pitch too high to share falls back")
        << concert << QVariant("7000") << QVariant(440.0);
    QTest::newRow("a concert pitch that is no number falls back")
        << concert << QVariant("A4") << QVariant(440.0);

    // With 12 notes the valid ones are 0 to 11, so 11 and 12 lie on either side of the upper
    // limit.
    const Reader note = [](const QVariant& v) { return QVariant(SettingsValues::note(v, 0, 12)); };
    QTest::newRow("a note of the scale is taken") << note << QVariant("11") << QVariant(11);
    QTest::newRow("a note past the scale becomes 0") << note << QVariant("12") << QVariant(0);
    QTest::newRow("a negative note becomes 0") << note << QVariant("-1") << QVariant(0);

    const Reader octave = [](const QVariant& v) { return QVariant(SettingsValues::octave(v, 4)); };
    QTest::newRow("a low octave is taken") << octave << QVariant("-3") << QVariant(-3);
    // This is the largest 32-bit int, so it converts without error and only a range check can
    // reject it. The next row's text does not fit an int at all.
    QTest::newRow("an octave that would take ages to compute falls back")
        << octave << QVariant("2147483647") << QVariant(4);
    QTest::newRow("an octave beyond the integers falls back")
        << octave << QVariant("99999999999") << QVariant(4);
    QTest::newRow("an octave given as a float is rounded") << octave << QVariant(5.0) << QVariant(5);
    // Converting a NaN to an integer is undefined in C++, so it must be caught before any cast.
    QTest::newRow("an octave given as a NaN float falls back")
        << octave << QVariant(std::nan("")) << QVariant(4);

    const Reader trans = [](const QVariant& v) { return QVariant(SettingsValues::transpose(v, 0, 12)); };
    QTest::newRow("a transposition within the scale is taken")
        << trans << QVariant("11") << QVariant(11);
    QTest::newRow("a transposition past the scale falls back") << trans << QVariant("12") << QVariant(0);

    const Reader cents = [](const QVariant& v) { return QVariant(SettingsValues::cents(v, 0)); };
    QTest::newRow("cents beyond the panel's range are taken")
        << cents << QVariant("-1500") << QVariant(-1500);
    // 99999999 cents are about 83333 octaves, and a double overflows near 2^1024.
    QTest::newRow("cents that overflow the frequency fall back")
        << cents << QVariant("99999999") << QVariant(0);

    // The accepted range ends at 3 and starts no higher than -3, matching the indexes
    // sensitivityIndex gives.
    const Reader sense = [](const QVariant& v) { return QVariant(SettingsValues::sensitivity(v, 0)); };
    QTest::newRow("the lowest sensitivity is taken") << sense << QVariant("-3") << QVariant(-3);
    QTest::newRow("a sensitivity out of range falls back") << sense << QVariant("4") << QVariant(0);

    // The fallback is 1 and the table has 10 entries, so 9 is the last valid index.
    const Reader lang = [](const QVariant& v) { return QVariant(SettingsValues::language(v, 1, 10)); };
    QTest::newRow("a language of the table is taken") << lang << QVariant("9") << QVariant(9);
    QTest::newRow("a language past the table falls back") << lang << QVariant("10") << QVariant(1);

    // A plain integer has no range to keep; only text that does not convert gives the fallback.
    const Reader slack = [](const QVariant& v) { return QVariant(SettingsValues::integer(v, 5)); };
    QTest::newRow("any slack is taken") << slack << QVariant("40") << QVariant(40);
    QTest::newRow("a slack that is no number falls back") << slack << QVariant("five") << QVariant(5);

    // The fallback is true so that a stored false can be told from it.
    const Reader flag = [](const QVariant& v) { return QVariant(SettingsValues::boolean(v, true)); };
    QTest::newRow("a stored false is taken") << flag << QVariant("false") << QVariant(false);
    QTest::newRow("a missing switch is the default") << flag << missing << QVariant(true);

    const Reader size = [](const QVariant& v) {
        return QVariant(SettingsValues::size(v, QSize(400, 450)));
    };
    QTest::newRow("a stored size is taken")
        << size << QVariant(QSize(500, 300)) << QVariant(QSize(500, 300));
    // One zero side is enough to make a size empty, even though the height of 300 is usable.
    QTest::newRow("an empty size falls back")
        << size << QVariant(QSize(0, 300)) << QVariant(QSize(400, 450));
    QTest::newRow("a size that is no size falls back")
        << size << QVariant("big") << QVariant(QSize(400, 450));
}

void tst_SettingsValues::values()
{
    QFETCH(Reader, read);
    QFETCH(QVariant, stored);
    QFETCH(QVariant, expected);
    QCOMPARE(read(stored), expected);
}

void tst_SettingsValues::bands_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QVector<QPoint>>("expected");
    const QVector<QPoint> defaults {QPoint(1, 1), QPoint(2, 1), QPoint(3, 1)};

    // A point with y above 0 is the ratio x/y; with y equal to 0, x is an offset in cents. So (3,
    // 2) is a fifth and (-50, 0) is 50 cents down.
    QTest::newRow("stored bands are taken in stored order, unsorted")
        << QVariant(points({QPoint(3, 2), QPoint(1, 1), QPoint(-50, 0)}))
        << QVector<QPoint> {QPoint(3, 2), QPoint(1, 1), QPoint(-50, 0)};
    QTest::newRow("a single point without its list is one band")
        << QVariant(QPoint(5, 4)) << QVector<QPoint> {QPoint(5, 4)};
    QTest::newRow("no stored bands give the default three") << QVariant() << defaults;
    QTest::newRow("an empty list gives the default three") << QVariant(QVariantList()) << defaults;
    QTest::newRow("text instead of bands gives the default three") << QVariant("1/1") << defaults;
    QTest::newRow("a ratio with a zero part is dropped")
        << QVariant(points({QPoint(1, 1), QPoint(0, 3), QPoint(2, 1)}))
        << QVector<QPoint> {QPoint(1, 1), QPoint(2, 1)};
    QTest::newRow("a ratio with a negative part is dropped")
        << QVariant(points({QPoint(1, -1), QPoint(-2, 1), QPoint(2, 1)}))
        << QVector<QPoint> {QPoint(2, 1)};
    // 2000000 cents are about 1667 octaves, too many for a double, while 120000 cents are 100
    // octaves and 2^100 is still finite.
    QTest::newRow("cents whose ratio overflows are dropped")
        << QVariant(points({QPoint(1, 1), QPoint(2000000, 0), QPoint(120000, 0)}))
        << QVector<QPoint> {QPoint(1, 1), QPoint(120000, 0)};
    QTest::newRow("entries that are no points are dropped")
        << QVariant(QVariantList {QVariant("x"), QVariant(QPoint(2, 1)), QVariant(7)})
        << QVector<QPoint> {QPoint(2, 1)};
    // Each entry is dropped on its own, so the test for an empty result has to come after the
    // filtering, not only before it.
    QTest::newRow("nothing usable gives the default three")
        << QVariant(points({QPoint(0, 1), QPoint(1, -1)})) << defaults;
}

void tst_SettingsValues::bands()
{
    QFETCH(QVariant, stored);
    QFETCH(QVector<QPoint>, expected);
    QCOMPARE(SettingsValues::bands(stored), expected);
}

void tst_SettingsValues::sensitivityIndex_data()
{
    QTest::addColumn<double>("sense");
    QTest::addColumn<int>("index");
    // Counting doublings until past 0.7, or halvings until below 1.5, gives these indexes: 0.1,
    // 0.2, 0.4, 0.8 is three doublings, so -3; 5, 2.5, 1.25 is two halvings, so 2.
    const double factors[] = {0.1, 0.2, 0.5, 1.0, 2.0, 5.0, 10.0};
    for (int i = 0; i < 7; ++i)
        QTest::addRow("factor %g is index %d", factors[i], i - 3) << factors[i] << i - 3;
    QTest::newRow("a zero factor, which would never double past 0.7, is 0") << 0.0 << 0;
    QTest::newRow("a negative factor is 0") << -1.0 << 0;
    QTest::newRow("an infinite factor, which would never halve below 1.5, is 0")
        << double(INFINITY) << 0;
    // Every ordered comparison with NaN is false, so limits written as comparisons need care to
    // catch it.
    QTest::newRow("a NaN factor is 0") << std::nan("") << 0;
}

void tst_SettingsValues::sensitivityIndex()
{
    QFETCH(double, sense);
    QFETCH(int, index);
    QCOMPARE(SettingsValues::sensitivityIndex(sense), index);
}

QTEST_APPLESS_MAIN(tst_SettingsValues)
#include "tst_settingsvalues.moc"
