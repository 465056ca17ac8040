/*
 * Joins the C++ side of the tuner to its QML panel. expose() publishes objects under the names the
 * QML uses, and runs before loadPanel() so that those names resolve while the panel is created.
 * loadPanel() gathers the root's starting properties, loads the source and hands the root to
 * connectRoot(), which walks the table from links() and resolves each row's sender through
 * sender(). Failed links are logged and counted, and the rest are still made.
 */
#include "app/panelwiring.h"

#include "app/mywindow.h"
#include "app/osversion.h"
#include "app/panelglyphs.h"
#include "audio/audioin.h"
#include "audio/audioout.h"
#include "strobe/canvas.h"
#include "strobe/strobe.h"

#include <QPair>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickView>
#include <QString>
#include <QVariant>
#include <QtDebug>

namespace {

// Connects by signature text, since the functions of a QML root are known only at run time. A
// misspelt name or wrong argument list therefore compiles and shows up here as a warning and a
// false result.
bool link(const QObject* from, const char* signal, const QObject* to, const char* slot)
{
    if (QObject::connect(from, signal, to, slot))
        return true;
    // SIGNAL() and SLOT() put a code digit in front of the name.
    qWarning() << "panel connection failed:" << signal + 1 << "->" << slot + 1;
    return false;
}

} // namespace

const QVector<PanelWiring::Link>& PanelWiring::links()
{
    // One row per link: sender, signal, function of the root, and whether to refresh the device
    // list once linked. QML functions with untyped parameters appear as slots taking QVariant,
    // hence the QVariant signatures. Names may differ on the two sides: the strobe's setPitch
    // arrives at setDials, as the scale's setDials does.
    static const QVector<Link> table = {
        {FromScale, SIGNAL(newFreq(QVariant)), SLOT(setFrequency(QVariant)), false},
        {FromScale, SIGNAL(newCount(QVariant)), SLOT(setCount(QVariant)), false},
        {FromScale, SIGNAL(newConcert(QVariant)), SLOT(setConcert(QVariant)), false},
        {FromScale, SIGNAL(newTrans(QVariant)), SLOT(setTrans(QVariant)), false},
        {FromScale, SIGNAL(newRefs(QVariant, QVariant, QVariant)),
         SLOT(setRefs(QVariant, QVariant, QVariant)), false},
        {FromScale, SIGNAL(setAuto(QVariant, QVariant)), SLOT(setAuto(QVariant, QVariant)), false},
        {FromScale, SIGNAL(setDials(QVariant, QVariant)), SLOT(setDials(QVariant, QVariant)), false},
        {FromInput, SIGNAL(specTaken()), SLOT(specTaken()), false},
        {FromInput, SIGNAL(setLevel(QVariant)), SLOT(setLevel(QVariant)), false},
        {FromInput, SIGNAL(setInput(QVariant, QVariant)), SLOT(setInput(QVariant, QVariant)), true},
        {FromOutput, SIGNAL(setOutput(QVariant, QVariant)), SLOT(setOutput(QVariant, QVariant)), true},
        {FromDisplay, SIGNAL(addCents(QVariant)), SLOT(addCents(QVariant)), false},
        {FromDisplay, SIGNAL(addel(QVariant)), SLOT(addel(QVariant)), false},
        {FromStrobe, SIGNAL(addCents(QVariant)), SLOT(addCents(QVariant)), false},
        {FromStrobe, SIGNAL(addel(QVariant)), SLOT(addel(QVariant)), false},
        {FromStrobe, SIGNAL(newTrans(QVariant)), SLOT(setTrans(QVariant)), false},
        {FromStrobe, SIGNAL(newConcert(QVariant)), SLOT(setConcert(QVariant)), false},
        {FromStrobe, SIGNAL(setScale(QVariant, QVariant)), SLOT(setScale(QVariant, QVariant)), false},
        {FromStrobe, SIGNAL(setPitch(QVariant, QVariant)), SLOT(setDials(QVariant, QVariant)), false},
        {FromStrobe, SIGNAL(sigRatio(QVariant, QVariant)), SLOT(setRatio(QVariant, QVariant)), false},
        {FromWindow, SIGNAL(keyPressed(QVariant)), SLOT(keyPressed(QVariant)), false},
        {FromWindow, SIGNAL(setAspect(QVariant)), SLOT(setAspect(QVariant)), false},
    };
    return table;
}

void PanelWiring::expose(QQmlContext* context, const ContextObjects& objects)
{
    const QPair<const char*, QObject*> named[] = {
        {"window", objects.window},
        {"input", objects.input},
        {"inputDevices", objects.inputDevices},
        {"strobe", objects.strobe},
        {"scala", objects.scala},
        {"noteNames", objects.noteNames},
        {"noteAbles", objects.noteAbles},
        {"output", objects.output},
        {"tone", objects.tone},
        {"outputDevices", objects.outputDevices},
    };
    for (const auto& n : named) {
        // Skipping nulls lets main call this twice, first for the input side and later for the
        // output side, without the second call clearing names set by the first. The context does
        // not take ownership of the objects.
        if (n.second)
            context->setContextProperty(QString::fromLatin1(n.first), n.second);
    }
}

// Keeps references, so window, input and output must outlive this object.
PanelWiring::PanelWiring(MyWindow& window, AudioIn& input, AudioOut& output)
    : window(window)
    , input(input)
    , output(output)
{
}

bool PanelWiring::connectDisplay()
{
    // Both ends are C++ objects, so this link needs no panel and can be made before loadPanel().
    return link(&input.strobe.canvas, SIGNAL(setRatio(int)), &input.strobe, SLOT(fwdRatio(int)));
}

QVariantMap PanelWiring::rootProperties() const
{
    QVariantMap props;
    for (const PanelGlyphs::Property& p : PanelGlyphs::properties(input.strobe.canvas.chars))
        props.insert(QString::fromLatin1(p.first), p.second);
    props.insert(QStringLiteral("qtversion"), QVariant(int(QT_VERSION)));
    // Reads the global that run() fills from OsVersion::probe(), which has to happen first.
    props.insert(QStringLiteral("osversion"), QVariant(osVersion));
    // The panel keys some of its proportions on this tag; it keeps the value it was drawn for.
    props.insert(QStringLiteral("platform"), QVariant(QString("mac")));
    return props;
}

// Returns how many links failed. A null root is not counted itself, so 0 does not prove that a
// panel was loaded.
int PanelWiring::connectRoot(QObject* root)
{
    Strobe& strobe = input.strobe;
    int failed = 0;
    if (!link(&strobe.scale, SIGNAL(newFreq(qreal)), &strobe, SLOT(setFrequency(qreal))))
        ++failed;
    // Without a panel nothing may call into it; the strobe still follows the scale.
    if (!root)
        return failed;
    for (const Link& l : links()) {
        if (!link(sender(l.sender), l.signal, root, l.slot))
            ++failed;
        // The refresh waits until its row has been handled, so that a device signal sent during it
        // can reach the root. It runs even if the link failed.
        if (l.thenReport && l.sender == FromInput)
            reportInputDevices();
        else if (l.thenReport && l.sender == FromOutput)
            reportOutputDevices();
    }
    return failed;
}

QObject* PanelWiring::loadPanel(QQuickView& view, const QUrl& source, QVariantMap initial)
{
    // In place when the root is created: set afterwards, each glyph or size lays out again
    // every text bound to it (a third of the panel's start-up went to that).
    const QVariantMap props = rootProperties();
    // Inserting over the caller's map means that these values win where a key is in both.
    for (auto it = props.cbegin(); it != props.cend(); ++it)
        initial.insert(it.key(), it.value());
    // Has to precede setSource(), which creates the root; a qrc source loads at once, so
    // rootObject() can be read straight after.
    view.setInitialProperties(initial);
    view.setSource(source);
    QObject* root = view.rootObject();
    if (!root)
        qWarning() << "cannot find QML root object";
    // Called with a null root too, because the link from scale to strobe does not depend on the
    // panel.
    failed = connectRoot(root);
    return root;
}

QObject* PanelWiring::sender(Sender s) const
{
    switch (s) {
    case FromScale:
        return &input.strobe.scale;
    case FromInput:
        return &input;
    case FromOutput:
        return &output;
    case FromDisplay:
        return &input.strobe.canvas;
    case FromStrobe:
        return &input.strobe;
    case FromWindow:
        return &window;
    }
    // Reached only for a value outside the cases above; connect() then fails on the null sender
    // and connectRoot() counts it.
    return nullptr;
}

void PanelWiring::reportInputDevices()
{
    input.updateDevices();
}

void PanelWiring::reportOutputDevices()
{
    output.updateDevices();
}
