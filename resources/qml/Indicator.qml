import QtQuick 2.3

// The input level lamp: green for signal, red for clipping, dark for silence.
// While the strobe is paused it blinks instead.
Rectangle {
    id: indicator
    property real value: 0.0
    property alias paused: blinker.running
    property bool blinkOn: false
    readonly property string look: paused ? (blinkOn ? "on" : "off")
                                          : value > 1.01 ? "clip" : value > 0.02 ? "on" : "off"

    width: 20
    height: 10
    radius: height / 2
    gradient: Gradient {
        GradientStop { position: 0.0; color: "black" }
        GradientStop { position: 1.0; color: "#e0e0e0" }
    }

    Timer {
        id: blinker
        interval: 200
        repeat: true
        onTriggered: indicator.blinkOn = !indicator.blinkOn
    }

    Rectangle {
        anchors.fill: parent
        anchors.margins: 0.1 * indicator.height
        radius: height / 2
        gradient: Gradient {
            GradientStop {
                position: 0.0
                color: indicator.look === "clip" ? "#ff4040"
                     : indicator.look === "on" ? Qt.lighter("#00e000") : Qt.lighter("#007000")
            }
            GradientStop {
                position: 0.5
                color: indicator.look === "clip" ? "#ff4040"
                     : indicator.look === "on" ? "#00e000" : "#007000"
            }
            GradientStop {
                position: 1.0
                color: indicator.look === "clip" ? "#d00000"
                     : indicator.look === "on" ? Qt.darker("#00e000") : Qt.darker("#007000")
            }
        }
    }
}
