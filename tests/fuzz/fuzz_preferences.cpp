// libFuzzer target for the preference store as the tuner reads it at start: any text in
// the store file must give values that neither crash nor hang the tuner nor poison its
// frequency arithmetic with infinities or NaNs.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "app/settingsvalues.h"
#include "strobe/band.h"

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

QTemporaryDir& scratch()
{
    static QTemporaryDir dir(QDir::tempPath() + "/fuzz_preferencesXXXXXX");
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A fresh name each time: QSettings caches what it parsed by file name and time.
    static int run = 0;
    const QString name = scratch().filePath(QString::number(++run) + ".conf");
    {
        QFile f(name);
        if (!f.open(QIODevice::WriteOnly))
            std::abort();
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    {
        QSettings settings(name, QSettings::IniFormat);
        settings.beginGroup("strobe0");
        const int count = 12; // the built-in scale
        const double concert = SettingsValues::concert(SettingsValues::read(settings, "concert"), 440.0);
        const int note = SettingsValues::note(SettingsValues::read(settings, "note"), 0, count);
        const int octave = SettingsValues::octave(SettingsValues::read(settings, "octave"), 4);
        const int cents = SettingsValues::cents(SettingsValues::read(settings, "cents"), 0);
        const int trans =
            SettingsValues::transpose(SettingsValues::read(settings, "transpose"), 0, count);
        const int language =
            SettingsValues::language(SettingsValues::read(settings, "noteLanguage"), 1, 10);
        const int sense = SettingsValues::sensitivity(SettingsValues::read(settings, "sensitivity"), 0);
        const QSize size = SettingsValues::size(SettingsValues::read(settings, "size"), QSize(400, 450));
        const QVector<QPoint> bands = SettingsValues::bands(SettingsValues::read(settings, "bands"));
        SettingsValues::integer(SettingsValues::read(settings, "slack"), 5);
        SettingsValues::integer(SettingsValues::read(settings, "justification"), 4);
        SettingsValues::integer(SettingsValues::read(settings, "laserBright"), 80);
        SettingsValues::boolean(SettingsValues::read(settings, "map"), true);
        SettingsValues::read(settings, "geometry").toByteArray();
        SettingsValues::read(settings, "scaleFile").toString();

        check(note >= 0 && note < count);
        check(trans >= 0 && trans < count);
        check(language >= 0 && language < 10);
        check(sense >= -3 && sense <= 3);
        check(size.width() >= 1 && size.height() >= 1);
        // The target frequency: concert * 2^(cents / 1200) * 2^(octave - 4).
        const double hz = concert * std::exp2(cents / 1200.0) * std::exp2(octave - 4);
        check(std::isfinite(hz) && hz > 0.0);
        // The band list: a reference band, and every ratio to it finite and positive.
        check(!bands.isEmpty());
        const double r0 = Band::ratioOf(bands.first().x(), bands.first().y());
        for (const QPoint& p : bands) {
            const double q = Band::ratioOf(p.x(), p.y()) / r0;
            check(std::isfinite(q) && q > 0.0 && std::isfinite(0.5 / q));
        }
    }
    QFile::remove(name);
    return 0;
}
