/*
 * Turns the written list of intervals into one interval per region and back, and maps keys to
 * regions through a single table of first keys. Parsing splits the text, matches each part against
 * the known intervals, then checks the middle region. It works on a local copy that is assigned
 * only after the last check.
 */
#include "scale/stretchstyle.h"

#include <QStringList>

namespace {

// The extra entry 89 is one past the last key, so lastKey() of the top region gives 88 without a
// special case.
constexpr int firstKeys[StretchStyle::regions + 1] = {1, 16, 37, 62, 76, 89};
const char* const regionNames[StretchStyle::regions] = {"low bass", "bass", "middle", "treble", "top"};

constexpr StretchStyle::Interval known[] = {{2, 1}, {4, 2}, {6, 3}, {8, 4}, {4, 1}, {3, 1}};

bool parseInterval(const QString& text, StretchStyle::Interval& interval)
{
    const QStringList parts = text.trimmed().split(QLatin1Char(':'));
    if (parts.size() != 2)
        return false;
    bool okLower = false;
    bool okUpper = false;
    const StretchStyle::Interval i {parts.at(0).trimmed().toInt(&okLower),
                                    parts.at(1).trimmed().toInt(&okUpper)};
    if (!okLower || !okUpper)
        return false;
    for (const StretchStyle::Interval& k : known)
        if (k == i) {
            interval = i;
            return true;
        }
    return false;
}

} // namespace

int StretchStyle::Interval::keys() const
{
    // 8:4 is neither 3 nor 4 times its upper partial, so it falls through to 12, as do the other
    // octaves.
    if (lower == 3 * upper)
        return 19;
    return lower == 4 * upper ? 24 : 12;
}

QString StretchStyle::Interval::text() const
{
    return QStringLiteral("%1:%2").arg(lower).arg(upper);
}

StretchStyle StretchStyle::standard()
{
    StretchStyle s;
    s.intervals = {Interval {6, 3}, Interval {4, 2}, Interval {4, 2}, Interval {2, 1}, Interval {2, 1}};
    return s;
}

bool StretchStyle::parse(const QString& text, StretchStyle& style, QString& error)
{
    const QStringList parts = text.split(QLatin1Char(','));
    // Empty text splits into one empty part, so it passes this count and is refused by
    // parseInterval().
    if (parts.size() != 1 && parts.size() != regions) {
        error = QStringLiteral("style '%1': give one interval or %2 (low bass, bass, middle, treble, "
                               "top), separated by commas")
                    .arg(text)
                    .arg(regions);
        return false;
    }
    StretchStyle parsed;
    for (int r = 0; r < regions; ++r) {
        const QString& part = parts.at(parts.size() == 1 ? 0 : r);
        if (!parseInterval(part, parsed.intervals[size_t(r)])) {
            error = QStringLiteral("style: '%1' is not one of 2:1, 4:2, 6:3, 8:4, 4:1, 3:1")
                        .arg(part.trimmed());
            return false;
        }
    }
    const Interval middle = parsed.intervals[Middle];
    // A single interval is copied to the middle as well, so "4:1" or "3:1" alone is refused here.
    if (middle.keys() != 12) {
        error = QStringLiteral("style: the middle region tunes the temperament octave A3..A4 and "
                               "needs an octave (2:1, 4:2, 6:3 or 8:4), not %1")
                    .arg(middle.text());
        return false;
    }
    style = parsed;
    return true;
}

QString StretchStyle::text() const
{
    QStringList parts;
    for (const Interval& i : intervals)
        parts << i.text();
    return parts.join(QLatin1Char(','));
}

StretchStyle::Region StretchStyle::regionOf(int key)
{
    int r = 0;
    // Key 40 passes 16 and 37 and stops before 62, giving region 2. Keys below 1 land in the low
    // bass, keys above 88 in the top.
    while (r + 1 < regions && key >= firstKeys[r + 1])
        ++r;
    return Region(r);
}

int StretchStyle::firstKey(Region region)
{
    return firstKeys[region];
}

int StretchStyle::lastKey(Region region)
{
    return firstKeys[region + 1] - 1;
}

QString StretchStyle::regionName(Region region)
{
    return QLatin1String(regionNames[region]);
}
