/*
 * Pins down the table of note names, addressed by naming system and by semitone above C, 0 to 11.
 * One test samples single cells, another walks through all systems looking for gaps and shifted
 * rows, and the last fixes the empty results for indexes outside the table.
 */
#include <QtTest>

#include "scale/notenames.h"

class tst_NoteNames : public QObject
{
    Q_OBJECT

private slots:
    void names_data();
    void names();
    void everyRowHasTwelveNames();
    void outOfRange();
};

void tst_NoteNames::names_data()
{
    QTest::addColumn<int>("lang");
    QTest::addColumn<int>("note");
    QTest::addColumn<QString>("name");

    // Degrees count from 1 but notes from 0, so note 9 is the tenth degree.
    QTest::newRow("numeric tenth degree") << 0 << 9 << "10^o";
    QTest::newRow("English A") << 1 << 9 << "A";
    QTest::newRow("English C sharp") << 1 << 1 << "C^#";
    QTest::newRow("English B flat") << 1 << 10 << "B^b";
    // The same letter means different notes: B is note 10 here, while English has B^b in that
    // place and German calls note 11 H.
    QTest::newRow("German B is B flat") << 2 << 10 << "B";
    QTest::newRow("German H") << 2 << 11 << "H";
    // The space belongs to the stored name, so trimming the table would fail this row.
    QTest::newRow("solfege Sol keeps its leading space") << 3 << 7 << " Sol";
    QTest::newRow("sargam lowered second in lower case") << 4 << 1 << "r";
    QTest::newRow("SARGAM lowered second") << 5 << 1 << QString(QChar(0x1E5E));
    // One visible letter made of three code units: G, a combining line below and a zero-width
    // non-joiner. The length of a name is therefore not its number of letters.
    QTest::newRow("SARGAM lowered third with line below")
        << 5 << 3 << QString::fromUtf16(u"G\u0331\u200C");
    QTest::newRow("SARGAM raised fourth") << 5 << 6 << QString(QChar(0x1E3E));
    QTest::newRow("SARGAM lowered sixth") << 5 << 8 << QString(QChar(0x1E0E));
    QTest::newRow("SARGAM lowered seventh") << 5 << 10 << QString(QChar(0x1E48));
    QTest::newRow("Byzantine Bou flat") << 6 << 3 << QString::fromUtf16(u"\u0392\u03BF\u03C5^b");
    QTest::newRow("Byzantine Zo") << 6 << 11 << QString::fromUtf16(u"\u0396\u03C9");
    QTest::newRow("Cyrillic Sol with leading space")
        << 7 << 7 << QString::fromUtf16(u" \u0421\u043E\u043B\u044C");
    QTest::newRow("Cyrillic La flat") << 7 << 8 << QString::fromUtf16(u"\u041B\u044F^b");
    QTest::newRow("Japanese C sharp uses half-width katakana")
        << 8 << 1 << QString::fromUtf16(u"\u5B30\uFF8A");
    QTest::newRow("Japanese A flat") << 8 << 8 << QString::fromUtf16(u"\u5909\uFF72");
    QTest::newRow("Japanese B") << 8 << 11 << QString::fromUtf16(u"\u30ED");
    QTest::newRow("underlined sargam lowered second") << 9 << 1 << "<u>R</u>";
    QTest::newRow("underlined sargam raised fourth") << 9 << 6 << "M'";
}

void tst_NoteNames::names()
{
    QFETCH(int, lang);
    QFETCH(int, note);
    QFETCH(QString, name);
    QCOMPARE(NoteNames::name(lang, note), name);
}

// Column 9 is A in every system, column 0 is C; a shifted row would break both.
void tst_NoteNames::everyRowHasTwelveNames()
{
    // Expected names of A in the order of lang. A new system needs an entry here as well, because
    // at(lang) must not run past the end.
    const QStringList a {"10^o",
                         "A",
                         "A",
                         "La",
                         "D",
                         "D",
                         QString::fromUtf16(u"\u039A\u03B5"),
                         QString::fromUtf16(u"\u041B\u044F"),
                         QString::fromUtf16(u"\u30A4"),
                         "D"};
    for (int lang = 0; lang < NoteNames::languages; ++lang) {
        // Checked first, since at(9) needs a row that is long enough; a failed QCOMPARE leaves the
        // function.
        QCOMPARE(NoteNames::row(lang).size(), 12);
        QCOMPARE(NoteNames::row(lang).at(9), a.at(lang));
        // A null QString equals an empty one, so this finds blank cells of either kind.
        QVERIFY(!NoteNames::row(lang).contains(QString()));
    }
}

void tst_NoteNames::outOfRange()
{
    // 10 is the first index past the ten systems listed above.
    QVERIFY(NoteNames::row(10).isEmpty());
    QVERIFY(NoteNames::row(-1).isEmpty());
    QCOMPARE(NoteNames::name(1, 12), QString());
    // Takes a note counted from 0, like name(), so 6 gives the seventh degree.
    QCOMPARE(NoteNames::numbered(6), QStringLiteral("7^o"));
}

QTEST_GUILESS_MAIN(tst_NoteNames)
#include "tst_notenames.moc"
