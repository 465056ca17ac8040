#include "app/preferences.h"

#include "app/mywindow.h"
#include "app/settingsvalues.h"
#include "app/sharedblock.h"
#include "scale/notenames.h"
#include "scale/scale.h"
#include "strobe/band.h"
#include "strobe/strobe.h"

#include <QFile>
#include <QSettings>
#include <QVariant>
#include <QtDebug>

namespace {

const QSize defaultSize(400, 450);

QVariant value(const QSettings& settings, const QString& key, const QVariant& fallback = {})
{
    const QVariant v = SettingsValues::read(settings, key);
    return v.isValid() ? v : fallback;
}

bool invoke(QObject* root, const char* function)
{
    if (!root)
        return false;
    if (!QMetaObject::invokeMethod(root, function)) {
        qWarning() << "preferences: the panel has no function" << function;
        return false;
    }
    return true;
}

void restoreWindow(QSettings& settings, QWidget* window)
{
    if (!window || window->restoreGeometry(value(settings, "geometry").toByteArray()))
        return;
    // A store from before "geometry" existed: its size and position serve once, and the
    // next save replaces them.
    window->resize(SettingsValues::size(value(settings, "size"), defaultSize));
    const QVariant pos = value(settings, "pos", window->pos());
    if (pos.canConvert<QPoint>() && pos.toPoint() != window->pos())
        window->move(pos.toPoint());
}

// A store that QSettings cannot decode would throw out of every later read and out of
// the save at exit. It is moved aside for the user, and the tuner starts from defaults.
void setAsideIfDamaged()
{
    const QString name = QSettings().fileName();
    {
        QSettings settings;
        if (SettingsValues::decodable(settings))
            return;
    }
    const QString aside = name + QStringLiteral(".damaged");
    QFile::remove(aside);
    if (QFile::rename(name, aside))
        qWarning() << "preferences:" << name << "cannot be read; kept as" << aside
                   << "and starting from the defaults";
    else
        qWarning() << "preferences:" << name << "cannot be read nor moved aside";
}

} // namespace

QString Preferences::group(int instance)
{
    return QStringLiteral("strobe") + QString::number(instance);
}

namespace {

int instanceOf(const QWidget* window)
{
    const auto* w = qobject_cast<const MyWindow*>(window);
    return w ? w->sharedBlock.instanceIndex() : 0;
}

} // namespace

QString Preferences::device(const QWidget* window, const QString& key)
{
    QSettings settings;
    settings.beginGroup(group(instanceOf(window)));
    return value(settings, key).toString();
}

void Preferences::setDevice(const QWidget* window, const QString& key, const QString& name)
{
    QSettings settings;
    // A store that cannot be decoded would throw while being written; the loader sets it
    // aside at start, and until then the pick is only not kept.
    if (!SettingsValues::decodable(settings)) {
        qWarning() << "preferences:" << settings.fileName() << "cannot be read; the" << key
                   << "is not kept";
        return;
    }
    settings.beginGroup(group(instanceOf(window)));
    settings.setValue(key, name);
    settings.endGroup();
    settings.sync();
    if (settings.status() != QSettings::NoError)
        qWarning() << "preferences: cannot write" << settings.fileName();
}

void Preferences::restoreGeometry(QWidget* window)
{
    setAsideIfDamaged();
    QSettings settings;
    settings.beginGroup(group(instanceOf(window)));
    restoreWindow(settings, window);
}

void Preferences::load(Strobe& strobe, QObject* root, SharedBlock* link)
{
    Scale& scale = strobe.scale;
    Canvas& canvas = strobe.canvas;
    const int instance = link ? link->instanceIndex() : 0;

    setAsideIfDamaged();
    QSettings settings;
    canvas.rootObject = root;
    settings.beginGroup(group(instance));
    // Off like their panel controls until the stored switches turn them on below.
    canvas.retro = false;
    canvas.hertz = false;
    canvas.map = false;
    // The peaks button starts off as well; a held spectrum with nothing captured would
    // otherwise cover the strobe disk and make the first click on peaks turn it off.
    strobe.specMode = SpecMode::Off;
    // Pitch detection starts as its panel control does, off: the two must step together
    // from there, or a click on auto asks the controller for single shot while it turns
    // continuous detection off.
    strobe.autoMode = AutoMode::Off;

    restoreWindow(settings, strobe.window);

    scale.setNote(0);

    const double concert = SettingsValues::concert(value(settings, "concert"), scale.refLink->factor);
    scale.setRef(concert);
    emit strobe.newConcert(QVariant(concert));

    scale.load(value(settings, "scaleFile").toString());

    const int count = scale.pitches.size();
    scale.setNote(SettingsValues::note(value(settings, "note"), scale.note, count));
    scale.setOctave(SettingsValues::octave(value(settings, "octave"), scale.octave));

    canvas.laserBright = SettingsValues::integer(value(settings, "laserBright"), canvas.laserBright);
    canvas.laserGamma = SettingsValues::integer(value(settings, "laserGamma"), canvas.laserGamma);

    strobe.loadBands(SettingsValues::bands(value(settings, "bands")));

    const int cents = SettingsValues::cents(value(settings, "cents"), scale.cents);
    const int trans = SettingsValues::transpose(value(settings, "transpose"), scale.trans, count);
    const int slack = SettingsValues::integer(value(settings, "slack"), strobe.slack);
    const int language =
        SettingsValues::language(value(settings, "noteLanguage"), scale.lang, NoteNames::languages);
    const int just = SettingsValues::integer(value(settings, "justification"), strobe.justTol);
    const int sense = SettingsValues::sensitivity(value(settings, "sensitivity"),
                                                  SettingsValues::sensitivityIndex(strobe.sense));
    if (root) {
        QVariant ignored;
        if (!QMetaObject::invokeMethod(root, "setPrefs", Q_RETURN_ARG(QVariant, ignored),
                                       Q_ARG(QVariant, cents), Q_ARG(QVariant, trans),
                                       Q_ARG(QVariant, slack), Q_ARG(QVariant, language),
                                       Q_ARG(QVariant, just), Q_ARG(QVariant, sense)))
            qWarning() << "preferences: the panel has no function setPrefs";
    } else {
        // No panel to apply them: the tuner still tunes as stored.
        scale.setCents(cents);
        strobe.setSlack(slack);
        strobe.setJust(just);
        strobe.setSense(sense);
        scale.setLang(language);
        scale.trans = trans;
    }

    scale.calcTrans();
    scale.setFreq();

    emit strobe.setPitch(
        QVariant(SettingsValues::note(value(settings, "note"), scale.note, scale.pitches.size())),
        QVariant(SettingsValues::octave(value(settings, "octave"), scale.octave)));

    // Each switch is turned on through its panel control, whose handler toggles the
    // strobe's flag, so the control and the flag cannot disagree.
    const struct
    {
        const char* key;
        void (Strobe::*toggle)();
    } switches[] = {{"hertz", &Strobe::hertz}, {"retro", &Strobe::retro}, {"map", &Strobe::map}};
    for (const auto& s : switches) {
        if (!SettingsValues::boolean(value(settings, s.key), true))
            continue;
        if (root)
            invoke(root, s.key);
        else
            (strobe.*s.toggle)();
    }

    if (instance != 0) {
        const bool slave = SettingsValues::boolean(value(settings, "slave"), false);
        if (root) {
            // The panel turns its auto control into the slave switch only through this call.
            invoke(root, "enslave");
            if (!slave)
                invoke(root, "enslave");
        } else if (slave && link) {
            link->enslave();
        }
    }

    canvas.centsAvg = SettingsValues::boolean(value(settings, "centsAvg"), canvas.centsAvg);
    settings.endGroup();
}

void Preferences::save(Strobe& strobe, const SharedBlock* link)
{
    if (strobe.bands.isEmpty())
        return;
    const Scale& scale = strobe.scale;
    const Canvas& canvas = strobe.canvas;
    const int instance = link ? link->instanceIndex() : 0;

    QSettings settings;
    settings.beginGroup(group(instance));
    if (strobe.window)
        settings.setValue("geometry", strobe.window->saveGeometry());
    settings.remove("size");
    settings.remove("pos");
    if (instance != 0)
        settings.setValue("slave", link->isFollowing());
    settings.setValue("retro", canvas.retro);
    settings.setValue("hertz", canvas.hertz);
    settings.setValue("map", canvas.map);
    settings.setValue("centsAvg", canvas.centsAvg);
    settings.setValue("slack", strobe.slack);
    QVariantList points;
    for (const Band* b : strobe.bands)
        points.append(QPoint(b->num, b->den));
    settings.setValue("bands", points);
    settings.setValue("note", scale.note);
    settings.setValue("octave", scale.octave);
    settings.setValue("cents", scale.cents);
    settings.setValue("transpose", scale.trans);
    settings.setValue("concert", scale.refLink->factor);
    settings.setValue("noteLanguage", scale.lang);
    settings.setValue("justification", strobe.justTol);
    settings.setValue("laserBright", canvas.laserBright);
    settings.setValue("laserGamma", canvas.laserGamma);
    if (!scale.fileName.isEmpty())
        settings.setValue("scaleFile", scale.fileName);
    settings.setValue("sensitivity", SettingsValues::sensitivityIndex(strobe.sense));
    settings.endGroup();

    // QSettings writes through a temporary file and a rename, so a crash now leaves the
    // old file or the new one, never half of one. A failure must not pass in silence.
    settings.sync();
    if (settings.status() != QSettings::NoError)
        qWarning() << "preferences: cannot write" << settings.fileName();
}
