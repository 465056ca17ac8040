#include "app/panelglyphs.h"

#include <QApplication>
#include <QFontInfo>
#include <QTest>

class tst_PanelGlyphs : public QObject
{
    Q_OBJECT

private slots:
    void theApplicationFontCoversTheAccidentals();
    void withoutTheDeleteGlyphBothFallBack();
};

// The panel asks for "Arial"; on Debian fontconfig lands on a font that must carry the
// sharps and flats, or musicians see "#" and "b" instead of real accidentals.
void tst_PanelGlyphs::theApplicationFontCoversTheAccidentals()
{
    const QFont arial("Arial");
    const auto props = PanelGlyphs::properties(SpecialChars(arial));
    QStringList found;
    for (const auto& p : props)
        found << QString("%1=%2").arg(p.first, p.second.toString());
    qInfo().noquote() << "font" << QFontInfo(arial).family() << "gives" << found.join(' ');

    QCOMPARE(props.value(2).second.toChar(), QChar(0x266D));
    QCOMPARE(props.value(4).second.toChar(), QChar(0x266F));
    QCOMPARE(props.value(0).second.toChar(), QChar(0x2295));
    QCOMPARE(props.value(1).second.toChar(), QChar(0x2297));
    QCOMPARE(props.value(7).second.toChar(), QChar(0x2139));
}

void tst_PanelGlyphs::withoutTheDeleteGlyphBothFallBack()
{
    // A font with the circled plus but not the circled times: the pair must stay
    // consistent, so both buttons take their ASCII stand-ins.
    const auto props = PanelGlyphs::properties([](QChar c) { return c.unicode() != 0x2297; });
    QCOMPARE(props.value(0).second.toChar(), QChar('+'));
    QCOMPARE(props.value(1).second.toChar(), QChar('x'));
    QCOMPARE(props.value(2).second.toChar(), QChar(0x266D));

    const auto none = PanelGlyphs::properties([](QChar) { return false; });
    QStringList texts;
    for (const auto& p : none)
        texts << p.second.toString();
    QCOMPARE(texts, QStringList({"+", "x", "b", "B", "#", "x", "+", "i", "*"}));
    QCOMPARE(none.value(8).second.type(), QVariant::String);
}

QTEST_MAIN(tst_PanelGlyphs)
#include "tst_panelglyphs.moc"
