#include "panel/glyphchars.h"

namespace {

// The musical symbols lie outside the 16-bit range; the metrics are asked about both
// halves of the surrogate pair.
QString glyphOr(const QFontMetrics& metrics, ushort high, ushort low, const char* fallback)
{
    if (metrics.inFont(QChar(low)) && metrics.inFont(QChar(high))) {
        const QChar pair[2] = {QChar(high), QChar(low)};
        return QString(pair, 2);
    }
    return QString::fromLatin1(fallback);
}

} // namespace

SpecialChars::SpecialChars(const QFont& font, QObject* parent)
    : QObject(parent), metrics(font)
{
}

QString SpecialChars::doubleFlat() const
{
    return glyphOr(metrics, 0xD834, 0xDD2B, "B");
}

QString SpecialChars::doubleSharp() const
{
    return glyphOr(metrics, 0xD834, 0xDD2A, "x");
}
