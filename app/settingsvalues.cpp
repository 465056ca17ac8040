/*
 * The converters take a QVariant that may be missing, of another type or out of range, and return
 * a value without reporting what they replaced. The whole-number settings pass through integer(),
 * so rounding and overflow are settled there, and the callers add their own limits. Only read and
 * decodable touch the store and catch its exceptions.
 */
#include "app/settingsvalues.h"

#include "strobe/band.h"

#include <QSettings>
#include <QtDebug>

#include <cmath>
#include <limits>
#include <new>

QVariant SettingsValues::read(const QSettings& settings, const QString& key)
{
    try {
        return settings.value(key);
    } catch (const std::bad_alloc&) {
        qWarning() << "preferences: cannot decode" << settings.group() + '/' + key << "in"
                   << settings.fileName() << "- using the default";
        return QVariant();
    }
}

bool SettingsValues::decodable(const QSettings& settings)
{
    // The key list is discarded; the call is made for the decoding it triggers.
    try {
        settings.allKeys();
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

int SettingsValues::integer(const QVariant& v, int fallback)
{
    if (!v.isValid())
        return fallback;
    const int type = v.userType();
    if (type == QMetaType::Double || type == QMetaType::Float) {
        // The range is checked while the value is still a double, because converting one outside
        // the int range is undefined. Halves round away from zero: 2.5 gives 3, -2.5 gives -3.
        const double d = v.toDouble();
        if (!std::isfinite(d) || d < std::numeric_limits<int>::min()
            || d > std::numeric_limits<int>::max())
            return fallback;
        return int(std::lround(d));
    }
    bool ok = false;
    // Read as 64 bits, so that 3000000000 is seen to be too large instead of wrapping. Text such
    // as "2.5" does not parse as an integer and gives the fallback.
    const qlonglong x = v.toLongLong(&ok);
    if (!ok || x < std::numeric_limits<int>::min() || x > std::numeric_limits<int>::max())
        return fallback;
    return int(x);
}

int SettingsValues::integer(const QVariant& v, int fallback, int lo, int hi)
{
    const int x = integer(v, fallback);
    // The fallback is returned even when it lies outside [lo, hi].
    return x >= lo && x <= hi ? x : fallback;
}

bool SettingsValues::boolean(const QVariant& v, bool fallback)
{
    return v.isValid() ? v.toBool() : fallback;
}

int SettingsValues::note(const QVariant& v, int fallback, int count)
{
    const int n = integer(v, fallback);
    // The fallback serves only a missing or unreadable value and is range-checked too. With count
    // 12, a stored 12 gives 0, not the fallback.
    return n >= 0 && n < count ? n : 0;
}

int SettingsValues::octave(const QVariant& v, int fallback)
{
    return integer(v, fallback, minOctave, maxOctave);
}

int SettingsValues::transpose(const QVariant& v, int fallback, int count)
{
    return integer(v, fallback, 0, count - 1);
}

int SettingsValues::cents(const QVariant& v, int fallback)
{
    return integer(v, fallback, minCents, maxCents);
}

double SettingsValues::concert(const QVariant& v, double fallback)
{
    if (!v.isValid())
        return fallback;
    bool ok = false;
    const double f = v.toDouble(&ok);
    return ok && f >= minConcert && f <= maxConcert ? f : fallback; // false for NaN
}

int SettingsValues::language(const QVariant& v, int fallback, int languages)
{
    return integer(v, fallback, 0, languages - 1);
}

int SettingsValues::sensitivity(const QVariant& v, int fallback)
{
    return integer(v, fallback, -3, 3);
}

QSize SettingsValues::size(const QVariant& v, const QSize& fallback)
{
    if (!v.canConvert<QSize>())
        return fallback;
    const QSize s = v.toSize();
    return s.width() >= 1 && s.height() >= 1 ? s : fallback;
}

QVector<QPoint> SettingsValues::bands(const QVariant& v)
{
    QVariantList entries;
    if (v.userType() == QMetaType::QPoint)
        entries.append(v); // a single point written by hand, without the list around it
    else if (v.userType() == QMetaType::QVariantList)
        entries = v.toList();
    QVector<QPoint> points;
    for (const QVariant& e : qAsConst(entries)) {
        if (e.userType() != QMetaType::QPoint)
            continue;
        const QPoint p = e.toPoint();
        if (Band::isBand(p.x(), p.y()))
            points.append(p);
    }
    return points.isEmpty() ? Band::defaultPoints() : points;
}

int SettingsValues::sensitivityIndex(double sense)
{
    // Zero would never leave the doubling loop, nor infinity the halving loop.
    if (!std::isfinite(sense) || !(sense > 0.0))
        return 0;
    int i = 0;
    // 0.1 doubles to 0.2, 0.4, 0.8 and gives -3; 10 halves to 5, 2.5, 1.25 and gives 3. Doubling
    // ends below 1.4, so the second loop never undoes the first.
    while (sense < 0.7) {
        sense *= 2.0;
        --i;
    }
    while (sense > 1.5) {
        sense /= 2.0;
        ++i;
    }
    return i;
}
