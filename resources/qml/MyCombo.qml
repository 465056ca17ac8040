import QtQuick 2.3
import MyTools 1.0

// A drop-down box: the selected row is the label; while the box has the keyboard
// focus its whole list is shown at the top of the scene to pick from.
Rectangle {
    id: combo
    property var model
    property string tooltip: ""
    property int defaultIndex: 0
    property int currentIndex: defaultIndex
    property string label: ""
    property Item home: parent
    property int wheelSum: 0
    readonly property int count: rows.count
    readonly property bool open: list.visible
    readonly property alias tip: area
    readonly property alias popup: list

    radius: height / 5.5
    activeFocusOnTab: true

    function decrementCurrentIndex() {
        if (currentIndex > 0)
            currentIndex -= 1
    }

    function incrementCurrentIndex() {
        if (currentIndex < count - 1)
            currentIndex += 1
    }

    // A standard wheel sends 120 per notch: two notches step one row.
    function wheel(delta) {
        wheelSum += delta
        if (wheelSum > 123) {
            decrementCurrentIndex()
            wheelSum = 0
        } else if (wheelSum < -123) {
            incrementCurrentIndex()
            wheelSum = 0
        }
    }

    function pick(y) {
        var row = Math.floor(y * count / list.height)
        if (row >= 0 && row < count)
            currentIndex = row
        home.forceActiveFocus()
    }

    Keys.onUpPressed: decrementCurrentIndex()
    Keys.onDownPressed: incrementCurrentIndex()
    // Return takes the highlighted row, as a click on it does, and closes the list.
    Keys.onReturnPressed: home.forceActiveFocus()
    Keys.onEnterPressed: home.forceActiveFocus()
    Keys.onSelectPressed: currentIndex = defaultIndex
    Keys.onEscapePressed: home.forceActiveFocus()
    Keys.onBackPressed: home.forceActiveFocus()

    gradient: Gradient {
        GradientStop { position: 0.0; color: combo.activeFocus ? "white" : "midnightblue" }
        GradientStop { position: 0.05; color: combo.activeFocus ? "white" : "lightsteelblue" }
        GradientStop { position: 0.2; color: combo.activeFocus ? "#e0e0e0" : "midnightblue" }
        GradientStop { position: 1.0; color: combo.activeFocus ? "#e0e0e0" : "black" }
    }

    Rectangle {
        id: face
        x: 1 + combo.height / 200
        y: 2 + combo.height / 100
        width: combo.width - x - (1 + combo.height / 100)
        height: combo.height - y - (1 + combo.height / 100)
        radius: combo.height / 5.5
        gradient: Gradient {
            GradientStop { position: 0.0; color: "#f0f0f0" }
            GradientStop { position: 0.2; color: "#c0c0c0" }
            GradientStop { position: 0.8; color: "#b0b0b0" }
            GradientStop { position: 1.0; color: "#808080" }
        }
        Text {
            anchors.fill: parent
            anchors.leftMargin: 0.2 * combo.height
            anchors.rightMargin: 0.2 * combo.height
            text: combo.label
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            font.pixelSize: Math.max(1, 0.8 * combo.height)
        }
    }

    ToolTip {
        id: area
        text: combo.tooltip
        onPressed: {
            clear()
            combo.forceActiveFocus()
        }
    }

    WheelArea {
        anchors.fill: parent
        onVerticalWheel: combo.wheel(delta)
    }

    RootItem {
        id: list
        visible: combo.activeFocus && combo.count > 1
        y: -9999
        x: 0
        // Inside the panel's own margin: filling the scene, the list reached the window's
        // bottom edge and its last row (Japanese, in the note names) was cut there.
        margin: 10
        width: combo.width
        height: Math.max(0, Math.min(sceneTop ? sceneTop.height - 2 * margin : 0,
                                     combo.count * combo.height))

        Rectangle {
            anchors.fill: parent
            border.width: 2
            border.color: "midnightblue"
            gradient: Gradient {
                GradientStop { position: 0.0; color: "#d0d0d0" }
                GradientStop { position: 1.0; color: "#a0a0a0" }
            }
            Column {
                anchors.fill: parent
                Repeater {
                    id: rows
                    model: combo.model
                    delegate: Rectangle {
                        readonly property bool current: index === combo.currentIndex
                        readonly property string rowText: model.display !== undefined ? model.display : ""
                        width: list.width
                        height: combo.count > 0 ? list.height / combo.count : 0
                        color: "transparent"
                        border.width: current ? 2 : 0
                        border.color: "white"
                        onCurrentChanged: if (current) combo.label = rowText
                        onRowTextChanged: if (current) combo.label = rowText
                        Component.onCompleted: if (current) combo.label = rowText
                        Text {
                            anchors.fill: parent
                            text: parent.rowText
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            elide: Text.ElideRight
                            font.pixelSize: Math.max(1, 0.8 * parent.height)
                        }
                    }
                }
            }
            MouseArea {
                anchors.fill: parent
                onClicked: combo.pick(mouse.y)
            }
            WheelArea {
                anchors.fill: parent
                onVerticalWheel: combo.wheel(delta)
            }
        }
    }
}
