import QtQuick 2.3
import "qml"

// The control panel. The native side reaches it only through the functions of
// this root item, by signal connections made at start-up and by name from the
// preference loader, so their names and argument counts must not change.
Image {
    id: main
    property alias frozen: fr.frozen
    property string add: "+"
    property string del: "x"
    property string flat: "b"
    property string flat2: "B"
    property string sharp: "#"
    property string sharp2: "x"
    property string cross: "+"
    property string info: "i"
    property string freeze: "*"
    property string platform: "n/a"
    property int qtversion: 0
    property int osversion: 0
    property bool tall: false
    readonly property alias front: fr
    readonly property alias back: ba
    readonly property alias flipper: container
    readonly property alias blinker: blink

    source: "qml/4486.png"
    fillMode: Image.Tile
    focus: true

    Keys.onPressed: {
        keyPressed(event.key)
        event.accepted = true
    }

    function flip() {
        container.flipped = !container.flipped
    }

    function specTaken() {
        fr.spec.state = -1
    }

    function addCents(d) {
        fr.cents.change(d)
    }

    function setAuto(n, o) {
        fr.ps.setAuto(n, o)
    }

    function setDials(n, o) {
        fr.ps.setDials(n, o)
    }

    function setFrequency(f) {
        fr.ps.f = f
    }

    function setLevel(l) {
        fr.level.value = l
    }

    function setCount(n) {
        fr.ps.number = n
    }

    function setTrans(t) {
        fr.trans = t
    }

    function setConcert(r) {
        fr.concert.value = Math.round(10 * r)
        fr.concert.valueChanged()
    }

    function setScale(s1, s2) {
        fr.scale.label = s1
        fr.scale.tooltip = s2
    }

    function addel(g) {
        ba.label = g
    }

    function map() {
        fr.map.toggle()
    }

    function hertz() {
        fr.cHz.toggle()
    }

    function retro() {
        ba.retro.toggle()
    }

    function enslave() {
        fr.slave = true
        fr.auto.toggle()
    }

    function setAspect(t) {
        tall = t
    }

    function setInput(n, d) {
        if (platform === "ios" && n === ba.audio_in.currentIndex)
            ba.audio_in.currentIndexChanged()
        ba.audio_in.currentIndex = n
        ba.audio_in.defaultIndex = d
    }

    function setOutput(n, d) {
        ba.audio_out.currentIndex = n
        ba.audio_out.defaultIndex = d
    }

    function setRefs(r, n, o) {
        fr.concert.rn = n
        fr.octave.ref = o
        fr.concert.rf = Math.round(10 * r)
    }

    function setPrefs(cents, t, s, l, j, x) {
        fr.ps.view.incrementCurrentIndex()
        fr.ps.view.decrementCurrentIndex()
        fr.cents.value = cents
        scala.setCents(cents)
        scala.setFreq()
        ba.slack.value = s
        strobe.setSlack(s)
        ba.jtol.value = j
        strobe.setJust(j)
        ba.sense.value = x
        strobe.setSense(x)
        ba.lang.currentIndex = l
        setRatio(4, 1)
        fr.trans = t
        fr.forceActiveFocus()
    }

    // d = 0: n is an offset in cents, else n/d is a just ratio. The mode switch
    // must not convert the old value, which is about to be replaced.
    function setRatio(n, d) {
        var r = ba.ratio
        if (r.just !== (d != 0)) {
            r.doJust = false
            ba.just.toggle()
        }
        if (d != 0)
            r.show(n, d)
        else
            r.showCents(n)
    }

    function keyPressed(k) {
        var dial = fr.ps
        switch (k) {
        case Qt.Key_Q: dial.two.increment(); break
        case Qt.Key_W: dial.two.decrement(); break
        case Qt.Key_A: dial.view.incrementCurrentIndex(); break
        case Qt.Key_Y:
        case Qt.Key_Z: dial.view.decrementCurrentIndex(); break
        case Qt.Key_S: dial.nextNote(); break
        case Qt.Key_X: dial.previousNote(); break
        case Qt.Key_E:
            fr.octave.value = fr.octave.ref
            fr.octave.valueChanged()
            break
        case Qt.Key_D: fr.octave.increment(1); break
        case Qt.Key_C: fr.octave.decrement(1); break
        case Qt.Key_R: if (!fr.cents.locked) fr.cents.set(0); break
        case Qt.Key_F: fr.cents.increment(1); break
        case Qt.Key_V: fr.cents.decrement(1); break
        case Qt.Key_T:
            if (!fr.concert.locked) {
                fr.concert.value = fr.concert.rf
                fr.concert.valueChanged()
            }
            break
        case Qt.Key_G: fr.concert.increment(1); break
        case Qt.Key_B: fr.concert.decrement(1); break
        case Qt.Key_H: fr.spec.toggle(); break
        case Qt.Key_N: fr.auto.toggle(); break
        case Qt.Key_J: fr.cHz.toggle(); break
        case Qt.Key_M: fr.map.toggle(); break
        case Qt.Key_U: fr.lock.toggle(); break
        case Qt.Key_Back:
        case Qt.Key_Escape: flip(); break
        default: break
        }
    }

    Timer {
        id: blink
        property int n: 0
        interval: 200
        repeat: true
        running: true
        onTriggered: n += 1
        function reset() {
            n = n % 2
        }
    }

    Flipable {
        id: container
        property bool flipped: false
        anchors.centerIn: parent
        // The hidden side is disabled, so it can take the keyboard only once it
        // has turned into view.
        onSideChanged: (side === Flipable.Back ? ba : fr).forceActiveFocus()
        height: parent.height - 20
        width: (main.tall ? 1.7 : 2.375) * height

        front: FrontPanel {
            id: fr
            anchors.fill: parent
            tall: main.tall
            exotic: ba.lang.currentIndex > 4
            senseText: ba.sense.text
            senseValue: ba.sense.value
            onFlip: main.flip()
        }
        back: BackPanel {
            id: ba
            anchors.fill: parent
            tall: main.tall
            onFlip: main.flip()
        }

        transform: Rotation {
            id: turn
            origin.x: container.width / 2
            origin.y: container.height / 2
            axis.x: 0
            axis.y: 1
            axis.z: 0
            angle: 0
        }

        states: State {
            name: "back"
            when: container.flipped
            PropertyChanges { target: turn; angle: 180 }
        }

        transitions: Transition {
            ParallelAnimation {
                NumberAnimation { target: turn; property: "angle"; duration: 600 }
                SequentialAnimation {
                    NumberAnimation { target: container; property: "scale"; to: 0.75; duration: 300 }
                    NumberAnimation { target: container; property: "scale"; to: 1.0; duration: 300 }
                }
            }
        }
    }

    Component.onCompleted: fr.forceActiveFocus()
}
