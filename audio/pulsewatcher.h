#ifndef PULSEWATCHER_H
#define PULSEWATCHER_H

#include <QAudio>
#include <QList>
#include <QString>

#include <functional>
#include <mutex>

struct pa_context;
struct pa_threaded_mainloop;

// A connection of our own to the sound server (PulseAudio, or PipeWire's PulseAudio
// server), on a main loop thread of libpulse's. It lists the server's sources or sinks
// with the descriptions the desktop shows, in a round trip of a few milliseconds where
// Qt's full device list costs 35-150 ms once ALSA is configured, and it tells when a
// device of its direction appears, vanishes or changes, or the default moves, so that
// nobody has to poll.
class PulseWatcher
{
public:
    struct Device
    {
        QString name;         // stable; what Qt opens and the preferences keep
        QString description;  // what the desktop shows, e.g. "Built-in Audio Analog Stereo"
        bool monitor = false; // a source that records what a sink plays
    };

    explicit PulseWatcher(QAudio::Mode mode);
    ~PulseWatcher(); // ends the connection and its thread
    PulseWatcher(const PulseWatcher&) = delete;
    PulseWatcher& operator=(const PulseWatcher&) = delete;

    // Connects once; false when no server answers (plain ALSA). Blocks for the handshake.
    bool connect();
    bool isConnected() const;
    // After the server went away (it crashed, or was restarted): connects anew and
    // follows its devices again if they were followed. False while no server answers.
    bool reconnect();

    // The server's devices of this direction in its order, and the default's name. False
    // when the connection is gone. Blocks for a round trip; not on the main loop thread.
    bool list(QList<Device>& devices, QString& defaultName);

    // From now on `changed` is called, on the main loop thread, after each event that may
    // change the listing (also when the connection is lost; a failed try to reconnect
    // tells nothing). An empty function ends it, once no call is under way.
    bool subscribe(std::function<void()> changed);

private:
    struct Callbacks; // libpulse's C callbacks
    friend struct Callbacks;
    void tell();
    // Under the loop's lock.
    bool openContext();
    void dropContext();
    bool subscribeLocked(); // also under callbackMutex

    const QAudio::Mode mode;
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr; // replaced by reconnect(); under the loop's lock
    bool ready = false;            // the context has been ready; on the loop's thread
    std::mutex callbackMutex;
    std::function<void()> onChange; // under callbackMutex
};

#endif // PULSEWATCHER_H
