import QtQuick 2.3

// A raised button; the click is reported on release, as on hardware keys.
Rectangle {
    id: button
    property string tooltip: ""
    property string label: ""
    property real rotation: 0
    property real size: Math.min(width, height)
    readonly property alias pressed: area.pressed
    readonly property alias tip: area
    readonly property alias face: face
    readonly property alias labelItem: labelText
    default property alias content: face.data
    signal clicked()

    width: 50
    height: 50
    radius: size / 5
    activeFocusOnTab: true
    color: "white"
    gradient: button.activeFocus ? null : frameGradient
    Gradient {
        id: frameGradient
        GradientStop { position: 0.0; color: "midnightblue" }
        GradientStop { position: 0.05; color: "lightsteelblue" }
        GradientStop { position: 0.2; color: "midnightblue" }
        GradientStop { position: 1.0; color: "black" }
    }

    Keys.onReturnPressed: clicked()
    Keys.onSelectPressed: clicked()

    Rectangle {
        id: face
        anchors.fill: parent
        anchors.margins: 0.03 * button.size
        radius: button.size / 5.5
        gradient: Gradient {
            GradientStop { position: 0.0; color: area.pressed ? "#808080" : "#e0e0e0" }
            GradientStop { position: 0.1; color: area.pressed ? "#b0b0b0" : "#c0c0c0" }
            GradientStop { position: 0.9; color: area.pressed ? "#a0a0a0" : "#b0b0b0" }
            GradientStop { position: 1.0; color: area.pressed ? "#707070" : "#909090" }
        }
    }

    // A long label (a scale's name) first shrinks to fit the face, down to two
    // thirds of its size so that it stays readable, and past that loses its end.
    Text {
        id: labelText
        anchors.centerIn: parent
        width: face.width - face.radius
        height: (12 - (main.qtversion >> 16)) / 8 * button.height
        text: button.label
        rotation: button.rotation
        color: "black"
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        font.pixelSize: Math.max(1, (main.platform === "win" && button.label.length === 1 ? 1.2 : 0.8) * button.size)
        fontSizeMode: Text.HorizontalFit
        minimumPixelSize: Math.max(1, Math.round(2 * font.pixelSize / 3))
        elide: Text.ElideRight
    }

    ToolTip {
        id: area
        text: button.tooltip
        onPressed: clear()
        onClicked: button.clicked()
    }
}
