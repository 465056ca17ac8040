#include "app/panelglyphs.h"

#include <QFontMetrics>
#include <QObject>

QList<PanelGlyphs::Property> PanelGlyphs::properties(const QFontMetrics &fm,
                                                     const QString &doubleFlat,
                                                     const QString &doubleSharp)
{
    return properties([&fm](ushort c) { return fm.inFont(QChar(c)); }, doubleFlat, doubleSharp);
}

QList<PanelGlyphs::Property> PanelGlyphs::properties(const Coverage &has,
                                                     const QString &doubleFlat,
                                                     const QString &doubleSharp)
{
    const bool hasDel = has(0x2297);
    QList<Property> p;
    p << Property("add", QVariant(hasDel && has(0x2295) ? QChar(0x2295) : QChar('+')))
      << Property("del", QVariant(hasDel ? QChar(0x2297) : QChar('x')))
      << Property("flat", QVariant(has(0x266D) ? QChar(0x266D) : QChar('b')))
      << Property("flat2", QVariant(doubleFlat))
      << Property("sharp", QVariant(has(0x266F) ? QChar(0x266F) : QChar('#')))
      << Property("sharp2", QVariant(doubleSharp))
      << Property("cross", QVariant(has(0x2723) ? QChar(0x2723) : QChar('+')))
      << Property("info", QVariant(has(0x2139) ? QChar(0x2139) : QChar('i')))
      << Property("freeze", QVariant(QString(has(0x2746) ? QChar(0x2746) : QChar('*'))));
    return p;
}

void PanelGlyphs::apply(QObject *root, const QList<Property> &props)
{
    for (const Property &p : props)
        root->setProperty(p.first, p.second);
}
