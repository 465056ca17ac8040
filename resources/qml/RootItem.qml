import QtQuick 2.3

// Shows its children in the scene's top item, so that tips and pop-up lists are
// drawn above every sibling and are never clipped or rotated away with the panel.
// The lifted content stays inside the scene: it is pushed back in at the edges.
Item {
    id: lifted
    default property alias content: inner.data
    property Item sceneTop: null
    property real margin: 0 // kept free between the lifted content and the scene's edges
    readonly property alias lift: inner

    function findTop() {
        var p = lifted
        while (p.parent)
            p = p.parent
        sceneTop = p
        place()
    }

    function place() {
        if (!sceneTop)
            return
        var p = lifted.mapToItem(sceneTop, 0, 0)
        inner.x = Math.max(margin, Math.min(p.x, sceneTop.width - inner.width - margin))
        inner.y = Math.max(margin, Math.min(p.y, sceneTop.height - inner.height - margin))
    }

    onXChanged: place()
    onYChanged: place()
    onWidthChanged: place()
    onHeightChanged: place()
    onVisibleChanged: place()
    onMarginChanged: place()
    onParentChanged: findTop()
    Component.onCompleted: findTop()

    Item {
        id: inner
        parent: lifted.sceneTop ? lifted.sceneTop : lifted
        width: lifted.width
        height: lifted.height
        opacity: lifted.opacity
        visible: lifted.visible
        z: 1000
    }
}
