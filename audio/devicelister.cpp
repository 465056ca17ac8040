#include "audio/devicelister.h"

#include "audio/pulsewatcher.h"

#include <QTimer>

#include <algorithm>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace {

// Qt's sound server backend learns of a new device from the server as we do, but on its
// own thread and a little later (within about 100 ms here). A device announced by the
// server is looked for in Qt's list this many times, this far apart, before it is handed
// over without a handle (opening it then looks once more).
constexpr int ResolveTries = 6;
constexpr int ResolvePauseMs = 100;
// Qt's default device costs no listing: a new default is waited for in short steps.
constexpr int DefaultTries = 25;
constexpr int DefaultPauseMs = 20;

// Real devices keep their order and come first; monitors follow in theirs.
void monitorsLast(QList<DeviceLister::Device>& devices)
{
    std::stable_partition(devices.begin(), devices.end(),
                          [](const DeviceLister::Device& d) { return !d.monitor; });
}

} // namespace

bool DeviceLister::Listing::sameShown(const Listing& o) const
{
    if (defaultName != o.defaultName || devices.size() != o.devices.size())
        return false;
    for (int i = 0; i < devices.size(); ++i) {
        if (!devices.at(i).sameShown(o.devices.at(i)))
            return false;
    }
    return true;
}

bool DeviceLister::Listing::operator==(const Listing& o) const
{
    if (!sameShown(o))
        return false;
    for (int i = 0; i < devices.size(); ++i) {
        if (devices.at(i).info != o.devices.at(i).info)
            return false;
    }
    return true;
}

DeviceLister::DeviceLister(QAudio::Mode mode, int pollIntervalMs)
    : mode(mode)
    , pollIntervalMs(pollIntervalMs)
{
    qRegisterMetaType<DeviceLister::Listing>();
    connect(this, &DeviceLister::found, this, &DeviceLister::adopt, Qt::QueuedConnection);
}

DeviceLister::~DeviceLister()
{
    stop();
}

bool DeviceLister::offered(const QString& realm, const QString& name, bool alsaOnly)
{
    if (name.isEmpty())
        return false;
    if (realm == QLatin1String("alsa"))
        return name.contains(QLatin1String("CARD=")) || (alsaOnly && name == QLatin1String("default"));
    return true;
}

DeviceLister::Listing DeviceLister::take(QAudio::Mode mode)
{
    Listing listing;
    const QList<QAudioDeviceInfo> all = QAudioDeviceInfo::availableDevices(mode);
    bool alsaOnly = true;
    for (const QAudioDeviceInfo& device : all) {
        if (device.realm() != QLatin1String("alsa") && !device.deviceName().isEmpty())
            alsaOnly = false;
    }
    for (const QAudioDeviceInfo& device : all) {
        if (!offered(device.realm(), device.deviceName(), alsaOnly))
            continue;
        Device d;
        d.name = device.deviceName();
        d.description = d.name;
        d.monitor =
            device.realm() != QLatin1String("alsa") && d.name.endsWith(QLatin1String(".monitor"));
        d.info = device;
        listing.devices.append(d);
    }
    monitorsLast(listing.devices);
    const QAudioDeviceInfo deflt = mode == QAudio::AudioInput ? QAudioDeviceInfo::defaultInputDevice()
                                                              : QAudioDeviceInfo::defaultOutputDevice();
    listing.defaultName = deflt.deviceName();
    return listing;
}

QAudioDeviceInfo DeviceLister::find(QAudio::Mode mode, const QString& name)
{
    const QAudioDeviceInfo deflt = mode == QAudio::AudioInput ? QAudioDeviceInfo::defaultInputDevice()
                                                              : QAudioDeviceInfo::defaultOutputDevice();
    if (deflt.deviceName() == name)
        return deflt;
    const QList<QAudioDeviceInfo> all = QAudioDeviceInfo::availableDevices(mode);
    for (const QAudioDeviceInfo& device : all) {
        if (device.deviceName() == name)
            return device;
    }
    return QAudioDeviceInfo();
}

void DeviceLister::setSource(Source s, Watch w)
{
    source = std::move(s);
    watch = std::move(w);
}

DeviceLister::Listing DeviceLister::list()
{
    ++listingCount;
    if (source)
        return source();
    // Asked once: Qt connects to a server only once per process too, and would not see
    // one that starts later.
    if (!serverAsked) {
        serverAsked = true;
        server = std::make_unique<PulseWatcher>(mode);
        if (!server->connect())
            server.reset();
    }
    QList<PulseWatcher::Device> found;
    Listing listing;
    serverLost = false;
    if (!server)
        return take(mode);
    if (!server->list(found, listing.defaultName)
        && !(server->reconnect() && server->list(found, listing.defaultName))) {
        // The server went away (it crashed, or is being restarted): its devices are not
        // known to be gone. Qt's list is then the stale one of its own lost connection,
        // or none at all, which would end the program; the lister keeps what it had and
        // looks for the server again.
        serverLost = true;
        return QThread::currentThread() == &thread ? seen : take(mode);
    }
    for (const PulseWatcher::Device& f : qAsConst(found)) {
        Device d;
        d.name = f.name;
        d.description = f.description.isEmpty() ? f.name : f.description;
        d.monitor = f.monitor;
        listing.devices.append(d);
    }
    monitorsLast(listing.devices);
    return listing;
}

void DeviceLister::lowerThisThreadsPriority()
{
#ifdef Q_OS_LINUX
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), BackgroundNice);
#endif
}

void DeviceLister::refresh()
{
    current = list();
    listed = true;
}

void DeviceLister::start()
{
    if (running)
        return;
    running = true;
    seen = current; // the thread is not running: nothing else touches it now
    // Both live, work and die on the lister's thread; deleted once its loop ends.
    QObject* w = new QObject;
    w->moveToThread(&thread);
    connect(&thread, &QThread::finished, w, &QObject::deleteLater);
    worker = w;
    auto notifier = [this] { notify(); };
    if (watch)
        watching = watch(notifier);
    else if (server)
        watching = server->subscribe(notifier);
    // Polls where nothing notifies; where the server does, only while it is away.
    if (!watching || (server && !watch)) {
        auto* timer = new QTimer;
        timer->setInterval(pollIntervalMs);
        timer->moveToThread(&thread);
        if (!watching)
            connect(&thread, &QThread::started, timer, QOverload<>::of(&QTimer::start));
        else
            serverPoll = timer;
        connect(&thread, &QThread::finished, timer, &QObject::deleteLater);
        connect(timer, &QTimer::timeout, w, [this] { relist(); });
    }
    // Finding Qt's handles takes a full enumeration of every audio back end (ALSA parses
    // its whole configuration), right when the window is being built. Qt's LowPriority
    // means nothing to Linux's normal scheduler, so the thread lowers its own nice value:
    // on a busy machine it then yields to the window and the audio tick, on an idle one
    // it runs as fast as before.
    connect(
        &thread, &QThread::started, w, [] { lowerThisThreadsPriority(); }, Qt::DirectConnection);
    thread.start(QThread::LowPriority);
    // The first listing was the quick one, without Qt's handles: find them now, off the
    // owner's thread.
    if (watching)
        notify();
}

void DeviceLister::stop()
{
    if (!running)
        return;
    running = false;
    if (watching && server && !watch)
        server->subscribe(nullptr); // returns once no notification is under way
    watching = false;
    thread.requestInterruption(); // a resolve between its tries gives up
    thread.quit();
    thread.wait();
    worker = nullptr;
    serverPoll = nullptr;
}

void DeviceLister::notify()
{
    if (pending.exchange(true))
        return;
    QObject* w = worker.load();
    if (w)
        QMetaObject::invokeMethod(
            w, [this] { relist(); }, Qt::QueuedConnection);
}

DeviceLister::Choice DeviceLister::choose(const QString& openName, const QString& pickedName) const
{
    const QStringList listed = names();
    Choice c;
    c.defaultRow = std::max(0, int(listed.indexOf(current.defaultName)));
    const int open = listed.indexOf(openName);
    const int picked = pickedName.isEmpty() ? -1 : int(listed.indexOf(pickedName));
    c.toPicked = picked >= 0 && picked != open
        && (!current.devices.at(picked).info.isNull() || pickedName == current.defaultName);
    c.row = c.defaultRow;
    if (c.toPicked) {
        c.row = picked;
    } else if (open >= 0) {
        c.keepsOpen = true;
        c.row = open;
    }
    return c;
}

bool DeviceLister::deviceAt(int index, Device& device) const
{
    if (index < 0 || index >= current.devices.size())
        return false;
    device = current.devices.at(index);
    if (device.info.isNull())
        device.info = find(mode, device.name);
    return true;
}

QStringList DeviceLister::names() const
{
    QStringList list;
    for (const Device& device : current.devices)
        list.append(device.name);
    return list;
}

QStringList DeviceLister::descriptions() const
{
    QStringList list;
    for (const Device& device : current.devices)
        list.append(device.description);
    return list;
}

void DeviceLister::relist()
{
    pending = false;
    Listing listing = list();
    if (serverPoll) {
        if (serverLost) {
            if (!serverPoll->isActive())
                serverPoll->start();
            return;
        }
        serverPoll->stop();
    }
    // Handles found before stay valid for devices listed under the same name.
    for (Device& d : listing.devices) {
        if (!d.info.isNull())
            continue;
        for (const Device& s : qAsConst(seen.devices)) {
            if (s.name == d.name) {
                d.info = s.info;
                break;
            }
        }
    }
    if (!source)
        resolveDefault(listing);
    handOver(listing);
    if (!source && resolve(listing))
        handOver(listing);
}

void DeviceLister::handOver(const Listing& listing)
{
    if (listing == seen)
        return;
    seen = listing;
    emit found(listing, QPrivateSignal());
}

void DeviceLister::resolveDefault(Listing& listing)
{
    Device* deflt = nullptr;
    for (Device& d : listing.devices) {
        if (d.name == listing.defaultName && d.info.isNull())
            deflt = &d;
    }
    if (!deflt)
        return;
    for (int attempt = 0; attempt < DefaultTries; ++attempt) {
        if (attempt > 0) {
            QThread::msleep(DefaultPauseMs);
            if (thread.isInterruptionRequested() || pending)
                return; // stopping, or newer news: the next listing carries on
        }
        const QAudioDeviceInfo info = mode == QAudio::AudioInput
            ? QAudioDeviceInfo::defaultInputDevice()
            : QAudioDeviceInfo::defaultOutputDevice();
        if (info.deviceName() == deflt->name) {
            deflt->info = info;
            return;
        }
    }
}

bool DeviceLister::resolve(Listing& listing)
{
    if (std::all_of(listing.devices.cbegin(), listing.devices.cend(),
                    [](const Device& d) { return !d.info.isNull(); }))
        return false;
    bool any = false;
    for (int attempt = 0; attempt < ResolveTries; ++attempt) {
        // Qt's list is slow to take and a little behind the server: give it time first.
        QThread::msleep(ResolvePauseMs);
        if (thread.isInterruptionRequested() || pending)
            return any; // stopping, or newer news: the next listing carries on
        bool missing = false;
        QList<QAudioDeviceInfo> all;
        for (Device& d : listing.devices) {
            if (!d.info.isNull())
                continue;
            if (all.isEmpty())
                all = QAudioDeviceInfo::availableDevices(mode);
            for (const QAudioDeviceInfo& info : qAsConst(all)) {
                if (info.deviceName() == d.name && info.realm() != QLatin1String("alsa")) {
                    d.info = info;
                    any = true;
                    break;
                }
            }
            missing = missing || d.info.isNull();
        }
        if (!missing)
            return any;
    }
    return any;
}

void DeviceLister::adopt(const Listing& listing)
{
    // A listing that was on its way when following stopped is not news any more.
    if (!running)
        return;
    listed = true;
    if (listing == current)
        return;
    // Qt's handles arriving are news too: a device that could not be opened before can be.
    current = listing;
    emit changed();
}
