/*
 * Carries SIGINT and SIGTERM into the Qt event loop: the handler writes the signal number to a
 * pipe as one byte, the notifier wakes on the read end, and readSignal emits terminationRequested.
 */
#include "app/signalbridge.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {
int pipeFds[2] = {-1, -1};
}

SignalBridge::SignalBridge(QObject* parent)
    : QObject(parent)
{
    // Non-blocking, so that a full pipe cannot stall the handler and readSignal's loop ends once
    // the pipe is empty.
    if (pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    notifier = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &SignalBridge::readSignal);

    struct sigaction sa = {};
    sa.sa_handler = &SignalBridge::handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

SignalBridge::~SignalBridge()
{
    if (!notifier)
        return;
    // The default actions return before the pipe closes, so no later signal writes to a closed
    // descriptor.
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    close(pipeFds[0]);
    close(pipeFds[1]);
    pipeFds[0] = pipeFds[1] = -1;
}

void SignalBridge::handler(int signal)
{
    // Only async-signal-safe work here.
    const unsigned char byte = static_cast<unsigned char>(signal);
    if (pipeFds[1] >= 0) {
        const ssize_t ignored = write(pipeFds[1], &byte, 1);
        (void)ignored;
    }
}

void SignalBridge::readSignal()
{
    unsigned char byte = 0;
    while (read(pipeFds[0], &byte, 1) == 1)
        emit terminationRequested(byte);
}
