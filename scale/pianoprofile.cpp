/*
 * Keeps a piano's sampled notes and tuning settings and moves them to and from JSON. Reading runs
 * from load() through fromJson() to readSample() and fills a separate profile, which replaces the
 * object only after the checks have passed; writing runs from save() through toJson() to
 * writeSample(). load(), fromJson() and save() return an error message, empty on success. Members
 * the code does not know travel in extra from reading to writing. addSample() keeps the samples
 * sorted by key, one per key, and the model, style and temperament are worked out from the stored
 * data on request.
 */
#include "scale/pianoprofile.h"

#include "scale/pianokeyboard.h"
#include "scale/scalareader.h"
#include "scale/stretchstyle.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

const QString PianoProfile::formatName = QStringLiteral("vorabell piano profile");

namespace {

// The members fromJson() understands. One listed here but not read there would be lost at the next
// save, since it would not reach extra either.
const QStringList profileKeys = {QStringLiteral("format"), QStringLiteral("version"),
                                 QStringLiteral("name"),   QStringLiteral("concert_hz"),
                                 QStringLiteral("scale"),  QStringLiteral("style"),
                                 QStringLiteral("samples")};
// "note" is listed although readSample() does not read it, which keeps the derived name out of
// extra.
const QStringList sampleKeys = {
    QStringLiteral("key"),    QStringLiteral("note"),           QStringLiteral("f1_hz"),
    QStringLiteral("B"),      QStringLiteral("residual_cents"), QStringLiteral("partials"),
    QStringLiteral("sampled")};

QJsonObject unknownMembers(const QJsonObject& o, const QStringList& known)
{
    QJsonObject rest;
    for (auto it = o.begin(); it != o.end(); ++it)
        if (!known.contains(it.key()))
            rest.insert(it.key(), it.value());
    return rest;
}

// Both bounds are included, so a caller that wants an open range tests the ends itself, as
// fromJson() does for the concert pitch. On failure out keeps its old value.
bool finiteNumber(const QJsonValue& v, double low, double high, double& out)
{
    if (!v.isDouble())
        return false;
    const double x = v.toDouble();
    if (!std::isfinite(x) || x < low || x > high)
        return false;
    out = x;
    return true;
}

// One sample's members; an empty string when they are usable.
QString readSample(const QJsonValue& value, int index, PianoSample& s)
{
    // Messages count samples from 1, while index counts from 0.
    const QString where = QStringLiteral("sample %1: ").arg(index + 1);
    if (!value.isObject())
        return where + QStringLiteral("not an object");
    const QJsonObject o = value.toObject();
    const QJsonValue key = o.value(QStringLiteral("key"));
    if (!key.isDouble() || key.toDouble() != std::floor(key.toDouble())
        || !PianoKeyboard::isKey(int(key.toDouble())))
        return where + QStringLiteral("\"key\" must be a whole number from 1 (A0) to 88 (C8)");
    s.key = int(key.toDouble());
    if (!finiteNumber(o.value(QStringLiteral("f1_hz")), 1e-3, 1e5, s.f1Hz) || s.f1Hz <= 0.0)
        return where + QStringLiteral("\"f1_hz\" must be a frequency in Hz");
    // A B of 0 is accepted and stored, but InharmonicityModel leaves it out of the fit because it
    // has no logarithm.
    if (!finiteNumber(o.value(QStringLiteral("B")), 0.0, 1.0, s.B))
        return where + QStringLiteral("\"B\" must be a number from 0 to 1");
    if (o.contains(QStringLiteral("residual_cents"))
        && !finiteNumber(o.value(QStringLiteral("residual_cents")), 0.0, 1e6, s.residualCents))
        return where + QStringLiteral("\"residual_cents\" must be a number of cents, 0 or more");
    // A missing count is stored as 0; a fraction such as 7.5 is refused rather than cut to 7.
    double partials = 0.0;
    if (o.contains(QStringLiteral("partials"))
        && (!finiteNumber(o.value(QStringLiteral("partials")), 0.0, 1e6, partials)
            || partials != std::floor(partials)))
        return where + QStringLiteral("\"partials\" must be a whole number");
    s.partials = int(partials);
    const QJsonValue sampled = o.value(QStringLiteral("sampled"));
    if (sampled.isString()) {
        // Qt reads an ISO text without a zone as local time; the conversion to UTC below gives all
        // stored times one reference.
        s.sampled = QDateTime::fromString(sampled.toString(), Qt::ISODate);
        if (!s.sampled.isValid())
            return where
                + QStringLiteral("\"sampled\" must be a date and time like 2026-12-13T20:00:00Z");
        s.sampled = s.sampled.toUTC();
    } else if (!sampled.isUndefined() && !sampled.isNull()) {
        return where + QStringLiteral("\"sampled\" must be a date and time like 2026-12-13T20:00:00Z");
    }
    s.extra = unknownMembers(o, sampleKeys);
    return QString();
}

QJsonObject writeSample(const PianoSample& s)
{
    // Starting from the unknown members lets the inserts below win if a name occurs in both.
    QJsonObject o = s.extra;
    o.insert(QStringLiteral("key"), s.key);
    // Written for the reader of the file; the key is what counts when it is read back.
    o.insert(QStringLiteral("note"), PianoKeyboard::name(s.key));
    o.insert(QStringLiteral("f1_hz"), s.f1Hz);
    o.insert(QStringLiteral("B"), s.B);
    o.insert(QStringLiteral("residual_cents"), s.residualCents);
    o.insert(QStringLiteral("partials"), s.partials);
    // An unset time becomes null, which readSample() accepts as no time.
    o.insert(QStringLiteral("sampled"),
             s.sampled.isValid() ? QJsonValue(s.sampled.toUTC().toString(Qt::ISODate)) : QJsonValue());
    return o;
}

} // namespace

bool PianoProfile::addSample(const PianoSample& sample, bool* replaced)
{
    if (replaced)
        *replaced = false;
    if (!PianoKeyboard::isKey(sample.key))
        return false;
    // The binary search needs samples sorted by key, and inserting at the place it finds keeps
    // them so: with keys 10 and 40 present, key 28 goes in before 40.
    auto at = std::lower_bound(samples.begin(), samples.end(), sample.key,
                               [](const PianoSample& s, int key) { return s.key < key; });
    if (at != samples.end() && at->key == sample.key) {
        *at = sample;
        if (replaced)
            *replaced = true;
    } else {
        samples.insert(at, sample);
    }
    return true;
}

// The pointer refers into samples, so it must not be used after the list changes.
const PianoSample* PianoProfile::sampleOf(int key) const
{
    for (const PianoSample& s : samples)
        if (s.key == key)
            return &s;
    return nullptr;
}

// Fits afresh on each call, so the result reflects the samples of that moment and does not follow
// later ones.
InharmonicityModel PianoProfile::model() const
{
    QList<InharmonicityModel::Sample> list;
    for (const PianoSample& s : samples)
        list.append({s.key, s.B});
    return InharmonicityModel(list);
}

StretchStyle PianoProfile::stretchStyle() const
{
    // An empty style text means the standard style.
    StretchStyle s = StretchStyle::standard();
    QString error;
    if (!style.isEmpty())
        StretchStyle::parse(style, s, error); // a loaded profile's style was checked then
    return s;
}

bool PianoProfile::temperament(StretchCurve::Temperament& temperament, QString& error) const
{
    // No scale file means equal temperament, and nothing is read from disk.
    if (scaleFile.isEmpty()) {
        temperament = StretchCurve::equalTemperament();
        return true;
    }
    // The scale file is read at each call, so one that has gone missing or changed shows up here
    // and not in load(), which only stores its name.
    if (!StretchCurve::temperamentOf(ScalaReader::read(scaleFile), temperament, error)) {
        error = scaleFile + QStringLiteral(": ") + error;
        return false;
    }
    return true;
}

QString PianoProfile::load(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return path + QStringLiteral(": ") + file.errorString();
    if (file.size() > maxFileBytes)
        return path + QStringLiteral(": not a piano profile (larger than %1 bytes)").arg(maxFileBytes);
    // The read has its own bound because size() can report 0 for a pipe or device.
    const QString error = fromJson(file.read(maxFileBytes + 1));
    return error.isEmpty() ? error : path + QStringLiteral(": ") + error;
}

QString PianoProfile::fromJson(const QByteArray& json)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return QStringLiteral("not a piano profile: damaged JSON at byte %1 (%2)")
            .arg(parseError.offset)
            .arg(parseError.errorString());
    // Checked ahead of the other members so that unrelated JSON gets this message and not a
    // complaint about its version.
    if (!doc.isObject() || doc.object().value(QStringLiteral("format")).toString() != formatName)
        return QStringLiteral("not a piano profile (no \"format\": \"%1\")").arg(formatName);
    const QJsonObject o = doc.object();

    const QJsonValue version = o.value(QStringLiteral("version"));
    if (!version.isDouble() || version.toDouble() != std::floor(version.toDouble())
        || version.toDouble() < 1)
        return QStringLiteral("\"version\" must be a whole number, 1 or more");
    // Compared as a double, so a huge version number needs no cast to int.
    if (version.toDouble() > formatVersion)
        return QStringLiteral("profile format version %1 is newer than this vorabell reads (%2)")
            .arg(version.toDouble())
            .arg(formatVersion);

    // Collects the result apart from this object: an early return below leaves the current profile
    // as it was.
    PianoProfile p;
    const QJsonValue name = o.value(QStringLiteral("name"));
    if (!name.isUndefined() && !name.isString())
        return QStringLiteral("\"name\" must be a string");
    p.name = name.toString();
    // The concert pitches the panel and the command line take: whatever they accept must
    // load again once saved.
    if (o.contains(QStringLiteral("concert_hz"))
        && (!finiteNumber(o.value(QStringLiteral("concert_hz")), 99.95, 999.95, p.concertHz)
            || p.concertHz == 99.95 || p.concertHz == 999.95))
        return QStringLiteral("\"concert_hz\" must be a pitch in Hz from 100 to 999");
    const QJsonValue scale = o.value(QStringLiteral("scale"));
    if (!scale.isUndefined() && !scale.isNull() && !scale.isString())
        return QStringLiteral("\"scale\" must be a file name or null");
    // Missing and null both give an empty name here, which temperament() takes as equal
    // temperament.
    p.scaleFile = scale.toString();
    const QJsonValue style = o.value(QStringLiteral("style"));
    if (!style.isUndefined() && !style.isString())
        return QStringLiteral("\"style\" must be a string");
    p.style = style.toString();
    if (!p.style.isEmpty()) {
        // Parsed only to check it; the profile keeps the text, and stretchStyle() parses it again
        // when asked.
        StretchStyle parsed;
        QString styleError;
        if (!StretchStyle::parse(p.style, parsed, styleError))
            return styleError;
    }

    const QJsonValue samples = o.value(QStringLiteral("samples"));
    if (!samples.isUndefined() && !samples.isArray())
        return QStringLiteral("\"samples\" must be a list");
    const QJsonArray list = samples.toArray();
    for (int i = 0; i < list.size(); ++i) {
        PianoSample s;
        const QString error = readSample(list.at(i), i, s);
        if (!error.isEmpty())
            return error;
        // Must come before addSample(), which would silently overwrite the earlier sample of that
        // key.
        if (p.sampleOf(s.key))
            return QStringLiteral("sample %1: key %2 (%3) is sampled twice")
                .arg(i + 1)
                .arg(s.key)
                .arg(PianoKeyboard::name(s.key));
        p.addSample(s);
    }
    p.extra = unknownMembers(o, profileKeys);
    *this = p;
    return QString();
}

QByteArray PianoProfile::toJson() const
{
    // As in writeSample(), the unknown members go in first so that the profile's own values
    // replace any of the same name.
    QJsonObject o = extra;
    o.insert(QStringLiteral("format"), formatName);
    o.insert(QStringLiteral("version"), formatVersion);
    o.insert(QStringLiteral("name"), name);
    o.insert(QStringLiteral("concert_hz"), concertHz);
    // Null stands for no scale file, and fromJson() turns it back into an empty name.
    o.insert(QStringLiteral("scale"), scaleFile.isEmpty() ? QJsonValue() : QJsonValue(scaleFile));
    o.insert(QStringLiteral("style"), style);
    QJsonArray list;
    for (const PianoSample& s : samples)
        list.append(writeSample(s));
    o.insert(QStringLiteral("samples"), list);
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

QString PianoProfile::save(const QString& path) const
{
    // QSaveFile writes to a temporary file and puts it in place of the target on commit(), so a
    // failed save leaves an existing profile intact.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return path + QStringLiteral(": ") + file.errorString();
    const QByteArray bytes = toJson();
    // A short write skips commit(), and the unfinished file is then discarded when file is
    // destroyed.
    if (file.write(bytes) != bytes.size() || !file.commit())
        return path + QStringLiteral(": ") + file.errorString();
    return QString();
}
