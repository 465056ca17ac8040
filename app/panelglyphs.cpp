#include "app/panelglyphs.h"

#include <QFontMetrics>
#include <QObject>

QList<PanelGlyphs::Property> PanelGlyphs::properties(const SpecialChars& chars)
{
    return properties([&chars](QChar c) { return chars.metrics.inFont(c); });
}

QList<PanelGlyphs::Property> PanelGlyphs::properties(const SpecialChars::Coverage& has)
{
    // The panel's functions take the single symbols as characters; the double accidentals
    // may be a surrogate pair and the freeze mark is compared as a string.
    const auto ch = [&has](SpecialChars::Glyph g) {
        return QVariant(SpecialChars::glyph(g, has).at(0));
    };
    const auto text = [&has](SpecialChars::Glyph g) { return QVariant(SpecialChars::glyph(g, has)); };
    QList<Property> p;
    p << Property("add", ch(SpecialChars::Add)) << Property("del", ch(SpecialChars::Remove))
      << Property("flat", ch(SpecialChars::Flat)) << Property("flat2", text(SpecialChars::DoubleFlat))
      << Property("sharp", ch(SpecialChars::Sharp))
      << Property("sharp2", text(SpecialChars::DoubleSharp))
      << Property("cross", ch(SpecialChars::Cross)) << Property("info", ch(SpecialChars::Info))
      << Property("freeze", text(SpecialChars::Freeze));
    return p;
}

void PanelGlyphs::apply(QObject* root, const QList<Property>& props)
{
    for (const Property& p : props)
        root->setProperty(p.first, p.second);
}
