import QtQuick 2.3

// A mouse area that explains its parent after the pointer rests on it for 800 ms.
// Touch platforms have no hovering pointer, so they never show tips.
MouseArea {
    id: area
    property string text: ""
    readonly property alias shown: tip.visible
    readonly property alias tip: tip

    anchors.fill: parent
    hoverEnabled: true

    function clear() {
        delay.stop()
        tip.visible = false
    }

    function expire() {
        if (["ian", "ios", "apk"].indexOf(main.platform) >= 0)
            return
        if (area.containsMouse && !area.pressed && area.text !== "")
            tip.visible = true
    }

    Timer {
        id: delay
        interval: 800
        onTriggered: area.expire()
    }

    onEntered: delay.restart()
    onPositionChanged: {
        if (delay.running)
            delay.restart()
        tip.visible = false
        tip.x = mouse.x - tip.width / 2
        tip.y = mouse.y - 20 - tip.height
    }
    onExited: clear()
    onCanceled: clear()

    RootItem {
        id: tip
        visible: false
        width: tipText.width + 10
        height: tipText.height + 5
        Rectangle {
            anchors.fill: parent
            color: "#ffffc0"
            Text {
                id: tipText
                anchors.centerIn: parent
                text: area.text
                horizontalAlignment: Text.AlignHCenter
            }
        }
    }
}
