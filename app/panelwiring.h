#pragma once

class AudioIn;
class AudioOut;
class MyWindow;
class QObject;

// The start-up links between the native objects and the QML panel. The panel is reached
// only by names (string connections to functions of its root item, properties set by
// name), so a renamed function or a changed argument count is found only when these
// links are made: every failure is logged and counted.
class PanelWiring
{
public:
    PanelWiring(MyWindow &window, AudioIn &input, AudioOut &output);
    virtual ~PanelWiring() = default;
    PanelWiring(const PanelWiring &) = delete;
    PanelWiring &operator=(const PanelWiring &) = delete;

    // The display's band selection reaches the controller, which shows the band's offset
    // on the panel. Made as soon as the audio output exists.
    bool connectDisplay();
    // The glyphs the font covers, the Qt and system versions and the platform tag.
    void setRootProperties(QObject *root) const;
    // The scale retunes the strobe; with a root, every link from the native objects to
    // the panel follows, and each audio device object reports its list right after its
    // report is linked, so the panel's device menus start filled. Returns the number of
    // links that could not be made.
    int connectRoot(QObject *root);

protected:
    virtual void reportInputDevices();
    virtual void reportOutputDevices();

private:
    MyWindow &window;
    AudioIn &input;
    AudioOut &output;
};
