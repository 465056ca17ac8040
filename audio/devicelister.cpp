#include "audio/devicelister.h"

#include <QTimer>

DeviceLister::DeviceLister(QAudio::Mode mode, int intervalMs)
    : mode(mode)
    , intervalMs(intervalMs)
{
    qRegisterMetaType<DeviceLister::Listing>();
    connect(this, &DeviceLister::found, this, &DeviceLister::adopt, Qt::QueuedConnection);
}

DeviceLister::~DeviceLister()
{
    stop();
}

bool DeviceLister::offered(const QString& realm, const QString& name)
{
    if (name.isEmpty())
        return false;
    if (name.endsWith(QLatin1String(".monitor")))
        return false;
    if (realm == QLatin1String("alsa") && !name.contains(QLatin1String("CARD=")))
        return false;
    return true;
}

DeviceLister::Listing DeviceLister::take(QAudio::Mode mode)
{
    Listing listing;
    const QList<QAudioDeviceInfo> all = QAudioDeviceInfo::availableDevices(mode);
    for (const QAudioDeviceInfo& device : all) {
        if (offered(device.realm(), device.deviceName()))
            listing.devices.append(device);
    }
    const QAudioDeviceInfo deflt = mode == QAudio::AudioInput ? QAudioDeviceInfo::defaultInputDevice()
                                                              : QAudioDeviceInfo::defaultOutputDevice();
    listing.defaultName = deflt.deviceName();
    return listing;
}

void DeviceLister::setSource(Source s)
{
    source = std::move(s);
}

void DeviceLister::refresh()
{
    current = source ? source() : take(mode);
    listed = true;
}

void DeviceLister::start()
{
    if (polling)
        return;
    polling = true;
    seen = current;   // the thread is not running: nothing else touches it now
    // The timer lives, fires and dies on the polling thread; deleted once its loop ends.
    auto* timer = new QTimer;
    timer->setInterval(intervalMs);
    timer->moveToThread(&thread);
    connect(&thread, &QThread::started, timer, QOverload<>::of(&QTimer::start));
    connect(&thread, &QThread::finished, timer, &QObject::deleteLater);
    connect(timer, &QTimer::timeout, timer, [this] { poll(); });
    thread.start(QThread::LowPriority);
}

void DeviceLister::stop()
{
    if (!polling)
        return;
    polling = false;
    thread.quit();
    thread.wait();
}

QStringList DeviceLister::names() const
{
    QStringList list;
    for (const QAudioDeviceInfo& device : current.devices)
        list.append(device.deviceName());
    return list;
}

void DeviceLister::poll()
{
    Listing listing = source ? source() : take(mode);
    if (listing == seen)
        return;
    seen = listing;
    emit found(listing, QPrivateSignal());
}

void DeviceLister::adopt(const Listing& listing)
{
    // A listing that was on its way when polling stopped is not news any more.
    if (!polling)
        return;
    listed = true;
    if (listing == current)
        return;
    current = listing;
    emit changed();
}
