#ifndef PREFERENCES_H
#define PREFERENCES_H

#include <QString>

class QObject;
class QWidget;
class SharedBlock;
class Strobe;

// The tuner's memory between runs: window, scale and tuning, bands and switches, kept in
// the user's preference store (organisation and application "vorabell") in one group per
// running strobe, "strobe" followed by its instance index. Values reach the panel through
// its root functions "setPrefs", "hertz", "retro", "map" and "enslave", so that the
// controls and the controller agree.
class Preferences
{
public:
    // Reads the store into the strobe and, through `root`, the panel; called once before
    // the window is first shown. Without a panel root the values are applied to the
    // strobe directly. Without a link the strobe counts as the first and only one.
    static void load(Strobe& strobe, QObject* root, SharedBlock* link = nullptr);
    // Writes the store; with no band there is nothing sane to keep and nothing is written.
    static void save(Strobe& strobe, const SharedBlock* link = nullptr);

    static QString group(int instance);

    // Only the window's stored size and place, so that the panel can be built at the
    // size it will be shown at; `load` restores them again with everything else.
    static void restoreGeometry(QWidget* window);

    // The audio device a person picked, by its stable name, under `key` ("inputDevice" or
    // "outputDevice") in the group of the strobe that `window` shows (the first strobe's
    // without a window); empty when nobody picked one.
    static QString device(const QWidget* window, const QString& key);
    // Keeps a pick at once: it is rare, and a pick survives a crash or a killed session.
    static void setDevice(const QWidget* window, const QString& key, const QString& name);
};

#endif
