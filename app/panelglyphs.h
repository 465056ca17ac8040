#ifndef PANELGLYPHS_H
#define PANELGLYPHS_H

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

#include "panel/specialchars.h"

class QObject;

// The glyph properties of the panel's root item: add, delete, flats, sharps and its
// symbols, each as SpecialChars decides it for the application font.
class PanelGlyphs
{
public:
    using Property = QPair<const char*, QVariant>;

    static QList<Property> properties(const SpecialChars& chars);
    static QList<Property> properties(const SpecialChars::Coverage& has);
    static void apply(QObject* root, const QList<Property>& props);
};

#endif // PANELGLYPHS_H
