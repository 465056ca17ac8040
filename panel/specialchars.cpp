#include "panel/specialchars.h"

namespace {

struct Symbol
{
    ushort high; // first half of a surrogate pair, 0 for a 16-bit symbol
    ushort unit; // the 16-bit symbol, or the second half of the pair
    char fallback;
};

// In the order of SpecialChars::Glyph.
const Symbol symbols[] = {
    {0, 0x2295, '+'},      // Add
    {0, 0x2297, 'x'},      // Remove
    {0, 0x266D, 'b'},      // Flat
    {0, 0x266F, '#'},      // Sharp
    {0xD834, 0xDD2B, 'B'}, // DoubleFlat
    {0xD834, 0xDD2A, 'x'}, // DoubleSharp
    {0, 0x2723, '+'},      // Cross
    {0, 0x2139, 'i'},      // Info
    {0, 0x2746, '*'},      // Freeze
    {0, 0x266A, 'd'},      // BeepNote
    {0, 0x2190, '<'},      // LeftArrow
    {0, 0x2192, '>'},      // RightArrow
};

} // namespace

SpecialChars::SpecialChars(const QFont& font, QObject* parent)
    : QObject(parent)
    , metrics(font)
{
}

QString SpecialChars::glyph(Glyph g, const Coverage& has)
{
    const Symbol& s = symbols[g];
    const QString fallback(QLatin1Char(s.fallback));
    if (g == Add && !has(QChar(symbols[Remove].unit)))
        return fallback;
    if (!has(QChar(s.unit)))
        return fallback;
    if (s.high == 0)
        return QString(QChar(s.unit));
    if (!has(QChar(s.high)))
        return fallback;
    const QChar pair[2] = {QChar(s.high), QChar(s.unit)};
    return QString(pair, 2);
}

QString SpecialChars::glyph(Glyph g) const
{
    return glyph(g, [this](QChar c) { return metrics.inFont(c); });
}

QString SpecialChars::doubleFlat() const
{
    return glyph(DoubleFlat);
}

QString SpecialChars::doubleSharp() const
{
    return glyph(DoubleSharp);
}
