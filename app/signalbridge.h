#ifndef SIGNALBRIDGE_H
#define SIGNALBRIDGE_H

#include <QObject>

class QSocketNotifier;

// Turns SIGINT and SIGTERM into an orderly end of the event loop, so that a desktop
// session ending or a Ctrl-C in a terminal still saves the preferences. The handler only
// writes a byte into a pipe; everything else happens on the GUI thread.
class SignalBridge : public QObject
{
    Q_OBJECT

public:
    explicit SignalBridge(QObject* parent = nullptr);
    ~SignalBridge() override;

    bool isInstalled() const { return notifier != nullptr; }

signals:
    void terminationRequested(int signal);

private slots:
    void readSignal();

private:
    static void handler(int signal);

    QSocketNotifier* notifier = nullptr;
};

#endif // SIGNALBRIDGE_H
