import QtQuick 2.3
import MyTools 1.0

// A value knob operated by holding it pressed: above the diagonal 3y = 2x it counts
// up, below it down, and the longer it is held the faster it goes.
Item {
    id: spin
    property int min: 0
    property int max: 9
    property int value: min
    property string text: ""
    property string tooltip: ""
    property color c2: "#b8b8b8"
    property color color1: "#d0d0d0"
    property color color3: "#a0a0a0"
    property color color2: c2
    property real s1: 0.3
    property real s2: 0.7
    property real size: Math.min(1.25 * width, 2 * height)
    // A locked box ignores its own input and the key map alike. Being disabled is
    // not the same: the panel's key map steps the front's boxes while the back is
    // showing, and the turned-away side of the panel is disabled with all it holds.
    property bool locked: false

    // Repeat state: the steps done since the press, the step size and the held key
    // (-1 up, +1 down, 0 the pointer decides).
    property int count: 0
    property int step: 1
    property int key: 0
    property bool fired: false
    readonly property alias interval: repeater.interval
    readonly property alias repeating: repeater.running
    readonly property alias tip: area
    readonly property alias face: face
    readonly property alias labelItem: labelText

    width: 1.5 * height
    enabled: !locked
    activeFocusOnTab: true

    function increment(n) {
        if (locked)
            return
        value = Math.min(value + n, max)
        valueChanged()
    }

    function decrement(n) {
        if (locked)
            return
        value = Math.max(value - n, min)
        valueChanged()
    }

    function pressedLook(down) {
        s1 = down ? 0.4 : 0.2
        s2 = down ? 0.8 : 0.6
        color2 = down ? Qt.darker(c2, 1.05) : Qt.lighter(c2, 1.05)
    }

    function neutralLook() {
        s1 = 0.3
        s2 = 0.7
        color2 = c2
    }

    // d > 0 counts down, d < 0 up; |d| sets how fast the repeat may become.
    function doit(d) {
        if (d > 0.1) {
            pressedLook(true)
            decrement(step)
        } else if (d < -0.1) {
            pressedLook(false)
            increment(step)
        } else if (!fired) {
            spin.forceActiveFocus()
        } else {
            neutralLook()
            count = 0
            step = 1
        }
        fired = true
        if (repeater.interval < 40)
            step += 1
        else if (repeater.interval > 80 && step > 1)
            step -= 1
        count = Math.max(1, Math.min(count + 1, (max - min) * d * d / 8))
        repeater.interval = 300 * step / count
    }

    function fire() {
        doit(key !== 0 ? key : (3 * area.mouseY - 2 * area.mouseX) / area.width)
    }

    function start() {
        fired = false
        repeater.interval = 300
        repeater.restart()
    }

    function done() {
        repeater.stop()
        count = 0
        step = 1
        key = 0
        neutralLook()
    }

    Timer {
        id: repeater
        interval: 300
        repeat: true
        triggeredOnStart: true
        onTriggered: spin.fire()
    }

    Keys.onPressed: {
        if (event.key === Qt.Key_Up || event.key === Qt.Key_Down) {
            event.accepted = true
            if (event.isAutoRepeat && repeater.running)
                return
            key = event.key === Qt.Key_Up ? -1 : 1
            start()
        }
    }
    Keys.onReleased: {
        if (!event.isAutoRepeat)
            done()
    }

    Rectangle {
        id: frame
        anchors.centerIn: parent
        width: 0.78 * spin.size
        height: 0.52 * spin.size
        radius: 0.1 * spin.size
        color: "white"
        gradient: spin.activeFocus ? null : frameGradient
        Gradient {
            id: frameGradient
            GradientStop { position: 0.0; color: "midnightblue" }
            GradientStop { position: 0.05; color: "lightsteelblue" }
            GradientStop { position: 0.2; color: "midnightblue" }
            GradientStop { position: 1.0; color: "black" }
        }

        Rectangle {
            id: face
            anchors.centerIn: parent
            width: 0.76 * spin.size
            height: 0.50 * spin.size
            radius: 0.09 * spin.size
            color: spin.color2
            clip: true
            Rectangle {
                anchors.centerIn: parent
                width: 2 * face.width
                height: 0.6 * face.height
                rotation: 30
                gradient: Gradient {
                    GradientStop { position: 0.0; color: spin.color3 }
                    GradientStop { position: spin.s1; color: spin.color3 }
                    GradientStop { position: spin.s2; color: spin.color1 }
                    GradientStop { position: 1.0; color: spin.color1 }
                }
            }
        }

        // The size rule gives short texts large digits; the measured fit keeps any
        // text on the face in a wide or bold font, clear of the rounded ends.
        Text {
            id: labelText
            anchors.centerIn: parent
            width: face.width - face.radius
            height: face.height
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            text: spin.text
            font.bold: true
            font.pixelSize: Math.max(1, 0.8 * spin.size / (1 + Math.sqrt(spin.text.length)))
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 1
            style: Text.Raised
            styleColor: "white"
            color: spin.locked ? "#306060" : "black"
        }

        ToolTip {
            id: area
            text: spin.tooltip
            onPressed: {
                clear()
                spin.key = 0
                spin.start()
            }
            onReleased: spin.done()
            onCanceled: spin.done()
        }

        WheelArea {
            anchors.fill: parent
            onVerticalWheel: {
                spin.step = 1
                spin.doit(-delta)
            }
        }
    }
}
