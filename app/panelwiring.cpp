#include "app/panelwiring.h"

#include "app/mywindow.h"
#include "app/osversion.h"
#include "app/panelglyphs.h"
#include "audio/audioin.h"
#include "audio/audioout.h"
#include "strobe/canvas.h"
#include "strobe/strobe.h"

#include <QString>
#include <QVariant>
#include <QtDebug>

namespace {

bool link(const QObject *from, const char *signal, const QObject *to, const char *slot)
{
    if (QObject::connect(from, signal, to, slot))
        return true;
    // SIGNAL() and SLOT() put a code digit in front of the name.
    qWarning() << "panel connection failed:" << signal + 1 << "->" << slot + 1;
    return false;
}

} // namespace

PanelWiring::PanelWiring(MyWindow &window, AudioIn &input, AudioOut &output)
    : window(window), input(input), output(output)
{
}

bool PanelWiring::connectDisplay()
{
    return link(&input.strobe.canvas, SIGNAL(setRatio(int)), &input.strobe, SLOT(fwdRatio(int)));
}

void PanelWiring::setRootProperties(QObject *root) const
{
    const SpecialChars &chars = input.strobe.canvas.chars;
    PanelGlyphs::apply(root, PanelGlyphs::properties(chars.metrics, chars.doubleFlat(),
                                                     chars.doubleSharp()));
    root->setProperty("qtversion", QVariant(int(QT_VERSION)));
    root->setProperty("osversion", QVariant(osVersion));
    // The panel keys some of its proportions on this tag; it keeps the value it was drawn for.
    root->setProperty("platform", QVariant(QString("mac")));
}

int PanelWiring::connectRoot(QObject *root)
{
    Strobe &strobe = input.strobe;
    Scale &scale = strobe.scale;
    Canvas &canvas = strobe.canvas;
    int failed = 0;
    const auto count = [&failed](bool made) { failed += made ? 0 : 1; };

    count(link(&scale, SIGNAL(newFreq(qreal)), &strobe, SLOT(setFrequency(qreal))));
    // Without a panel nothing may call into it; the strobe still follows the scale.
    if (!root)
        return failed;
    count(link(&scale, SIGNAL(newFreq(QVariant)), root, SLOT(setFrequency(QVariant))));
    count(link(&scale, SIGNAL(newCount(QVariant)), root, SLOT(setCount(QVariant))));
    count(link(&scale, SIGNAL(newConcert(QVariant)), root, SLOT(setConcert(QVariant))));
    count(link(&scale, SIGNAL(newTrans(QVariant)), root, SLOT(setTrans(QVariant))));
    count(link(&scale, SIGNAL(newRefs(QVariant, QVariant, QVariant)), root,
               SLOT(setRefs(QVariant, QVariant, QVariant))));
    count(link(&scale, SIGNAL(setAuto(QVariant, QVariant)), root, SLOT(setAuto(QVariant, QVariant))));
    count(link(&scale, SIGNAL(setDials(QVariant, QVariant)), root, SLOT(setDials(QVariant, QVariant))));
    count(link(&input, SIGNAL(specTaken()), root, SLOT(specTaken())));
    count(link(&input, SIGNAL(setLevel(QVariant)), root, SLOT(setLevel(QVariant))));
    count(link(&input, SIGNAL(setInput(QVariant, QVariant)), root, SLOT(setInput(QVariant, QVariant))));
    reportInputDevices();
    count(link(&output, SIGNAL(setOutput(QVariant, QVariant)), root,
               SLOT(setOutput(QVariant, QVariant))));
    reportOutputDevices();
    count(link(&canvas, SIGNAL(addCents(QVariant)), root, SLOT(addCents(QVariant))));
    count(link(&canvas, SIGNAL(addel(QVariant)), root, SLOT(addel(QVariant))));
    count(link(&strobe, SIGNAL(addCents(QVariant)), root, SLOT(addCents(QVariant))));
    count(link(&strobe, SIGNAL(addel(QVariant)), root, SLOT(addel(QVariant))));
    count(link(&strobe, SIGNAL(newTrans(QVariant)), root, SLOT(setTrans(QVariant))));
    count(link(&strobe, SIGNAL(newConcert(QVariant)), root, SLOT(setConcert(QVariant))));
    count(link(&strobe, SIGNAL(setScale(QVariant, QVariant)), root,
               SLOT(setScale(QVariant, QVariant))));
    count(link(&strobe, SIGNAL(setPitch(QVariant, QVariant)), root,
               SLOT(setDials(QVariant, QVariant))));
    count(link(&strobe, SIGNAL(sigRatio(QVariant, QVariant)), root,
               SLOT(setRatio(QVariant, QVariant))));
    count(link(&window, SIGNAL(keyPressed(QVariant)), root, SLOT(keyPressed(QVariant))));
    count(link(&window, SIGNAL(setAspect(QVariant)), root, SLOT(setAspect(QVariant))));
    return failed;
}

void PanelWiring::reportInputDevices()
{
    input.updateDevices();
}

void PanelWiring::reportOutputDevices()
{
    output.updateDevices();
}
