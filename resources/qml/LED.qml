import QtQuick 2.3

// The lamp of an LED button: a bevelled frame, the coloured surface, a glint and
// the label. The glint turns over while the button is held down.
Item {
    id: led
    property color color: "#009000"
    property string label: ""
    property real rot: 0
    property string tooltip: ""
    property bool highlight: parent ? parent.activeFocus : false
    property real frame: 0.06 * height
    readonly property alias tip: tipArea
    readonly property alias surface: surface
    readonly property alias labelItem: labelText

    Rectangle {
        id: outer
        width: 1.5 * led.height
        height: led.height
        radius: 3 * led.frame
        gradient: Gradient {
            GradientStop { position: 0.0; color: "white" }
            GradientStop { position: 0.1; color: led.highlight ? "white" : "#a0a0a0" }
            GradientStop { position: 1.0; color: led.highlight ? "silver" : "#404040" }
        }
        Rectangle {
            id: inner
            anchors.fill: parent
            anchors.margins: led.frame
            radius: 3 * led.frame
            gradient: Gradient {
                GradientStop { position: 0.0; color: led.highlight ? "silver" : "#404040" }
                GradientStop { position: 1.0; color: led.highlight ? "white" : "#a0a0a0" }
            }
        }
        Rectangle {
            id: surface
            anchors.fill: parent
            anchors.margins: 2 * led.frame
            radius: 3 * led.frame
            color: led.color
            ToolTip {
                id: tipArea
                text: led.tooltip
            }
        }
        Image {
            source: "led_glint.png"
            x: (led.rot !== 0 ? 2 : 3) * led.frame
            y: 2 * led.frame
            width: outer.width - x - 2 * led.frame
            height: 0.5 * (outer.height - 4 * led.frame)
            rotation: led.rot
            smooth: true
        }
        // Spaces around a label only make its size rule pick a smaller size; the
        // word alone is measured against the lit surface, so that a wide font
        // shrinks it instead of running it over the frame.
        Text {
            id: labelText
            anchors.centerIn: parent
            width: surface.width - surface.radius
            height: surface.height
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            text: led.label.trim()
            color: "black"
            font.pixelSize: Math.max(1, 1.4 * led.height / (1 + Math.sqrt(led.label.length)))
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 1
        }
    }
}
