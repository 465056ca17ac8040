import QtQuick 2.3

// The settings changed less often: devices, band offset, tolerances, note names,
// sensitivity and the display look.
Item {
    id: back
    property bool tall: false
    property string label: main.add
    property alias just: justLed
    property alias ratio: ratioBox
    property alias slack: slackBox
    property alias sense: senseBox
    property alias retro: retroLed
    property alias jtol: jtolBox
    property alias lang: langBox
    property alias audio_in: inputBox
    property alias audio_out: outputBox
    property alias pm: pmButton
    property alias about: aboutButton
    signal flip()

    readonly property real h: height
    readonly property var senseTexts: ["\u00f710", "\u00f75", "\u00f72", "x1", "x2", "x5", "x10"]

    Keys.onReturnPressed: flip()
    Keys.onSelectPressed: flip()
    KeyNavigation.right: inputBox
    KeyNavigation.left: retroLed

    ToolTip {
        text: "click to flip\npanel over"
        onClicked: {
            clear()
            back.flip()
        }
    }

    Image {
        id: mic
        x: 0.02 * back.width
        anchors.verticalCenter: inputBox.verticalCenter
        height: 0.12 * back.h
        width: (back.tall ? 0.8 : 2) * height
        fillMode: Image.PreserveAspectFit
        source: "mic.svg"
        sourceSize.height: height
        Image {
            anchors.fill: parent
            fillMode: Image.PreserveAspectFit
            source: "mic-on.svg"
            sourceSize.height: height
            visible: inputBox.activeFocus
        }
    }

    MyCombo {
        id: inputBox
        anchors.top: parent.top
        anchors.topMargin: (back.tall ? 0.02 : 0.01) * back.h
        anchors.left: mic.right
        anchors.right: parent.right
        anchors.rightMargin: 0.2 * height
        height: 0.15 * back.h
        home: back
        model: inputDevices
        tooltip: "click to change the\naudio input device"
        onCurrentIndexChanged: input.deviceChanged(currentIndex)
        KeyNavigation.left: back
        KeyNavigation.right: outputBox
    }

    Image {
        id: speaker
        x: mic.x
        anchors.verticalCenter: outputBox.verticalCenter
        height: 0.12 * back.h
        width: mic.width
        fillMode: Image.PreserveAspectFit
        mirror: true
        source: "speaker.svg"
        sourceSize.height: height
        Image {
            anchors.fill: parent
            fillMode: Image.PreserveAspectFit
            mirror: true
            source: "speaker-on.svg"
            sourceSize.height: height
            visible: outputBox.activeFocus
        }
    }

    MyCombo {
        id: outputBox
        anchors.top: inputBox.bottom
        anchors.topMargin: (back.tall ? 0.06 : 0.05) * back.h
        anchors.left: speaker.right
        anchors.right: back.tall ? aboutButton.left : parent.right
        anchors.rightMargin: (back.tall ? 0.4 : 0.2) * height
        height: 0.15 * back.h
        home: back
        model: outputDevices
        tooltip: "click to change the\naudio output device"
        onCurrentIndexChanged: output.deviceChanged(currentIndex)
        KeyNavigation.left: inputBox
        KeyNavigation.right: justLed
    }

    LEDToggle {
        id: justLed
        anchors.left: parent.left
        anchors.leftMargin: (back.tall ? 0.1 : 0.15) * height
        anchors.bottom: ratioBox.bottom
        size: 0.9 * ratioBox.height
        label: " just"
        einColor: "#f0e000"
        ausColor: "#a09000"
        tooltip: "click to specify\n" + (state === 0 ? "frequency ratio" : "semitones.cents")
        onStateChanged: ratioBox.justify()
        KeyNavigation.left: outputBox
        KeyNavigation.right: ratioBox.num
    }

    RatioBox {
        id: ratioBox
        anchors.left: justLed.right
        anchors.leftMargin: 0.25 * height
        anchors.top: outputBox.bottom
        anchors.topMargin: (back.tall ? 0.09 : 0.07) * back.h
        height: (back.tall ? 0.21 : 0.25) * back.h
        width: 3.5 * height
        tooltip: "strobe band offset"
        jtol: jtolBox.value
        leftKey: justLed
        rightKey: pmButton
    }

    PushButton {
        id: pmButton
        anchors.left: ratioBox.right
        anchors.leftMargin: 0.25 * ratioBox.height
        anchors.verticalCenter: ratioBox.verticalCenter
        width: 0.8 * ratioBox.height
        height: width
        label: main.add
        rotation: back.label === main.del ? -45 : 0
        tooltip: back.label === main.add ? "click to add\nstrobe band"
               : back.label === main.del ? "click to delete\nselected band" : ""
        onClicked: strobe.addelTrack()
        KeyNavigation.left: ratioBox.nom
        KeyNavigation.right: jtolBox
    }

    SpinBox {
        id: jtolBox
        anchors.left: pmButton.right
        anchors.leftMargin: 0.25 * height
        anchors.verticalCenter: ratioBox.verticalCenter
        height: ratioBox.height
        min: 1
        max: 10
        value: 5
        text: "\u00b1" + 4 * value + "\u00a2"
        tooltip: "set tolerance for\nconversion to just"
        onValueChanged: strobe.setJust(value)
        Keys.onReturnPressed: value = 5
        Keys.onSelectPressed: value = 5
        KeyNavigation.left: pmButton
        KeyNavigation.right: aboutButton
    }

    PushButton {
        id: aboutButton
        anchors.right: parent.right
        anchors.rightMargin: 0.2 * height
        anchors.verticalCenter: back.tall ? outputBox.verticalCenter : ratioBox.verticalCenter
        height: back.tall ? outputBox.height : pmButton.height
        width: height
        tooltip: "about\nvorabell"
        onClicked: window.about()
        KeyNavigation.left: jtolBox
        KeyNavigation.right: langBox
        Image {
            anchors.centerIn: parent
            width: 0.8 * aboutButton.width
            height: 0.6 * aboutButton.height
            fillMode: Image.PreserveAspectFit
            source: "info.svg"
            sourceSize.height: height
        }
    }

    Text {
        id: musicSign
        anchors.right: langBox.left
        anchors.verticalCenter: langBox.verticalCenter
        width: mic.width
        height: (main.platform === "ios" ? 0.8 : 1) * (back.tall ? 0.11 : 0.14) * back.h
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        font.pixelSize: Math.max(1, height)
        style: Text.Sunken
        color: langBox.activeFocus ? "#e8e8e8" : "black"
        text: main.platform === "apk" ? "\u266a" : "\u266b"
    }

    MyCombo {
        id: langBox
        anchors.left: parent.left
        anchors.leftMargin: mic.x + mic.width
        anchors.right: senseBox.left
        anchors.rightMargin: (back.tall ? 0.3 : 0.7) * height
        anchors.verticalCenter: slackBox.verticalCenter
        height: 0.15 * back.h
        home: back
        defaultIndex: 1
        tooltip: "set default\nnote names"
        model: ListModel {
            ListElement { display: "Numeric" }
            ListElement { display: "English" }
            ListElement { display: "German" }
            ListElement { display: "solf\u00e8ge" }
            ListElement { display: "sargam" }
            ListElement { display: "<font size=-1>SARGAM</font>" }
            ListElement { display: "Byzantine" }
            ListElement { display: "Cyrillic" }
            ListElement { display: "Japanese" }
        }
        onCurrentIndexChanged: scala.setLang(currentIndex)
        KeyNavigation.left: aboutButton
        KeyNavigation.right: senseBox
    }

    SpinBox {
        id: senseBox
        anchors.right: slackBox.left
        anchors.rightMargin: (back.tall ? 0.15 : 0.3) * height
        anchors.verticalCenter: slackBox.verticalCenter
        height: ratioBox.height
        min: -3
        max: 3
        value: 0
        text: back.senseTexts[Math.max(0, Math.min(6, value + 3))]
        tooltip: "set strobe\nsensitivity"
        onValueChanged: strobe.setSense(value)
        Keys.onReturnPressed: value = 0
        Keys.onSelectPressed: value = 0
        KeyNavigation.left: langBox
        KeyNavigation.right: slackBox
    }

    SpinBox {
        id: slackBox
        anchors.right: retroLed.left
        anchors.rightMargin: (back.tall ? 0.2 : 0.4) * height
        anchors.top: ratioBox.bottom
        anchors.topMargin: (back.tall ? 0.08 : 0.05) * back.h
        height: ratioBox.height
        min: 0
        max: 26
        value: 5
        text: value === 0 ? "off" : value === 26 ? "any" : "\u00b1" + value + "\u00a2"
        tooltip: "set tolerance to\nturn band green"
        onValueChanged: strobe.setSlack(value)
        Keys.onReturnPressed: value = 5
        Keys.onSelectPressed: value = 5
        KeyNavigation.left: senseBox
        KeyNavigation.right: retroLed
    }

    LEDToggle {
        id: retroLed
        anchors.right: parent.right
        anchors.rightMargin: (back.tall ? 0.1 : 0.2) * height
        anchors.verticalCenter: slackBox.verticalCenter
        size: justLed.size
        label: "retro"
        einColor: "#ff4040"
        ausColor: "#800000"
        tooltip: "click to see " + (state === 0 ? "\nstrobe disk" : "rect-\nangular display")
        onStateChanged: strobe.retro()
        KeyNavigation.left: slackBox
        KeyNavigation.right: back
    }
}
