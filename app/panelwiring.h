#ifndef PANELWIRING_H
#define PANELWIRING_H

#include <QVariantMap>
#include <QVector>

class AudioIn;
class AudioOut;
class MyWindow;
class QObject;
class QQmlContext;
class QQuickView;
class QUrl;

// The start-up links between the native objects and the QML panel. The panel is reached
// only by names (string connections to functions of its root item, properties set by
// name), so a renamed function or a changed argument count is found only when these
// links are made: every failure is logged and counted.
class PanelWiring
{
public:
    // The objects that send to the panel, named as a link names them, so that a test can
    // put stand-ins in their place.
    enum Sender { FromScale, FromInput, FromOutput, FromDisplay, FromStrobe, FromWindow };
    // One link from a native signal to a function of the panel's root item, both in the
    // string form of SIGNAL() and SLOT(). A link marked `thenReport` is followed at once by
    // its sender's report of its devices, which the panel's menus need to start filled.
    struct Link
    {
        Sender sender;
        const char* signal;
        const char* slot;
        bool thenReport;
    };
    // Every link to the panel, in the order start-up makes them.
    static const QVector<Link>& links();

    // The objects the panel reaches by name, as context properties of its view. Start-up
    // sets the input's side before the audio output exists and the output's side after
    // it, so entries left null are not set.
    struct ContextObjects
    {
        QObject* window = nullptr;
        QObject* input = nullptr;
        QObject* inputDevices = nullptr;
        QObject* strobe = nullptr;
        QObject* scala = nullptr;
        QObject* noteNames = nullptr;
        QObject* noteAbles = nullptr;
        QObject* output = nullptr;
        QObject* tone = nullptr;
        QObject* outputDevices = nullptr;
    };
    static void expose(QQmlContext* context, const ContextObjects& objects);

    PanelWiring(MyWindow& window, AudioIn& input, AudioOut& output);
    virtual ~PanelWiring() = default;
    PanelWiring(const PanelWiring&) = delete;
    PanelWiring& operator=(const PanelWiring&) = delete;

    // The display's band selection reaches the controller, which shows the band's offset
    // on the panel. Made as soon as the audio output exists.
    bool connectDisplay();
    // The glyphs the font covers, the Qt and system versions and the platform tag, as the
    // root item's property values.
    QVariantMap rootProperties() const;
    // The scale retunes the strobe; with a root, every link from the native objects to
    // the panel follows, and each audio device object reports its list right after its
    // report is linked, so the panel's device menus start filled. Returns the number of
    // links that could not be made.
    int connectRoot(QObject* root);
    // Start-up's loading of the panel: the view loads `source`, its root item created with
    // `initial` and rootProperties() in place; then every link is made (connectRoot).
    // Returns the root, or null after the warning "cannot find QML root object";
    // failedLinks() then tells how many links could not be made.
    QObject* loadPanel(QQuickView& view, const QUrl& source, QVariantMap initial = {});
    int failedLinks() const { return failed; }

protected:
    virtual void reportInputDevices();
    virtual void reportOutputDevices();

private:
    QObject* sender(Sender s) const;

    MyWindow& window;
    AudioIn& input;
    AudioOut& output;
    int failed = 0;
};

#endif // PANELWIRING_H
