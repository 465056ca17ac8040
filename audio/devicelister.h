#ifndef DEVICELISTER_H
#define DEVICELISTER_H

#include <QAudio>
#include <QAudioDeviceInfo>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>

class PulseWatcher;

// Keeps the list of the audio devices of one direction that a person could pick, and the
// name of the system default. Where a sound server answers, the list is the server's
// (fast, with the descriptions the desktop shows) and is taken again only when the
// server announces a change; elsewhere Qt's list is polled. Qt lists devices slowly once
// ALSA is configured (35-150 ms), which would stall the capture tick and the display, so
// only the first listing, which the owner needs at once, is taken on the owner's thread;
// later ones are taken on a thread of the lister's own, which hands the owner's thread a
// finished list, and only when something changed.
class DeviceLister : public QObject
{
    Q_OBJECT

public:
    struct Device
    {
        QString name;          // stable: opened by it and stored by it
        QString description;   // shown in the menu; the name when the system has none
        bool monitor = false;  // records what an output plays
        QAudioDeviceInfo info; // Qt's handle to open it; null until known (see find)
        bool sameShown(const Device& o) const
        {
            return name == o.name && description == o.description && monitor == o.monitor;
        }
    };
    struct Listing
    {
        QList<Device> devices; // offered devices: real ones first, then monitors
        QString defaultName;   // the system default device, empty if none
        // Same rows and default, whether or not Qt's handles are known yet.
        bool sameShown(const Listing& o) const;
        bool operator==(const Listing& o) const;
        bool operator!=(const Listing& o) const { return !(*this == o); }
    };
    using Source = std::function<Listing()>;
    // Starts change notifications: `changed` is to be called from any thread when the
    // devices may have changed. False when nothing can notify (then the lister polls).
    using Watch = std::function<bool(std::function<void()> changed)>;

    DeviceLister(QAudio::Mode mode, int pollIntervalMs);
    ~DeviceLister() override; // stops the thread

    // Whether an entry of Qt's device list is something a person could pick. Qt's ALSA
    // realm lists every PCM plugin of the configuration ("default", "pulse", "lavrate",
    // "upmix", ...) beside the cards, whose entries name their card with "CARD="; of the
    // plugins only "default" is worth offering, and only where ALSA is all there is. A
    // sound server with no device still contributes one unnamed entry.
    static bool offered(const QString& realm, const QString& name, bool alsaOnly);
    // Qt's devices of this direction that are offered, and the default's name. Slow; safe
    // on any thread.
    static Listing take(QAudio::Mode mode);
    // Qt's handle of the named device: the default's is cheap, any other costs a full
    // listing of Qt's. Null when Qt does not know the device (yet).
    static QAudioDeviceInfo find(QAudio::Mode mode, const QString& name);

    // Where listings and notifications come from (tests); set before refresh() or start().
    void setSource(Source source, Watch watch = Watch());

    // Takes a listing now, on the calling thread, and adopts it.
    void refresh();
    // Follows the devices on the lister's own thread: on each notification where
    // something can notify, else every poll interval. changed() follows a new listing.
    void start();
    // Ends the following, waiting for a listing in progress; no changed() comes after it.
    void stop();
    bool isRunning() const { return running; }
    bool isPolling() const { return running && !watching; }
    bool hasListing() const { return listed; }
    // Listings taken so far, on any thread (tests: nothing is listed while nothing happens).
    int listings() const { return listingCount.load(); }
    // Asks for a new listing on the lister's thread; many requests before it runs make
    // one listing. Safe on any thread.
    void notify();

    // Where a listing puts the device box: on the device the user picked once it is
    // there and can be opened (plugged in again, or present at start: it is what they
    // mean to use), else on the device open now, else on the system default. Qt must
    // know the picked device first, or opening it would cost a full listing on the
    // owner's thread; a later listing brings Qt's handle and another look.
    struct Choice
    {
        int row = 0;            // the row to show
        int defaultRow = 0;     // the system default's row (0 when it is not listed)
        bool toPicked = false;  // the picked device is to be opened now
        bool keepsOpen = false; // the row is the device open now: nothing to open
    };
    // On the last listing adopted; openName is the device open now, pickedName the one
    // the user picked (empty when none).
    Choice choose(const QString& openName, const QString& pickedName) const;

    // The device of row `index` of the last listing, with Qt's handle: its own, else
    // looked up now (a full listing of Qt's), null when Qt does not know it yet. False
    // when there is no such row (the listing the panel shows may be an older one).
    bool deviceAt(int index, Device& device) const;

    // The last listing adopted on the owner's thread.
    const QList<Device>& devices() const { return current.devices; }
    QStringList names() const;
    QStringList descriptions() const;
    const QString& defaultName() const { return current.defaultName; }

signals:
    // The device list, the default or Qt's handles changed; always on the owner's thread.
    void changed();
    // From the lister's thread to the owner's thread.
    void found(const DeviceLister::Listing& listing, QPrivateSignal);

private slots:
    void adopt(const DeviceLister::Listing& listing);

private:
    Listing list(); // from the source; counts
    // On the lister's thread: lists, finds Qt's handles for the devices and hands over.
    void relist();
    void handOver(const Listing& listing);
    void resolveDefault(Listing& listing);  // cheap: Qt's default device
    bool resolve(Listing& listing);         // Qt's full list; true when it found some
    static void lowerThisThreadsPriority(); // background work: yields to the window's thread
    static constexpr int BackgroundNice = 10;

    const QAudio::Mode mode;
    const int pollIntervalMs;
    Source source;
    Watch watch;
    std::unique_ptr<PulseWatcher> server; // null where no sound server answers
    bool serverAsked = false;
    bool serverLost = false;      // the last listing found the server gone
    QTimer* serverPoll = nullptr; // on `thread`: looks for a lost server again
    QThread thread;
    std::atomic<QObject*> worker {nullptr}; // lives on `thread`; read by notify()
    Listing current;                        // owner's thread
    Listing seen;                           // lister's thread: the last listing it handed over
    std::atomic<bool> pending {false};
    std::atomic<int> listingCount {0};
    bool listed = false;
    bool running = false;
    bool watching = false;
};

Q_DECLARE_METATYPE(DeviceLister::Listing)

#endif // DEVICELISTER_H
