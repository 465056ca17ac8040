#include <QFontDatabase>
#include <QGlyphRun>
#include <QTextLayout>
#include <QtTest>

#include "panel/specialchars.h"
#include "scale/notenames.h"

class tst_SpecialChars : public QObject
{
    Q_OBJECT

private slots:
    void fontWithoutSymbolsGetsAsciiFallbacks();
    void coverageDecidesEachSymbol_data();
    void coverageDecidesEachSymbol();
    void everyNamingSystemIsDrawn_data();
    void everyNamingSystemIsDrawn();
};

using Glyph = SpecialChars::Glyph;
Q_DECLARE_METATYPE(Glyph)

// Every installed family: a font that cannot draw a symbol must get the ASCII fallback,
// and an answer is never half a surrogate pair.
void tst_SpecialChars::fontWithoutSymbolsGetsAsciiFallbacks()
{
    const QStringList families = QFontDatabase().families();
    QVERIFY(!families.isEmpty());
    const QString flatSymbol = QString::fromUcs4(U"\U0001D12B");
    const QString sharpSymbol = QString::fromUcs4(U"\U0001D12A");
    for (const QString& family : families) {
        const SpecialChars chars {QFont(family)};
        const QString flat2 = chars.doubleFlat();
        const QString sharp2 = chars.doubleSharp();
        QVERIFY2(flat2 == QLatin1String("B") || flat2 == flatSymbol, qPrintable(family));
        QVERIFY2(sharp2 == QLatin1String("x") || sharp2 == sharpSymbol, qPrintable(family));
        if (!chars.metrics.inFontUcs4(0x1D12B))
            QCOMPARE(flat2, QStringLiteral("B"));
        if (!chars.metrics.inFontUcs4(0x1D12A))
            QCOMPARE(sharp2, QStringLiteral("x"));
    }
}

// The panel, the band labels and the display's arrows all ask here, so what the font
// lacks must be decided the same way for every one of them.
void tst_SpecialChars::coverageDecidesEachSymbol_data()
{
    QTest::addColumn<Glyph>("glyph");
    QTest::addColumn<QString>("missing"); // the UTF-16 units the font lacks
    QTest::addColumn<QString>("expected");

    const QString all;
    QTest::newRow("a covered flat is the flat sign")
        << SpecialChars::Flat << all << QString(QChar(0x266D));
    QTest::newRow("a missing flat is b") << SpecialChars::Flat << QString(QChar(0x266D)) << "b";
    QTest::newRow("a missing sharp is #") << SpecialChars::Sharp << QString(QChar(0x266F)) << "#";
    QTest::newRow("add needs the remove sign too") << SpecialChars::Add << QString(QChar(0x2297)) << "+";
    QTest::newRow("remove does not need the add sign")
        << SpecialChars::Remove << QString(QChar(0x2295)) << QString(QChar(0x2297));
    QTest::newRow("a double flat needs both halves")
        << SpecialChars::DoubleFlat << QString(QChar(0xD834)) << "B";
    QTest::newRow("a covered double sharp is the whole pair")
        << SpecialChars::DoubleSharp << all << QString::fromUcs4(U"\U0001D12A");
    QTest::newRow("a missing cross is +") << SpecialChars::Cross << QString(QChar(0x2723)) << "+";
    QTest::newRow("a missing beep note is d") << SpecialChars::BeepNote << QString(QChar(0x266A)) << "d";
    QTest::newRow("a missing left arrow is <")
        << SpecialChars::LeftArrow << QString(QChar(0x2190)) << "<";
    QTest::newRow("a missing right arrow is >")
        << SpecialChars::RightArrow << QString(QChar(0x2192)) << ">";
    QTest::newRow("a missing freeze mark is *") << SpecialChars::Freeze << QString(QChar(0x2746)) << "*";
    QTest::newRow("a missing info sign is i") << SpecialChars::Info << QString(QChar(0x2139)) << "i";
}

void tst_SpecialChars::coverageDecidesEachSymbol()
{
    QFETCH(Glyph, glyph);
    QFETCH(QString, missing);
    QFETCH(QString, expected);
    QCOMPARE(SpecialChars::glyph(glyph, [&missing](QChar c) { return !missing.contains(c); }), expected);
}

void tst_SpecialChars::everyNamingSystemIsDrawn_data()
{
    QTest::addColumn<int>("lang");
    for (int lang = 0; lang < NoteNames::languages; ++lang)
        QTest::addRow("naming system %d", lang) << lang;
}

// The names are drawn in the application font with whatever fontconfig falls back to for
// the glyphs it lacks; a glyph no installed font has is drawn as an empty box (glyph 0).
// The Japanese names were boxes until the program brought a font with kana and kanji.
void tst_SpecialChars::everyNamingSystemIsDrawn()
{
    QFETCH(int, lang);
    const QFont font(QStringLiteral("Arial")); // as start-up sets it
    for (QString name : NoteNames::row(lang)) {
        // The code after "^" is drawn apart as a symbol (covered above); a zero-width
        // non-joiner has no glyph of its own.
        const int code = name.indexOf(QLatin1Char('^'));
        if (code >= 0)
            name.truncate(code);
        name.remove(QChar(0x200C));
        QTextLayout layout(name, font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        for (const QGlyphRun& run : layout.glyphRuns()) {
            for (const quint32 glyph : run.glyphIndexes())
                QVERIFY2(glyph != 0,
                         qPrintable(QStringLiteral("\"%1\" lacks a glyph in %2")
                                        .arg(name, run.rawFont().familyName())));
        }
    }
}

QTEST_MAIN(tst_SpecialChars)
#include "tst_specialchars.moc"
