import QtQuick 2.3

// A latching LED button with nstates states, stepped 0, 1, ..., nstates - 1, 0 by
// clicks. Intermediate states blink; a negative state (set from outside) blinks
// slowly until the next click brings it back to 0.
Item {
    id: toggle
    property color einColor: "#00ff00"
    property color ausColor: "#009000"
    property int nstates: 2
    property int state: 0
    property real size: 20
    property alias mouse: mouseArea
    property alias label: lamp.label
    property alias color: lamp.color
    property alias tooltip: lamp.tooltip
    readonly property alias blinking: blinker.running
    readonly property alias lamp: lamp

    height: size
    width: 1.5 * size
    activeFocusOnTab: true

    function toggle() {
        blinker.stop()
        if (state >= 0 && state < nstates - 1) {
            state += 1
            lamp.color = einColor
            if (state < nstates - 1)
                blinker.begin()
        } else {
            state = 0
            lamp.color = ausColor
        }
        lamp.tip.clear()
    }

    Component.onCompleted: lamp.color = state === 0 ? ausColor : einColor

    // One blink: 200 ms on, then the off colour for 800 ms (negative state) or
    // 200 ms, then on again.
    Timer {
        id: blinker
        property bool dark: false
        repeat: true
        function begin() {
            dark = false
            interval = 200
            restart()
        }
        onTriggered: {
            if (!dark) {
                lamp.color = toggle.ausColor
                interval = toggle.state < 0 ? 800 : 200
            } else {
                lamp.color = toggle.einColor
                interval = 200
            }
            dark = !dark
        }
    }

    Keys.onReturnPressed: toggle()
    Keys.onSelectPressed: toggle()

    LED {
        id: lamp
        anchors.fill: parent
        color: toggle.ausColor
    }

    MouseArea {
        id: mouseArea
        x: 0.1 * toggle.size
        y: 0.1 * toggle.size
        width: 1.3 * toggle.size
        height: 0.8 * toggle.size
        onClicked: toggle.toggle()
        onPressed: lamp.rot = 180
        onReleased: lamp.rot = 0
        onCanceled: lamp.rot = 0
    }
}
