#ifndef STREAMRETRY_H
#define STREAMRETRY_H

#include <QAudio>
#include <QObject>
#include <QTimer>

#include <functional>

class QAudioInput;
class QAudioOutput;

// Watches the one audio stream of its owner for a fatal error (the sound server went
// away: it crashed, or the user restarted it) and then has the owner open its device
// again, every few seconds until a stream runs. Qt's PulseAudio backend reconnects to
// the server three seconds after it lost it; a stream opened before then fails at once.
class StreamRetry : public QObject
{
    Q_OBJECT

public:
    static constexpr int IntervalMs = 2000;

    explicit StreamRetry(std::function<void()> reopen, QObject* parent = nullptr);

    // A stream just started (or started again): watched from now on, and counted lost at
    // once when the server refused it (Qt then reports no change of state).
    void watch(QAudioInput* stream);
    void watch(QAudioOutput* stream);
    bool isLost() const { return lost; }

signals:
    // The stream stopped on an error; what it handed out is gone with it.
    void streamLost();

private:
    template <class Stream>
    void watchStream(Stream* stream);
    void stopped(QAudio::State state, QAudio::Error error);
    void retry();

    std::function<void()> reopen;
    QTimer timer;
    bool lost = false;
};

#endif // STREAMRETRY_H
