#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

#include <functional>

class QFontMetrics;
class QObject;

// The glyphs the panel draws for add, delete, flats, sharps and its symbols: the real
// character when the application font covers it, else an ASCII stand-in.
class PanelGlyphs
{
public:
    using Property = QPair<const char *, QVariant>;

    using Coverage = std::function<bool(ushort)>;

    static QList<Property> properties(const QFontMetrics &fm, const QString &doubleFlat,
                                      const QString &doubleSharp);
    static QList<Property> properties(const Coverage &has, const QString &doubleFlat,
                                      const QString &doubleSharp);
    static void apply(QObject *root, const QList<Property> &props);
};
