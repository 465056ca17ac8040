#ifndef STRETCHSTYLE_H
#define STRETCHSTYLE_H

#include <QString>

#include <array>

// How a piano is stretched: per region of the keyboard, the interval that is made beatless
// between a key and its partner towards the middle. An interval lower:upper makes partial
// `lower` of the lower key coincide with partial `upper` of the upper key: the octaves 2:1,
// 4:2, 6:3 and 8:4, the double octave 4:1 and the twelfth 3:1.
//
// Regions, by key (1 = A0):
//   low bass  A0..B1   (1..15)   wound strings whose fundamentals a strobe hardly hears
//   bass      C2..G#3  (16..36)
//   middle    A3..A5   (37..61)  the temperament octave A3..A4 and the octave above it
//   treble    A#5..B6  (62..75)
//   top       C7..C8   (76..88)
// Written as five intervals in that order, "6:3,4:2,4:2,2:1,2:1", or one for every region.
// The middle region's interval tunes A3 to A4, so it must be one of the octaves.
class StretchStyle
{
public:
    enum Region { LowBass, Bass, Middle, Treble, Top };
    static constexpr int regions = 5;

    struct Interval
    {
        int lower = 2; // partial of the lower key
        int upper = 1; // partial of the upper key
        // Keys between the two notes: 12 for the octaves, 24 for 4:1, 19 for 3:1.
        int keys() const;
        QString text() const;
        bool operator==(const Interval& o) const { return lower == o.lower && upper == o.upper; }
    };

    std::array<Interval, regions> intervals;

    // 6:3 in the low bass, 4:2 in the bass and the middle, 2:1 above. Measured with the
    // typical grand of InharmonicityModel, it puts A0 about 14 cents flat and C8 about 17
    // cents sharp of equal temperament, inside the published range for grands (10 to 30
    // cents at either end). 4:2 up to the top instead drives C8 past 40 cents.
    static StretchStyle standard();
    // Reads the written form; false with a message (and `style` unchanged) otherwise.
    static bool parse(const QString& text, StretchStyle& style, QString& error);
    QString text() const;

    static Region regionOf(int key);
    static int firstKey(Region region);
    static int lastKey(Region region);
    static QString regionName(Region region);

    bool operator==(const StretchStyle& o) const { return intervals == o.intervals; }
};

#endif // STRETCHSTYLE_H
