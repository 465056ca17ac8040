/*
 * Turns a stream's stop on an error into timed reopen attempts. The stop sets lost and starts the
 * timer, whose ticks call reopen until a stream passed to watch leaves lost cleared.
 */
#include "audio/streamretry.h"

#include <QAudioInput>
#include <QAudioOutput>

StreamRetry::StreamRetry(std::function<void()> reopenDevice, QObject* parent)
    : QObject(parent)
    , reopen(std::move(reopenDevice))
{
    timer.setInterval(IntervalMs);
    connect(&timer, &QTimer::timeout, this, &StreamRetry::retry);
}

// Qt's input and output streams share no base that has these.
template <class Stream>
void StreamRetry::watchStream(Stream* stream)
{
    lost = false;
    // Watching the same stream again must not leave two handlers connected.
    disconnect(stream, nullptr, this, nullptr);
    connect(stream, &Stream::stateChanged, this,
            [this, stream](QAudio::State state) { stopped(state, stream->error()); });
    stopped(stream->state(), stream->error());
}

void StreamRetry::watch(QAudioInput* stream)
{
    watchStream(stream);
}

void StreamRetry::watch(QAudioOutput* stream)
{
    watchStream(stream);
}

void StreamRetry::stopped(QAudio::State state, QAudio::Error error)
{
    if (state != QAudio::StoppedState || error == QAudio::NoError || lost)
        return;
    lost = true;
    emit streamLost();
    if (!timer.isActive())
        timer.start();
}

void StreamRetry::retry()
{
    if (lost)
        reopen();
    // Read anew: a watch call during reopen clears lost, but sets it again if the new stream has
    // already failed.
    if (!lost)
        timer.stop();
}
