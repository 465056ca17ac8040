import QtQuick 2.3
import MyTools 1.0

// The round note selector: note names on the rim, a ring of tabs that select,
// enable/disable and transpose notes, the octave knob and the level lamp.
Item {
    id: dial
    property string f: "440.000000001"
    property int pick: 0
    property int trans: 0
    property int autom: -1
    property int number: 12
    property real size: (width + height) / Math.max(10, number)
    property bool exotic: false
    property bool locked: false
    property Item autoLed: null
    property Item leftKey: null
    property Item rightKey: null
    property alias one: outerEdge
    property alias two: innerEdge
    property alias oct: octave
    property alias view: tabs
    property alias note: names
    property alias level: lamp
    readonly property alias flashing: flash.running
    readonly property var colors: ["#000000", "#80a0ff", "#008000", "#00c0c0",
                                   "#ffe060", "#e0e0ff", "#a0ff00", "#ffffff"]

    width: 200
    height: width

    onPickChanged: {
        if (pick >= 0) {
            scala.setNote(pick)
            scala.setFreq()
        }
    }
    onTransChanged: {
        scala.setTrans(trans)
        scala.setFreq()
    }

    function colorCode(i) {
        return (i === pick && blink.n !== 4 && blink.n !== 6 ? 4 : 0)
             + (i === trans ? 2 : 0) + (i === autom ? 1 : 0)
    }

    function nextNote() {
        var p = pick
        for (;;) {
            p += 1
            if (p >= number) {
                octave.increment(1)
                p -= number
            }
            if (p === pick)
                return
            if (scala.able(p)) {
                pick = p
                return
            }
        }
    }

    function previousNote() {
        var p = pick
        for (;;) {
            p -= 1
            if (p < 0) {
                octave.decrement(1)
                p += number
            }
            if (p === pick)
                return
            if (scala.able(p)) {
                pick = p
                return
            }
        }
    }

    // A note reported by pitch detection: flash it, and follow it unless the
    // auto switch is off or slaved; single-shot detection switches itself off.
    function setAuto(n, o) {
        autom = n
        autoFlash.restart()
        if (!autoLed || autoLed.slave)
            return
        if (autoLed.state !== 0)
            setDials(n, o)
        if (autoLed.state === 1) {
            autoLed.toggle()
            autoLed.toggle()
        }
    }

    function setDials(n, o) {
        if (n === pick && o === octave.value)
            return
        octave.value = o
        scala.setOctave(o)
        flash.restart()
        if (n !== pick) {
            pick = n
            blink.reset()
        } else {
            scala.setFreq()
        }
    }

    Timer {
        id: flash
        interval: 75
    }

    Timer {
        id: autoFlash
        interval: 300
        onTriggered: dial.autom = -1
    }

    Rectangle {
        id: outerEdge
        anchors.fill: parent
        radius: width / 2
        activeFocusOnTab: true
        color: "white"
        gradient: activeFocus || flash.running ? null : greyRing
        Gradient {
            id: greyRing
            GradientStop { position: 0.0; color: "#f0f0f0" }
            GradientStop { position: 0.5; color: "#a0a0a0" }
            GradientStop { position: 1.0; color: "#505050" }
        }
        KeyNavigation.left: dial.leftKey
        KeyNavigation.right: octave
        Keys.onUpPressed: dial.nextNote()
        Keys.onDownPressed: dial.previousNote()
        Keys.onReturnPressed: dial.trans = 0
        Keys.onSelectPressed: dial.trans = 0
    }

    Rectangle {
        id: disk
        anchors.centerIn: parent
        width: 0.98 * dial.width
        height: width
        radius: width / 2
        color: "silver"
        WheelArea {
            anchors.fill: parent
            onVerticalWheel: {
                if (delta > 0)
                    dial.nextNote()
                else if (delta < 0)
                    dial.previousNote()
            }
        }
    }

    Rectangle {
        id: innerEdge
        property bool armed: true
        anchors.centerIn: parent
        width: dial.width - 2 * (dial.size + 0.05 * dial.width)
        height: width
        radius: width / 2
        activeFocusOnTab: true
        color: "white"
        gradient: activeFocus || flash.running ? null : innerRing
        Gradient {
            id: innerRing
            GradientStop { position: 0.0; color: "#505050" }
            GradientStop { position: 0.5; color: "#a0a0a0" }
            GradientStop { position: 1.0; color: "#f0f0f0" }
        }
        function increment() {
            dial.trans = (dial.trans + 1) % dial.number
        }
        function decrement() {
            dial.trans = (dial.trans + dial.number - 1) % dial.number
        }
        Keys.onPressed: {
            if (event.key === Qt.Key_Up || event.key === Qt.Key_Down) {
                event.accepted = true
                if (!armed)
                    return
                armed = false
                if (event.key === Qt.Key_Up)
                    tabs.decrementCurrentIndex()
                else
                    tabs.incrementCurrentIndex()
            }
        }
        Keys.onReleased: {
            if (!event.isAutoRepeat)
                armed = true
        }
        Keys.onReturnPressed: scala.clear()
        Keys.onSelectPressed: scala.clear()
        KeyNavigation.left: octave
        KeyNavigation.right: dial.rightKey
    }

    Repeater {
        id: names
        model: noteNames
        delegate: NoteName {
            readonly property int code: dial.colorCode(index)
            readonly property real s: dial.size / (dial.exotic ? 1.3 : 1)
            readonly property real k: dial.exotic ? 0.89 : 0.93
            readonly property real angle: 2 * Math.PI * index / names.count
            width: s
            height: s
            x: (dial.width / 2 - s / 2) * (1 + k * Math.sin(angle)) + (dial.exotic ? dial.size / 12 : -dial.size / 20)
            y: (dial.height / 2 - s / 2) * (1 - k * Math.cos(angle)) + dial.size / 20
            text: model.display
            bold: true
            color: dial.colors[code]
            style: code === 0 ? Text.Raised : Text.Sunken
            styleColor: code === 0 ? "white" : "black"
        }
    }

    PathView {
        id: tabs
        property string noting: ""
        property int remembered: 0
        property bool dragging: false
        x: -1
        y: -1
        width: dial.width
        height: dial.height
        model: noteAbles
        flickDeceleration: 300
        dragMargin: 0
        snapMode: PathView.SnapToItem
        path: Ellipse {
            width: dial.width
            height: dial.height
            margin: 1.2 * dial.size + 0.04 * dial.width
        }
        onOffsetChanged: scala.setOffset(Math.floor(offset + 0.5))

        delegate: Rectangle {
            id: tab
            readonly property bool disabled: model.display === "x"
            readonly property int idx: {
                var i = Math.floor(tabs.offset + 0.5) + index
                return i >= tabs.count ? i - tabs.count : i
            }
            color: "#806040"
            opacity: 0.5
            border.width: 2
            border.color: "#605040"
            height: 0.8 * dial.size
            width: disabled ? 2.4 * dial.size + 0.06 * tabs.width : 0.6 * dial.size
            radius: dial.size / 4
            rotation: 360 * (index + tabs.offset) / Math.max(1, tabs.count) - 89.95

            // The tab's own copy of the selection before a click, so that a double
            // click that disables the note can give the selection back.
            property int before: 0
            Timer {
                id: select
                interval: 80
                onTriggered: {
                    flash.restart()
                    dial.pick = tab.idx
                    tabs.noting = model.display
                }
            }

            ToolTip {
                id: tabArea
                width: 3 * dial.size
                height: tab.height
                anchors.fill: undefined
                anchors.centerIn: parent
                text: tab.disabled ? "double-click to\nenable this note,\ndrag to transpose"
                    : (tab.idx === dial.pick ? "drag to change" : "click to select")
                      + " this note\ndouble-click to disable"
                      + (dial.locked ? "" : "\npress&hold to transpose")
                onClicked: {
                    if (tab.disabled)
                        return
                    tab.before = dial.pick
                    select.restart()
                }
                onDoubleClicked: {
                    model.display = tab.disabled ? "" : "x"
                    if (select.running)
                        select.stop()
                    else if (tab.disabled)
                        dial.pick = tab.before
                }
                // A press on the selected note may become a drag of the selection:
                // keep the ring from taking it over as a turn of the ring.
                onPressed: preventStealing = !tab.disabled && tab.idx === dial.pick
                onPressAndHold: tab.hold()
                onExited: {
                    if (pressed && !tab.disabled && tab.idx === dial.pick)
                        tabs.dragging = true
                }
                onPositionChanged: {
                    if (!tabs.dragging || !pressed)
                        return
                    var m = mapToItem(tab, mouse.x, mouse.y)
                    var a = Math.atan2(m.y - tab.height / 2, -1.4 * dial.size - m.x) / Math.PI - 1
                    var n = tabs.count
                    var previous = dial.pick
                    var p = (tab.idx - Math.floor(a * n / 2 + 0.5)) % n
                    if (p < n / 3 && n - previous <= n / 3)
                        octave.increment(1)
                    if (previous < n / 3 && n - p <= n / 3)
                        octave.decrement(1)
                    dial.pick = p
                }
                onReleased: tab.endDrag()
                onCanceled: tab.endDrag()
            }
            readonly property alias tipText: tabArea.text
            function hold() {
                if (tab.disabled || tabs.dragging || dial.locked)
                    return
                flash.restart()
                dial.trans = tab.idx
            }
            function endDrag() {
                if (tabs.dragging) {
                    tabs.dragging = false
                    flash.restart()
                }
            }
        }
    }

    Rectangle {
        anchors.centerIn: parent
        width: dial.width - 2 * (dial.size + 0.06 * dial.width)
        height: width
        radius: width / 2
        color: "#303030"
    }
    Rectangle {
        anchors.centerIn: parent
        width: dial.width - 2 * (dial.size + 0.07 * dial.width)
        height: width
        radius: width / 2
        color: "silver"
    }
    Rectangle {
        anchors.centerIn: parent
        width: dial.width - 2 * (dial.size + 0.085 * dial.width)
        height: width
        radius: width / 2
        color: "transparent"
        border.width: width / 50
        border.color: "#202020"
        // Quiets the tips of whatever lies under the face. Kept to the square inside
        // the circle: a mouse area is rectangular, and its corners would otherwise
        // cover the tabs between the circles.
        ToolTip {
            anchors.fill: undefined
            anchors.centerIn: parent
            width: parent.width / Math.SQRT2
            height: width
            text: ""
        }
    }
    Rectangle {
        id: faceDisk
        anchors.centerIn: parent
        width: dial.width - 2 * (dial.size + 0.10 * dial.width)
        height: width
        radius: width / 2
        gradient: Gradient {
            GradientStop { position: 0.0; color: "#404040" }
            GradientStop { position: 1.0; color: "#101010" }
        }
    }

    Indicator {
        id: lamp
        anchors.horizontalCenter: parent.horizontalCenter
        y: dial.height / 2 - 3.1 * height
        width: octave.width / 3
        height: octave.width / 6
        value: 0.01
        ToolTip {
            text: lamp.paused ? "click to resume strobre display"
                              : "input level, shouldn't clip (red)\nclick to pause strobe display"
            onClicked: {
                strobe.pause()
                lamp.paused = !lamp.paused
            }
        }
    }

    SpinBox {
        id: octave
        property int ref: 4
        anchors.centerIn: parent
        anchors.verticalCenterOffset: lamp.height / 4
        width: 0.65 * dial.width - 1.6 * dial.size
        height: width
        min: 0
        max: 9
        value: ref
        tooltip: "click to change\noctave up/down"
        onValueChanged: {
            scala.setOctave(value)
            scala.setFreq()
        }
        Keys.onReturnPressed: value = ref
        Keys.onSelectPressed: value = ref
        KeyNavigation.left: outerEdge
        KeyNavigation.right: innerEdge
    }

    Text {
        x: dial.width / 2 + octave.width / 8
        y: dial.height / 2 - octave.height / 10
        width: octave.width / 4
        height: octave.height / 2.2
        text: octave.value
        font.bold: true
        font.pixelSize: Math.max(1, height)
        style: Text.Raised
        styleColor: "white"
    }

    Repeater {
        model: noteNames
        delegate: NoteName {
            visible: index === dial.pick
            x: dial.width / 2 - octave.width / 2.5
            y: dial.height / 2 - octave.height / 4.5
            width: octave.height / 2.2
            height: width
            text: model.display
            bold: true
            style: Text.Raised
            styleColor: "white"
        }
    }
}
