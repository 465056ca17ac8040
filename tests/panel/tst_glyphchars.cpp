#include <QFontDatabase>
#include <QtTest>

#include "panel/glyphchars.h"

class tst_SpecialChars : public QObject
{
    Q_OBJECT

private slots:
    void fontWithoutSymbolsGetsAsciiFallbacks();
};

// Every installed family: a font that cannot draw a symbol must get the ASCII fallback,
// and an answer is never half a surrogate pair.
void tst_SpecialChars::fontWithoutSymbolsGetsAsciiFallbacks()
{
    const QStringList families = QFontDatabase().families();
    QVERIFY(!families.isEmpty());
    const QString flatSymbol = QString::fromUcs4(U"\U0001D12B");
    const QString sharpSymbol = QString::fromUcs4(U"\U0001D12A");
    for (const QString& family : families) {
        const SpecialChars chars{QFont(family)};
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

QTEST_MAIN(tst_SpecialChars)
#include "tst_glyphchars.moc"
