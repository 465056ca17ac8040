import QtQuick 2.3

// The face of the tuner: the note dial on the left, the tuning read-out, the
// cents and concert-pitch knobs and the mode switches on the right.
Item {
    id: front
    property bool tall: false
    property bool exotic: false
    property string senseText: ""
    property int senseValue: 0
    property alias ps: dial
    property alias cHz: hz
    property alias auto: autoLed
    property alias slave: autoLed.slave
    property alias spec: peaks
    property alias scale: scaleButton
    property alias map: mapLed
    property alias lock: lockLed
    property alias frozen: lockLed.state
    property alias cents: centsBox
    property alias concert: concertBox
    property alias trans: dial.trans
    property alias note: dial.note
    property alias octave: dial.oct
    property alias level: dial.level
    property alias target: targetText
    // The note that sounds at the concert pitch after transposition, and its octave.
    readonly property int refNote: concertBox.rn - dial.trans < 0 ? concertBox.rn - dial.trans + dial.number
                                                                  : concertBox.rn - dial.trans
    readonly property alias refOctave: refOctaveText.text
    readonly property alias refNames: refNames
    signal flip()

    readonly property real dialWidth: dial.width
    readonly property int noteCount: dial.number

    Keys.onReturnPressed: flip()
    Keys.onSelectPressed: flip()
    KeyNavigation.right: dial.one
    KeyNavigation.left: mapLed

    NoteDial {
        id: dial
        x: 0
        y: 0
        height: front.height
        width: height
        exotic: front.exotic
        locked: lockLed.state === 1
        autoLed: autoLed
        leftKey: front
        rightKey: scaleButton
    }

    LEDToggle {
        id: lockLed
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        size: 0.11 * dial.height
        label: main.freeze
        einColor: "#a0ffff"
        ausColor: "#008080"
        tooltip: "click to " + (state === 1 ? "change" : "freeze")
                 + " transposition,\ncents offset and concert pitch"
        onStateChanged: {
            if (centsBox.activeFocus || concertBox.activeFocus)
                front.forceActiveFocus()
        }
        KeyNavigation.left: dial.two
        KeyNavigation.right: centsBox
    }

    Text {
        id: senseHint
        x: 0
        y: 0
        height: 0.12 * dial.height
        width: 1.5 * height
        verticalAlignment: Text.AlignBottom
        horizontalAlignment: Text.AlignHCenter
        font.pixelSize: Math.max(1, 0.8 * height)
        text: front.senseText
        visible: front.senseValue !== 0 && blink.n % 5 !== 0
    }

    PushButton {
        id: scaleButton
        anchors.right: parent.right
        anchors.top: parent.top
        width: front.width - (front.tall ? 0.82 : 0.92) * dial.width
        height: 0.05 * front.width
        label: "Equal Temperament"
        tooltip: "click to change the\nscale/temperament"
        onClicked: strobe.chooseScale()
        KeyNavigation.left: dial.two
        KeyNavigation.right: lockLed
    }

    Text {
        id: targetText
        anchors.right: parent.right
        anchors.top: scaleButton.bottom
        anchors.topMargin: front.tall ? 0.1 * height : 0
        width: front.width - (front.tall ? 0.95 : 1.0) * dial.width
        height: (front.tall ? 0.24 : 0.225) * width
        horizontalAlignment: Text.AlignRight
        verticalAlignment: Text.AlignVCenter
        font.pixelSize: Math.max(1, 0.9 * height)
        // Shrinks rather than running into the dial when the font is wide.
        fontSizeMode: Text.HorizontalFit
        minimumPixelSize: 4
        text: dial.f.substring(0, 6) + " Hz"
        ToolTip {
            text: "click to flip\npanel over"
            onClicked: {
                clear()
                front.flip()
            }
        }
    }

    SpinBox {
        id: centsBox
        width: (front.tall ? 0.43 : 0.262) * (front.width - dial.width)
        height: 0.67 * width
        // Placed by coordinates: switching between a top and a centre anchor would
        // briefly hold both and let the anchors fight the height binding.
        x: front.tall ? hz.x + hz.width - 0.05 * width - width : concertBox.x + concertBox.width - width
        y: front.tall ? concertBox.y + (concertBox.height - height) / 2 : targetText.y + targetText.height
        min: -999
        max: 999
        value: 0
        locked: lockLed.state !== 0
        text: (value > 0 ? "+" : "") + value + "\u00a2"
        tooltip: "fine adjustment of\nbase pitch in cents"
        function set(v) {
            value = v
            valueChanged()
        }
        function change(d) {
            value += d
            valueChanged()
        }
        onValueChanged: {
            scala.setCents(value)
            scala.setFreq()
        }
        Keys.onReturnPressed: set(0)
        Keys.onSelectPressed: set(0)
        KeyNavigation.left: lockLed
        KeyNavigation.right: concertBox
    }

    SpinBox {
        id: concertBox
        property int rf: 4400
        property int rn: 9
        width: centsBox.width
        height: centsBox.height
        anchors.left: targetText.left
        anchors.leftMargin: (front.tall ? 0.15 : 0.2) * width
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 0.12 * height
        min: 1000
        max: 9999
        value: rf
        locked: lockLed.state !== 0
        text: (value / 9.99999999).toString().substring(0, 5)
        tooltip: "set reference\nfrequency"
        onValueChanged: {
            scala.setRef(value / 10.0)
            scala.setFreq()
        }
        Keys.onReturnPressed: value = rf
        Keys.onSelectPressed: value = rf
        KeyNavigation.left: centsBox
        KeyNavigation.right: peaks

        // The note that sounds at the concert pitch, after transposition.
        Repeater {
            id: refNames
            model: noteNames
            delegate: NoteName {
                visible: index === front.refNote
                x: -0.7 * concertBox.width
                y: 0.5 * concertBox.height
                width: 0.5 * concertBox.width
                height: 0.4 * concertBox.height
                text: model.display
                style: Text.Raised
                styleColor: "white"
            }
        }
        Text {
            id: refOctaveText
            x: -0.15 * concertBox.width
            y: 0.7 * concertBox.height
            width: 0.15 * concertBox.width
            height: 0.25 * concertBox.height
            font.pixelSize: Math.max(1, height)
            style: Text.Raised
            styleColor: "white"
            text: dial.oct.ref - (concertBox.rn - dial.trans < 0 ? 1 : 0)
                  + (dial.trans > dial.number / 2 ? 1 : 0)
        }
    }

    LEDToggle {
        id: peaks
        anchors.right: hz.left
        anchors.rightMargin: (front.tall ? 0.15 : 0.2) * width
        anchors.top: targetText.bottom
        size: (front.tall ? 0.93 : 1) * centsBox.height
        label: " peaks "
        nstates: 3
        einColor: "#00e000"
        tooltip: "click" + (state === -1 ? " to clear" : state === 0 ? ": single-shot"
                           : state === 1 ? ": continuous" : " to turn off") + "\npeak spectrum"
        onStateChanged: strobe.spectrum()
        KeyNavigation.left: concertBox
        KeyNavigation.right: autoLed
    }

    LEDToggle {
        id: autoLed
        property bool slave: false
        anchors.left: peaks.left
        anchors.verticalCenter: mapLed.verticalCenter
        size: peaks.size
        label: slave ? "slave" : "auto"
        nstates: slave ? 2 : 3
        einColor: slave ? "#f0e000" : "#80a0ff"
        ausColor: slave ? "#a09000" : "#004080"
        tooltip: slave ? "click to " + (state === 0 ? "track" : "ignore") + "\nmaster pitch"
                       : "click" + (state === 0 ? ": single-shot" : state === 1 ? ": continuous"
                                                                    : " to turn off") + "\npitch detection"
        onStateChanged: {
            if (slave)
                window.enslave()
            else
                strobe.detect()
        }
        KeyNavigation.left: peaks
        KeyNavigation.right: hz
    }

    LEDToggle {
        id: hz
        anchors.right: parent.right
        anchors.rightMargin: 0.1 * width
        anchors.verticalCenter: peaks.verticalCenter
        size: peaks.size
        label: " Hz "
        einColor: "#ff00ff"
        ausColor: "#800080"
        // Lit while the display shows hertz: the two start off together and step together,
        // so the tip offers the other unit.
        tooltip: "click to show\n" + (state === 1 ? "notes & cents" : "frequencies")
        onStateChanged: strobe.hertz()
        KeyNavigation.left: autoLed
        KeyNavigation.right: mapLed
    }

    LEDToggle {
        id: mapLed
        anchors.right: hz.right
        anchors.top: hz.bottom
        anchors.topMargin: 0.14 * width
        size: peaks.size
        label: " map "
        einColor: "#ff6050"
        ausColor: "#800000"
        tooltip: "click: " + (state === 0 ? "map strobe\nbands onto scale" : "leave strobe\nbands unmapped")
        onStateChanged: strobe.map()
        KeyNavigation.left: hz
        KeyNavigation.right: front
    }
}
