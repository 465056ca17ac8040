/*
 * Lists the sound server's sources or sinks, as the mode asks, with the default one's name, and
 * calls a function when they change. One PulseAudio context runs on a threaded main loop: its
 * callbacks come on the loop's thread under the loop's lock, while the public methods take that
 * lock and wait to be signalled. connect() makes the loop, so it has to come first; reconnect()
 * replaces a lost context on the same loop. The change function has its own mutex, taken after the
 * loop's lock wherever both are held.
 */
#include "audio/pulsewatcher.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/subscribe.h>
#include <pulse/thread-mainloop.h>

#include <QtDebug>

namespace {

// What one listing collects while the main loop thread runs its callbacks.
struct Collect
{
    pa_threaded_mainloop* loop;
    QList<PulseWatcher::Device>* devices;
    QString* defaultName;
    QAudio::Mode mode;
};

// The server's strings last only as long as the callback that brings them, so they are copied.
QString text(const char* s)
{
    return s ? QString::fromUtf8(s) : QString();
}

// Waits on the locked loop until the operation is over; false when it failed.
bool finish(pa_threaded_mainloop* loop, pa_operation* op)
{
    if (!op)
        return false;
    // Each wait gives up the lock so that callbacks can run. They signal for every entry, not just
    // the last, so the state is checked again after each wake-up. A lost connection cancels the
    // operation, which ends the wait with false.
    while (pa_operation_get_state(op) == PA_OPERATION_RUNNING)
        pa_threaded_mainloop_wait(loop);
    const bool done = pa_operation_get_state(op) == PA_OPERATION_DONE;
    pa_operation_unref(op);
    return done;
}

} // namespace

struct PulseWatcher::Callbacks
{
    static void state(pa_context* context, void* userdata)
    {
        auto* self = static_cast<PulseWatcher*>(userdata);
        pa_threaded_mainloop_signal(self->loop, 0);
        const pa_context_state_t now = pa_context_get_state(context);
        if (now == PA_CONTEXT_READY) {
            self->ready = true;
        } else if (!PA_CONTEXT_IS_GOOD(now) && self->ready) {
            // A lost server: the owner lists again and finds out. Only once per
            // connection, so that a try to reconnect that fails tells nothing.
            self->ready = false;
            self->tell();
        }
    }
    static void event(pa_context*, pa_subscription_event_type_t, uint32_t, void* userdata)
    {
        static_cast<PulseWatcher*>(userdata)->tell();
    }
    static void source(pa_context*, const pa_source_info* info, int eol, void* userdata)
    {
        auto* c = static_cast<Collect*>(userdata);
        // eol is 0 for an entry, positive after the last one and negative on an error.
        if (eol == 0 && info) {
            PulseWatcher::Device d;
            d.name = text(info->name);
            d.description = text(info->description);
            d.monitor = info->monitor_of_sink != PA_INVALID_INDEX;
            c->devices->append(d);
        }
        pa_threaded_mainloop_signal(c->loop, 0);
    }
    static void sink(pa_context*, const pa_sink_info* info, int eol, void* userdata)
    {
        auto* c = static_cast<Collect*>(userdata);
        if (eol == 0 && info) {
            PulseWatcher::Device d;
            d.name = text(info->name);
            d.description = text(info->description);
            c->devices->append(d);
        }
        pa_threaded_mainloop_signal(c->loop, 0);
    }
    static void server(pa_context*, const pa_server_info* info, void* userdata)
    {
        auto* c = static_cast<Collect*>(userdata);
        if (info)
            *c->defaultName = text(c->mode == QAudio::AudioInput ? info->default_source_name
                                                                 : info->default_sink_name);
        pa_threaded_mainloop_signal(c->loop, 0);
    }
};

PulseWatcher::PulseWatcher(QAudio::Mode mode)
    : mode(mode)
{
}

PulseWatcher::~PulseWatcher()
{
    if (!loop)
        return;
    // The context goes while its loop still runs, under the loop's lock, so that its I/O
    // events are removed by the loop that owns them; then the loop stops and is freed.
    pa_threaded_mainloop_lock(loop);
    dropContext();
    pa_threaded_mainloop_unlock(loop);
    // Stopping waits for the loop's thread to end, which needs the lock, so the lock is released
    // first.
    pa_threaded_mainloop_stop(loop);
    pa_threaded_mainloop_free(loop);
}

void PulseWatcher::dropContext()
{
    if (!context)
        return;
    // Disconnecting changes the state at once: with its callback still set, state() would take
    // that for a lost server and call tell().
    pa_context_set_state_callback(context, nullptr, nullptr);
    pa_context_set_subscribe_callback(context, nullptr, nullptr);
    pa_context_disconnect(context);
    pa_context_unref(context);
    context = nullptr;
    ready = false;
}

// Needs the loop's lock held and no context left over. When the connection fails during the wait,
// the failed context stays until reconnect() or the destructor drops it.
bool PulseWatcher::openContext()
{
    context = pa_context_new(pa_threaded_mainloop_get_api(loop), "vorabell device watcher");
    if (!context)
        return false;
    pa_context_set_state_callback(context, &Callbacks::state, this);
    // No autospawn: a desktop without a server is an ALSA desktop, not one to start one on.
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        dropContext();
        return false;
    }
    pa_context_state_t state;
    while ((state = pa_context_get_state(context)) != PA_CONTEXT_READY && PA_CONTEXT_IS_GOOD(state))
        pa_threaded_mainloop_wait(loop);
    return state == PA_CONTEXT_READY;
}

bool PulseWatcher::connect()
{
    // A second call does not try again, it only tells whether the connection stands; after a
    // server failure the loop is kept for reconnect().
    if (loop)
        return isConnected();
    loop = pa_threaded_mainloop_new();
    if (!loop)
        return false;
    if (pa_threaded_mainloop_start(loop) < 0) {
        pa_threaded_mainloop_free(loop);
        loop = nullptr;
        return false;
    }
    pa_threaded_mainloop_lock(loop);
    const bool ok = openContext();
    pa_threaded_mainloop_unlock(loop);
    return ok;
}

bool PulseWatcher::reconnect()
{
    if (!loop)
        return false;
    pa_threaded_mainloop_lock(loop);
    bool ok = context && pa_context_get_state(context) == PA_CONTEXT_READY;
    if (!ok) {
        dropContext();
        ok = openContext();
        // Taken only after openContext(), whose wait lets callbacks run: one calling tell() would
        // block the loop's thread on this mutex, and the wait would never end.
        std::lock_guard<std::mutex> lock(callbackMutex);
        if (ok && onChange)
            ok = subscribeLocked();
    }
    pa_threaded_mainloop_unlock(loop);
    return ok;
}

bool PulseWatcher::isConnected() const
{
    if (!loop)
        return false;
    pa_threaded_mainloop_lock(loop);
    const bool ok = context && pa_context_get_state(context) == PA_CONTEXT_READY;
    pa_threaded_mainloop_unlock(loop);
    return ok;
}

bool PulseWatcher::list(QList<Device>& devices, QString& defaultName)
{
    devices.clear();
    defaultName.clear();
    if (!loop)
        return false;
    // The callbacks write through these pointers, which stay valid because finish() returns only
    // once the operation is over.
    Collect c {loop, &devices, &defaultName, mode};
    pa_threaded_mainloop_lock(loop);
    bool ok = context && pa_context_get_state(context) == PA_CONTEXT_READY;
    if (ok) {
        ok = mode == QAudio::AudioInput
            ? finish(loop, pa_context_get_source_info_list(context, &Callbacks::source, &c))
            : finish(loop, pa_context_get_sink_info_list(context, &Callbacks::sink, &c));
    }
    // A second request, so the default may name a device that came or went since the first. Should
    // it fail, devices stays filled though the result is false.
    if (ok)
        ok = finish(loop, pa_context_get_server_info(context, &Callbacks::server, &c));
    pa_threaded_mainloop_unlock(loop);
    return ok;
}

bool PulseWatcher::subscribe(std::function<void()> changed)
{
    if (!loop) {
        std::lock_guard<std::mutex> lock(callbackMutex);
        // Kept for later, but connect() does not subscribe: that takes another subscribe(), or a
        // reconnect() that makes a new context.
        onChange = std::move(changed);
        return false;
    }
    pa_threaded_mainloop_lock(loop);
    bool ok;
    {
        std::lock_guard<std::mutex> lock(callbackMutex);
        onChange = std::move(changed);
        ok = subscribeLocked();
    }
    pa_threaded_mainloop_unlock(loop);
    return ok;
}

// Needs the loop's lock and callbackMutex held. The request is sent but not waited for, so true
// does not mean the server accepted it; a wait here would let an event block in tell() on the
// caller's mutex.
bool PulseWatcher::subscribeLocked()
{
    // Sources or sinks coming, going or changing, and the server's defaults moving.
    const pa_subscription_mask_t mask = pa_subscription_mask_t(
        (mode == QAudio::AudioInput ? PA_SUBSCRIPTION_MASK_SOURCE : PA_SUBSCRIPTION_MASK_SINK)
        | PA_SUBSCRIPTION_MASK_SERVER);
    bool ok = context && pa_context_get_state(context) == PA_CONTEXT_READY;
    if (ok) {
        pa_context_set_subscribe_callback(context, &Callbacks::event, this);
        pa_operation* op = pa_context_subscribe(context, mask, nullptr, nullptr);
        ok = op != nullptr;
        if (op)
            pa_operation_unref(op);
    }
    if (!ok)
        qWarning() << "devices: cannot follow the sound server's devices:"
                   << (context ? pa_strerror(pa_context_errno(context)) : "no connection");
    return ok;
}

// Calls the function with callbackMutex held, so once subscribe() has replaced it the former one
// no longer runs. The function must not call subscribe() or list() itself: they take locks already
// held here.
void PulseWatcher::tell()
{
    std::lock_guard<std::mutex> lock(callbackMutex);
    if (onChange)
        onChange();
}
