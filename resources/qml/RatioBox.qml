import QtQuick 2.3

// The offset of a strobe band, either as a just ratio (numerator : denominator) or
// as semitones and cents. A negative cents offset c is held as the numerator
// floor(c / 100) and the denominator 100 * (numerator + 1) - c, so the cents box
// always counts 0..99 away from the semitone nearer zero; the numerator is then
// shown one higher, with -1 shown as "-0".
Item {
    id: box
    property Item leftKey: null
    property Item rightKey: null
    property string tooltip: ""
    property bool just: true
    property bool doJust: true
    property int jtol: 5
    property alias num: numBox
    property alias nom: nomBox
    property bool quiet: false

    function cents() {
        return numBox.value >= 0 ? 100 * numBox.value + nomBox.value
                                 : 100 * numBox.value + 100 - nomBox.value
    }

    function report() {
        if (quiet)
            return
        if (just)
            strobe.setRatio(numBox.value, nomBox.value)
        else
            strobe.setRatio(cents(), 0)
    }

    // Shows values without reporting them: they came from the native side.
    function show(n, d) {
        quiet = true
        numBox.value = n
        nomBox.value = d
        quiet = false
    }

    // Holds a cents offset in the two boxes. Dividing by 99.99999 puts whole
    // negative hundreds one semitone lower, with 0 cents rather than 100.
    function showCents(c) {
        var n = Math.floor(c / 99.99999)
        var d = c - 100 * n
        show(n, c < 0 ? 100 - d : d)
    }

    // Nearest simple fraction to t within lim, by descending the Stern-Brocot tree.
    function simplest(t, lim) {
        var ln = 0, ld = 1, un = 1, ud = 0
        for (var i = 0; i < 100000; ++i) {
            var mn = ln + un, md = ld + ud
            var m = mn / md
            if (Math.abs(m - t) < lim)
                return [mn, md]
            if (m < t) {
                ln = mn
                ld = md
            } else {
                un = mn
                ud = md
            }
        }
        return [ln, ld]
    }

    function justify() {
        just = !just
        if (doJust) {
            if (just) {
                var d = numBox.value < 0 ? 100 - nomBox.value : nomBox.value
                var t = Math.exp((100 * numBox.value + d) * Math.LN2 / 1200)
                var lim = t * Math.exp((4 * jtol + 0.5) * Math.LN2 / 1200) - t
                var r = simplest(t, lim)
                show(r[0], r[1])
                strobe.setRatio(r[0], r[1])
            } else {
                var c = Math.round(1200 * Math.log(numBox.value / nomBox.value) / Math.LN2)
                strobe.setRatio(c, 0)
                showCents(c)
            }
        }
        doJust = true
    }

    function stepNum(up) {
        if (numBox.locked)
            return
        var v = numBox.value + (up ? 1 : -1)
        if (v === -1 && nomBox.value === 0)
            v = up ? 0 : -2
        if (v > numBox.max || v < numBox.min)
            return
        numBox.value = v
        report()
    }

    function stepNom(up) {
        if (nomBox.locked)
            return
        var n = numBox.value, v = nomBox.value
        if (just) {
            v = Math.max(nomBox.min, Math.min(nomBox.max, v + (up ? 1 : -1)))
        } else if (up && n < 0) {
            v -= 1
            if (v < 0) {
                v = 99
                n += 1
            }
            if (v === 0 && n === -1)
                n = 0
        } else if (up) {
            v += 1
            if (v > 99) {
                if (n < numBox.max) {
                    v = 0
                    n += 1
                } else {
                    v = 99
                }
            }
        } else if (n < 0) {
            v += 1
            if (v > 99) {
                if (n > numBox.min) {
                    v = 0
                    n -= 1
                } else {
                    v = 99
                }
            }
        } else if (n === 0 && v === 0) {
            v = 1
            n = -1
        } else {
            v -= 1
            if (v < 0) {
                v = 99
                n -= 1
            }
        }
        show(n, v)
        report()
    }

    // Return or Select on the cents: round to the nearer semitone.
    function roundNom() {
        if (just) {
            show(numBox.value, 1)
        } else {
            var n = numBox.value
            if (nomBox.value <= 50)
                n = n === -1 ? 0 : n
            else
                n = n < 0 ? n - 1 : n + 1
            show(n, 0)
        }
        report()
    }

    SpinBox {
        id: numBox
        x: 0
        anchors.verticalCenter: parent.verticalCenter
        width: 0.45 * box.width
        height: box.height
        min: box.just ? 1 : -97
        max: box.just ? 999 : 96
        value: 4
        text: value >= 0 ? value : value < -1 ? value + 1 : "-0"
        tooltip: box.tooltip + (box.just ? ":\nset numerator" : ":\nadjust semitones")
        function increment(n) { box.stepNum(true) }
        function decrement(n) { box.stepNum(false) }
        onValueChanged: box.report()
        Keys.onReturnPressed: value = box.just ? 1 : 0
        Keys.onSelectPressed: value = box.just ? 1 : value < 0 ? -1 : 0
        KeyNavigation.left: box.leftKey
        KeyNavigation.right: nomBox
    }

    Item {
        id: separator
        x: 0.45 * box.width
        anchors.verticalCenter: parent.verticalCenter
        width: 0.1 * box.width
        height: 0.5 * box.height
        Rectangle {
            visible: box.just
            anchors.horizontalCenter: parent.horizontalCenter
            y: 0.2 * parent.height - height / 2
            width: 0.25 * parent.height
            height: width
            radius: width / 2
            color: "black"
        }
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            y: 0.8 * parent.height - height / 2
            width: 0.25 * parent.height
            height: width
            radius: width / 2
            color: "black"
        }
    }

    SpinBox {
        id: nomBox
        x: 0.55 * box.width
        anchors.verticalCenter: parent.verticalCenter
        width: 0.45 * box.width
        height: box.height
        min: box.just ? 1 : 0
        max: box.just ? 999 : 99
        value: 1
        text: !box.just && value < 10 ? "0" + value : "" + value
        tooltip: box.tooltip + (box.just ? ":\nset denominator" : ":\nadjust the cents")
        function increment(n) { box.stepNom(true) }
        function decrement(n) { box.stepNom(false) }
        onValueChanged: box.report()
        Keys.onReturnPressed: box.roundNom()
        Keys.onSelectPressed: box.roundNom()
        KeyNavigation.left: numBox
        KeyNavigation.right: box.rightKey
    }
}
