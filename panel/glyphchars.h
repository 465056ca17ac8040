#ifndef GLYPHCHARS_H
#define GLYPHCHARS_H

#include <QFont>
#include <QFontMetrics>
#include <QObject>
#include <QString>

// Answers which musical glyphs the font it was made with can draw.
class SpecialChars : public QObject
{
    Q_OBJECT

public:
    explicit SpecialChars(const QFont& font = QFont(), QObject* parent = nullptr);

    QString doubleFlat() const;    // U+1D12B, or "B"
    QString doubleSharp() const;   // U+1D12A, or "x"

    QFontMetrics metrics;
};

#endif
