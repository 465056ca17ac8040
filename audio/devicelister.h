#ifndef DEVICELISTER_H
#define DEVICELISTER_H

#include <QAudio>
#include <QAudioDeviceInfo>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>

#include <functional>

// Keeps the list of the audio devices of one direction that a person could pick, and the
// name of the system default. Qt lists devices slowly once ALSA is configured (35-90 ms on
// a desktop, far more on a busy machine), which would stall the capture tick and the
// display, so only the first listing, which the owner needs at once, is taken on the
// owner's thread. After start() a thread of its own lists the devices on a timer and hands
// the owner's thread a finished list, and only when something changed.
class DeviceLister : public QObject
{
    Q_OBJECT

public:
    struct Listing
    {
        QList<QAudioDeviceInfo> devices;   // offered devices, in the system's order
        QString defaultName;               // the system default device, empty if none
        bool operator==(const Listing& o) const
        {
            return devices == o.devices && defaultName == o.defaultName;
        }
        bool operator!=(const Listing& o) const { return !(*this == o); }
    };
    using Source = std::function<Listing()>;

    DeviceLister(QAudio::Mode mode, int intervalMs);
    ~DeviceLister() override;   // stops the polling thread

    // Whether an entry of Qt's device list is something a person could pick. Qt's ALSA
    // realm lists every PCM plugin of the configuration ("default", "pulse", "lavrate",
    // "upmix", ...) beside the cards, whose entries name their card with "CARD="; a sound
    // server with no device still contributes one unnamed entry; PulseAudio offers the
    // monitor of every output as an input.
    static bool offered(const QString& realm, const QString& name);
    // Qt's devices of this direction that are offered, and the default's name. Slow; safe
    // on any thread.
    static Listing take(QAudio::Mode mode);

    // Where listings come from (tests); set it before the first refresh() or start().
    void setSource(Source source);

    // Takes a listing now, on the calling thread, and adopts it.
    void refresh();
    // Polls on the lister's own thread every interval; changed() follows a new listing.
    void start();
    // Ends the polling, waiting for a listing in progress; no changed() comes after it.
    void stop();
    bool isPolling() const { return polling; }
    bool hasListing() const { return listed; }

    // The last listing adopted on the owner's thread.
    const QList<QAudioDeviceInfo>& devices() const { return current.devices; }
    QStringList names() const;
    const QString& defaultName() const { return current.defaultName; }

signals:
    // The device list or the default changed; always on the owner's thread.
    void changed();
    // From the polling thread to the owner's thread.
    void found(const DeviceLister::Listing& listing, QPrivateSignal);

private slots:
    void adopt(const DeviceLister::Listing& listing);

private:
    void poll();   // on the polling thread

    const QAudio::Mode mode;
    const int intervalMs;
    Source source;
    QThread thread;
    Listing current;     // owner's thread
    Listing seen;        // polling thread: the last listing it handed over
    bool listed = false;
    bool polling = false;
};

Q_DECLARE_METATYPE(DeviceLister::Listing)

#endif // DEVICELISTER_H
