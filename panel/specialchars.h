#ifndef SPECIALCHARS_H
#define SPECIALCHARS_H

#include <QChar>
#include <QFont>
#include <QFontMetrics>
#include <QObject>
#include <QString>

#include <functional>

// Answers which musical glyphs the font it was made with can draw. The one place that
// decides each symbol of the panel and the strobe display, and its ASCII stand-in.
class SpecialChars : public QObject
{
    Q_OBJECT

public:
    explicit SpecialChars(const QFont& font = QFont(), QObject* parent = nullptr);

    // Symbol and stand-in: Add U+2295 "+", Remove U+2297 "x", Flat U+266D "b",
    // Sharp U+266F "#", DoubleFlat U+1D12B "B", DoubleSharp U+1D12A "x", Cross U+2723
    // "+", Info U+2139 "i", Freeze U+2746 "*", BeepNote U+266A "d", LeftArrow U+2190 "<",
    // RightArrow U+2192 ">".
    enum Glyph {
        Add,
        Remove,
        Flat,
        Sharp,
        DoubleFlat,
        DoubleSharp,
        Cross,
        Info,
        Freeze,
        BeepNote,
        LeftArrow,
        RightArrow
    };
    // Whether the font draws one UTF-16 unit.
    using Coverage = std::function<bool(QChar)>;

    // The symbol when `has` covers it, else its stand-in. A symbol beyond 16 bits counts
    // only when both halves of its surrogate pair are covered, so the answer is never half
    // a pair. Add shows only beside the Remove symbol: a circled plus next to a plain "x"
    // would not read as a pair of buttons.
    static QString glyph(Glyph g, const Coverage& has);
    QString glyph(Glyph g) const;

    QString doubleFlat() const;  // U+1D12B, or "B"
    QString doubleSharp() const; // U+1D12A, or "x"

    QFontMetrics metrics;
};

#endif // SPECIALCHARS_H
