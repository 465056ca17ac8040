import QtQuick 2.3
import QtQuick.Window 2.2
import QtTest 1.0

// The panel as the native side sees it: main.qml with fakes behind the context
// names. Each test starts from a freshly loaded panel and cleared call records.
Item {
    id: scene
    width: 950
    height: 420

    Loader {
        id: loader
        anchors.fill: parent
    }

    TestCase {
        id: test
        name: "Panel"
        when: windowShown

        property var root: loader.item
        property var fr: root ? root.front : null
        property var ba: root ? root.back : null

        function init() {
            loader.source = ""
            fakes.reset()
            loader.source = "qrc:/main.qml"
            verify(loader.item !== null, "main.qml loads")
            fakes.reset()
            // Keyboard focus needs an active window.
            scene.Window.window.requestActivate()
            tryVerify(function() { return scene.Window.active }, 2000)
        }

        // The hidden side of the panel is disabled, as are its controls.
        function showBack() {
            root.flip()
            tryCompare(ba.ratio.nom, "enabled", true, 2000)
        }

        // The key map works whichever side is showing: each row runs with the
        // front showing and again with the back showing.
        function onBothSides(rows) {
            var out = []
            for (var i = 0; i < rows.length; ++i) {
                var front = {}, back = {}
                for (var k in rows[i]) {
                    front[k] = rows[i][k]
                    back[k] = rows[i][k]
                }
                front.back = false
                back.back = true
                back.tag = rows[i].tag + ", back showing"
                out.push(front)
                out.push(back)
            }
            return out
        }

        function showSide(row) {
            if (row.back)
                showBack()
        }

        function cleanup() {
            loader.source = ""
        }

        function test_setRatio_data() {
            return [
                { tag: "a negative offset is held a semitone lower and shown one higher",
                  n: -250, d: 0, num: -3, nom: 50, numText: "-2", nomText: "50", just: false },
                { tag: "zero cents show a padded zero", n: 0, d: 0, num: 0, nom: 0,
                  numText: "0", nomText: "00", just: false },
                { tag: "less than a semitone below shows minus zero", n: -50, d: 0, num: -1, nom: 50,
                  numText: "-0", nomText: "50", just: false },
                { tag: "a whole negative semitone shows zero cents, not a hundred", n: -100, d: 0,
                  num: -2, nom: 0, numText: "-1", nomText: "00", just: false },
                { tag: "two whole negative semitones", n: -200, d: 0, num: -3, nom: 0,
                  numText: "-2", nomText: "00", just: false },
                { tag: "a positive offset splits into semitones and cents", n: 250, d: 0, num: 2, nom: 50,
                  numText: "2", nomText: "50", just: false },
                { tag: "a ratio is shown as it is", n: 3, d: 2, num: 3, nom: 2,
                  numText: "3", nomText: "2", just: true }
            ]
        }

        function test_setRatio(row) {
            root.setRatio(row.n, row.d)
            var r = ba.ratio
            compare(r.just, row.just)
            compare(r.num.value, row.num)
            compare(r.nom.value, row.nom)
            compare(r.num.text, row.numText)
            compare(r.nom.text, row.nomText)
            compare(r.cents !== undefined && !row.just ? r.cents() : row.n, row.n)
            compare(strobe.count("setRatio"), 0, "values from the native side are not sent back")
        }

        function test_setRatio_switches_mode_without_converting() {
            root.setRatio(-250, 0)
            compare(ba.ratio.just, false)
            compare(ba.just.state, 1)
            root.setRatio(3, 2)
            compare(ba.ratio.just, true)
            compare(ba.just.state, 0)
            compare(ba.ratio.num.value, 3)
            compare(ba.ratio.nom.value, 2)
            compare(ba.ratio.doJust, true, "the next click converts again")
            compare(strobe.count("setRatio"), 0)
        }

        function test_setConcert_data() {
            return [
                { tag: "440 Hz", hz: 440, value: 4400, text: "440.0" },
                { tag: "415.3 Hz", hz: 415.3, value: 4153, text: "415.3" }
            ]
        }

        function test_setConcert(row) {
            root.setConcert(row.hz)
            compare(fr.concert.value, row.value)
            compare(fr.concert.text, row.text)
            compare(scala.count("setRef(" + row.value / 10 + ")") > 0, true, scala.calls.join(" "))
            compare(scala.last(), "setFreq()")
        }

        function test_concert_text_at_the_top() {
            fr.concert.value = 9999
            compare(fr.concert.text, "999.9")
        }

        function test_toRatio_data() {
            return [
                { tag: "700 cents is a fifth within 20.5 cents", cents: 700, tol: 5, num: 3, nom: 2 },
                { tag: "400 cents is 5/4 within 20.5 cents", cents: 400, tol: 5, num: 5, nom: 4 },
                { tag: "400 cents needs 24/19 within 4.5 cents", cents: 400, tol: 1, num: 24, nom: 19 },
                { tag: "-100 cents is 14/15", cents: -100, tol: 5, num: 14, nom: 15 }
            ]
        }

        function test_toRatio(row) {
            root.setRatio(row.cents, 0)
            ba.jtol.value = row.tol
            strobe.clearCalls()
            ba.just.toggle()
            compare(ba.ratio.just, true)
            compare(ba.ratio.num.value, row.num)
            compare(ba.ratio.nom.value, row.nom)
            compare(strobe.last(), "setRatio(" + row.num + "," + row.nom + ")")
        }

        function test_toCents_data() {
            return [
                { tag: "3/2 is 702 cents", n: 3, d: 2, cents: 702, num: 7, nom: 2, numText: "7", nomText: "02" },
                { tag: "84/89 is -100 cents, a whole semitone down", n: 84, d: 89, cents: -100,
                  num: -2, nom: 0, numText: "-1", nomText: "00" },
                { tag: "15/16 is -112 cents", n: 15, d: 16, cents: -112,
                  num: -2, nom: 12, numText: "-1", nomText: "12" }
            ]
        }

        function test_toCents(row) {
            root.setRatio(row.n, row.d)
            strobe.clearCalls()
            ba.just.toggle()
            compare(ba.ratio.just, false)
            compare(strobe.calls[0], "setRatio(" + row.cents + ",0)")
            compare(ba.ratio.num.value, row.num)
            compare(ba.ratio.nom.value, row.nom)
            compare(ba.ratio.num.text, row.numText)
            compare(ba.ratio.nom.text, row.nomText)
            compare(ba.ratio.cents(), row.cents)
        }

        function test_numerator_skips_minus_zero() {
            showBack()
            root.setRatio(0, 0)
            ba.ratio.num.decrement(1)
            compare(ba.ratio.num.value, -2)
            compare(ba.ratio.num.text, "-1")
            compare(strobe.last(), "setRatio(-100,0)")
            ba.ratio.num.increment(1)
            compare(ba.ratio.num.value, 0)
            compare(strobe.last(), "setRatio(0,0)")
        }

        function test_cents_steps_carry_data() {
            return [
                { tag: "up past 99 carries into the semitone", num: 1, nom: 99, up: true, toNum: 2, toNom: 0 },
                { tag: "up at the top semitone stays at 99", num: 96, nom: 99, up: true, toNum: 96, toNom: 99 },
                { tag: "down below 0 borrows from the semitone", num: 1, nom: 0, up: false, toNum: 0, toNom: 99 },
                { tag: "down from zero goes to minus one cent", num: 0, nom: 0, up: false, toNum: -1, toNom: 1 },
                { tag: "down when negative counts away from zero", num: -1, nom: 99, up: false, toNum: -2, toNom: 0 },
                { tag: "down at the lowest semitone stays at 99", num: -97, nom: 99, up: false, toNum: -97, toNom: 99 },
                { tag: "up when negative counts towards zero", num: -2, nom: 0, up: true, toNum: -1, toNom: 99 },
                { tag: "up to minus zero becomes zero", num: -1, nom: 1, up: true, toNum: 0, toNom: 0 }
            ]
        }

        function test_cents_steps_carry(row) {
            showBack()
            root.setRatio(0, 0)
            ba.ratio.show(row.num, row.nom)
            var before = ba.ratio.cents()
            if (row.up)
                ba.ratio.nom.increment(1)
            else
                ba.ratio.nom.decrement(1)
            compare(ba.ratio.num.value, row.toNum)
            compare(ba.ratio.nom.value, row.toNom)
            var after = ba.ratio.cents()
            compare(strobe.last(), "setRatio(" + after + ",0)")
            if (before !== after)
                compare(after - before, row.up ? 1 : -1, "a step moves by one cent")
        }

        function test_cents_return_rounds_to_a_semitone_data() {
            return [
                { tag: "50 cents round down", num: 2, nom: 50, toNum: 2 },
                { tag: "51 cents round up", num: 2, nom: 51, toNum: 3 },
                { tag: "minus 30 cents round to zero", num: -1, nom: 30, toNum: 0 },
                { tag: "minus 2.70 rounds to minus 3", num: -3, nom: 70, toNum: -4 }
            ]
        }

        function test_cents_return_rounds_to_a_semitone(row) {
            showBack()
            root.setRatio(0, 0)
            ba.ratio.show(row.num, row.nom)
            ba.ratio.nom.forceActiveFocus()
            keyClick(Qt.Key_Return)
            compare(ba.ratio.num.value, row.toNum)
            compare(ba.ratio.nom.value, 0)
            compare(ba.ratio.cents() % 100, 0)
        }

        function test_spin_box_accelerates() {
            var box = fr.cents
            var intervals = []
            for (var i = 0; i < 300; ++i) {
                box.doit(-1)
                intervals.push(box.interval)
            }
            // The cents range is 1998: count stops at 1998 * 1 * 1 / 8 = 249.75.
            compare(box.count, 249)
            verify(intervals[10] < intervals[0] / 5, "the repeat speeds up while held")
            verify(box.step > 1, "the step grows once the interval is below 40 ms")
            // The step settles where 300 * step / count lies between 40 and 80 ms.
            verify(box.interval >= 39 && box.interval <= 81, box.interval)
            compare(box.value, 999)
            box.done()
            compare(box.count, 0)
            compare(box.step, 1)
        }

        function test_spin_box_at_maximum_still_reports() {
            var box = fr.octave
            box.value = 9
            scala.clearCalls()
            // Pressed in the upper half: above the diagonal 3y = 2x counts up.
            mousePress(box, 0.7 * box.width, 0.3 * box.height)
            tryVerify(function() { return scala.count("setOctave(9)") > 0 })
            mouseRelease(box, 0.7 * box.width, 0.3 * box.height)
            compare(box.value, 9)
            compare(box.repeating, false)
        }

        function test_led_cycles_through_three_states() {
            var led = fr.spec
            compare(led.state, 0)
            led.toggle()
            compare(led.state, 1)
            compare(led.blinking, true)
            led.toggle()
            compare(led.state, 2)
            compare(led.blinking, false)
            compare(Qt.colorEqual(led.color, led.einColor), true)
            led.toggle()
            compare(led.state, 0)
            compare(Qt.colorEqual(led.color, led.ausColor), true)
            compare(strobe.count("spectrum"), 3)
        }

        function test_spectrum_taken_offers_to_clear() {
            fr.spec.toggle()
            root.specTaken()
            compare(fr.spec.state, -1)
            verify(fr.spec.tooltip.indexOf("to clear") > 0)
            fr.spec.toggle()
            compare(fr.spec.state, 0)
        }

        // A list longer than the scene is squeezed inside it, clear of its edges, every
        // row's text within its row; Return takes the highlighted row and closes the list.
        function test_long_menu_fits_and_return_chooses() {
            showBack()
            var combo = ba.lang
            combo.forceActiveFocus()
            compare(combo.open, true)
            var lift = combo.popup.lift
            var top = lift.mapToItem(scene, 0, 0).y
            var bottom = lift.mapToItem(scene, 0, lift.height).y
            verify(top >= 0 && bottom <= scene.height - 5,
                   "the list spans " + top + " to " + bottom + " of " + scene.height)
            verify(combo.count * combo.height > scene.height, "the list must need squeezing")
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Down)
            compare(combo.currentIndex, 3)
            keyClick(Qt.Key_Return)
            compare(combo.currentIndex, 3)
            compare(combo.open, false)
        }

        function test_combo_with_one_item_never_opens() {
            showBack()
            fakes.setInputs(["vmic"])
            ba.audio_in.forceActiveFocus()
            verify(ba.audio_in.activeFocus)
            compare(ba.audio_in.open, false)
            fakes.setInputs(["vmic", "usbmic"])
            compare(ba.audio_in.open, true)
            ba.forceActiveFocus()
            compare(ba.audio_in.open, false)
        }

        function test_next_note_data() {
            return onBothSides([
                { tag: "up steps to the next note", key: Qt.Key_S, pick: 3, off: [], to: 4, octave: 4 },
                { tag: "up from B4 wraps to C5", key: Qt.Key_S, pick: 11, off: [], to: 0, octave: 5 },
                { tag: "up skips disabled notes", key: Qt.Key_S, pick: 3, off: [4, 5], to: 6, octave: 4 },
                { tag: "up with all others disabled keeps the note an octave up", key: Qt.Key_S, pick: 5,
                  off: [0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11], to: 5, octave: 5 },
                { tag: "down from the first note wraps and lowers the octave", key: Qt.Key_X, pick: 0, off: [], to: 11, octave: 3 },
                { tag: "down skips disabled notes", key: Qt.Key_X, pick: 6, off: [5, 4], to: 3, octave: 4 }
            ])
        }

        function test_next_note(row) {
            showSide(row)
            fr.ps.pick = row.pick
            for (var i = 0; i < row.off.length; ++i)
                scala.toggle(row.off[i])
            scala.clearCalls()
            root.keyPressed(row.key)
            compare(fr.ps.pick, row.to)
            compare(fr.octave.value, row.octave)
            if (row.to !== row.pick)
                verify(scala.count("setNote(" + row.to + ")") === 1)
        }

        function test_reference_label_follows_transposition_data() {
            return [
                { tag: "untransposed the reference is A4", trans: 0, note: 9, name: "A", octave: "4" },
                { tag: "two steps up it is G4", trans: 2, note: 7, name: "G", octave: "4" },
                { tag: "two steps down it is B4", trans: 10, note: 11, name: "B", octave: "4" },
                { tag: "six steps up it is D#4", trans: 6, note: 3, name: "E^b", octave: "4" },
                { tag: "five steps down it is E4", trans: 7, note: 2, name: "D", octave: "5" }
            ]
        }

        function test_reference_label_follows_transposition(row) {
            root.setTrans(row.trans)
            compare(fr.refNote, row.note)
            compare(fr.refOctave, row.octave)
            var shown = []
            for (var i = 0; i < fr.refNames.count; ++i)
                if (fr.refNames.itemAt(i).visible)
                    shown.push(fr.refNames.itemAt(i).text)
            compare(shown, [row.name])
            compare(scala.count("setTrans(" + row.trans + ")"), row.trans === 0 ? 0 : 1)
        }

        function test_key_map_data() {
            return onBothSides([
                { tag: "Q transposes up", key: Qt.Key_Q, get: "front.trans", value: 1 },
                { tag: "W transposes down, wrapping", key: Qt.Key_W, get: "front.trans", value: 11 },
                { tag: "S selects the next note", key: Qt.Key_S, get: "front.ps.pick", value: 1 },
                { tag: "X selects the previous note", key: Qt.Key_X, get: "front.ps.pick", value: 11 },
                { tag: "D raises the octave", key: Qt.Key_D, get: "front.octave.value", value: 5 },
                { tag: "C lowers the octave", key: Qt.Key_C, get: "front.octave.value", value: 3 },
                { tag: "F raises the cents", key: Qt.Key_F, get: "front.cents.value", value: 1 },
                { tag: "V lowers the cents", key: Qt.Key_V, get: "front.cents.value", value: -1 },
                { tag: "G raises the concert pitch", key: Qt.Key_G, get: "front.concert.value", value: 4401 },
                { tag: "B lowers the concert pitch", key: Qt.Key_B, get: "front.concert.value", value: 4399 },
                { tag: "H switches peaks", key: Qt.Key_H, get: "front.spec.state", value: 1 },
                { tag: "N switches auto", key: Qt.Key_N, get: "front.auto.state", value: 1 },
                { tag: "J switches Hz", key: Qt.Key_J, get: "front.cHz.state", value: 1 },
                { tag: "M switches map", key: Qt.Key_M, get: "front.map.state", value: 1 },
                { tag: "U locks", key: Qt.Key_U, get: "frozen", value: 1 },
                { tag: "another key does nothing", key: Qt.Key_K, get: "front.trans", value: 0 }
            ])
        }

        function value(path) {
            var o = root
            var parts = path.split(".")
            for (var i = 0; i < parts.length; ++i)
                o = o[parts[i]]
            return o
        }

        function test_key_map(row) {
            showSide(row)
            fr.ps.pick = 0
            root.keyPressed(row.key)
            compare(value(row.get), row.value)
        }

        // Typed keys reach the key map through the root whichever side has the focus.
        function test_typed_key_reaches_the_key_map_data() {
            return onBothSides([{ tag: "S typed on B4 selects C5" }])
        }

        function test_typed_key_reaches_the_key_map(row) {
            showSide(row)
            fr.ps.pick = 11
            keyClick(Qt.Key_S)
            compare(fr.ps.pick, 0)
            compare(fr.octave.value, 5)
        }

        function test_reset_keys_restore_data() {
            return onBothSides([{ tag: "E, R and T reset octave, cents and concert pitch" }])
        }

        function test_reset_keys_restore(row) {
            showSide(row)
            fr.octave.value = 7
            fr.cents.value = 12
            fr.concert.value = 4153
            root.keyPressed(Qt.Key_E)
            root.keyPressed(Qt.Key_R)
            root.keyPressed(Qt.Key_T)
            compare(fr.octave.value, 4)
            compare(fr.cents.value, 0)
            compare(fr.concert.value, 4400)
        }

        function test_lock_freezes_cents_and_concert_data() {
            return onBothSides([{ tag: "F, R, G, V, B and T change nothing while locked" }])
        }

        function test_lock_freezes_cents_and_concert(row) {
            showSide(row)
            fr.cents.value = 3
            scala.clearCalls()
            root.keyPressed(Qt.Key_U)
            compare(root.frozen, 1)
            var keys = [Qt.Key_F, Qt.Key_V, Qt.Key_R, Qt.Key_G, Qt.Key_B, Qt.Key_T]
            for (var i = 0; i < keys.length; ++i)
                root.keyPressed(keys[i])
            compare(fr.cents.value, 3)
            compare(fr.concert.value, 4400)
            compare(scala.count("setCents"), 0)
            compare(scala.count("setRef"), 0)
            root.keyPressed(Qt.Key_U)
            root.keyPressed(Qt.Key_F)
            compare(fr.cents.value, 4, "unlocked, the keys work again")
        }

        function test_escape_twice_returns_to_the_front() {
            var c = root.flipper
            root.keyPressed(Qt.Key_Escape)
            compare(c.flipped, true)
            // Half way through the turn the panel has shrunk towards 0.75.
            tryVerify(function() { return c.scale < 0.8 }, 1000)
            tryVerify(function() { return ba.activeFocus }, 2000)
            tryCompare(c, "scale", 1.0, 2000)
            root.keyPressed(Qt.Key_Escape)
            compare(c.flipped, false)
            tryVerify(function() { return fr.activeFocus }, 2000)
            tryCompare(c, "scale", 1.0, 2000)
        }

        function test_setAuto_data() {
            return [
                { tag: "auto off only flashes the note", clicks: 0, pick: 0, octave: 4, led: 0 },
                { tag: "single shot follows once and switches off", clicks: 1, pick: 7, octave: 3, led: 0 },
                { tag: "continuous follows and stays on", clicks: 2, pick: 7, octave: 3, led: 2 }
            ]
        }

        function test_setAuto(row) {
            fr.ps.pick = 0
            for (var i = 0; i < row.clicks; ++i)
                fr.auto.toggle()
            root.setAuto(7, 3)
            compare(fr.ps.autom, 7)
            compare(fr.ps.pick, row.pick)
            compare(fr.octave.value, row.octave)
            compare(fr.auto.state, row.led)
            tryCompare(fr.ps, "autom", -1, 1000)
        }

        function test_setDials_moves_note_and_octave() {
            root.setDials(2, 5)
            compare(fr.ps.pick, 2)
            compare(fr.octave.value, 5)
            verify(scala.count("setOctave(5)") >= 1)
            verify(scala.count("setNote(2)") === 1)
            scala.clearCalls()
            root.setDials(2, 5)
            compare(scala.calls.length, 0, "the same note and octave change nothing")
        }

        function test_setPrefs_restores_controls() {
            root.setPrefs(-7, 3, 9, 2, 6, -1)
            compare(fr.cents.value, -7)
            compare(ba.slack.value, 9)
            compare(ba.jtol.value, 6)
            compare(ba.sense.value, -1)
            compare(ba.lang.currentIndex, 2)
            compare(fr.trans, 3)
            verify(strobe.count("setSlack(9)") >= 1)
            verify(strobe.count("setJust(6)") >= 1)
            verify(strobe.count("setSense(-1)") >= 1)
            verify(scala.count("setCents(-7)") >= 1)
            verify(scala.count("setLang(2)") === 1)
            verify(scala.count("setTrans(3)") === 1)
            compare(ba.ratio.num.value, 4)
            compare(ba.ratio.nom.value, 1)
        }

        function test_texts_of_the_boxes_data() {
            return [
                { tag: "cents above zero carry a plus", box: "front.cents", value: 5, text: "+5\u00a2" },
                { tag: "cents below zero", box: "front.cents", value: -5, text: "-5\u00a2" },
                { tag: "zero cents", box: "front.cents", value: 0, text: "0\u00a2" },
                { tag: "band tolerance off", box: "back.slack", value: 0, text: "off" },
                { tag: "band tolerance any", box: "back.slack", value: 26, text: "any" },
                { tag: "lowest sensitivity", box: "back.sense", value: -3, text: "\u00f710" },
                { tag: "highest sensitivity", box: "back.sense", value: 3, text: "x10" },
                { tag: "just tolerance in steps of 4 cents", box: "back.jtol", value: 10, text: "\u00b140\u00a2" }
            ]
        }

        function test_texts_of_the_boxes(row) {
            var box = value(row.box)
            box.value = row.value
            compare(box.text, row.text)
        }

        // Panel views of a window 800 x 450 (wide) and 400 x 900 (tall) with three
        // bands, and a small wide one where the texts are a few pixels high.
        function test_texts_fit_their_faces_data() {
            var layouts = [{ name: "wide", w: 800, h: 313, tall: false },
                           { name: "tall", w: 400, h: 244, tall: true },
                           { name: "small wide", w: 420, h: 180, tall: false }]
            var rows = []
            for (var i = 0; i < layouts.length; ++i) {
                var l = layouts[i]
                var groups = ["scale names", "spin boxes", "switches", "frequency read-out"]
                for (var j = 0; j < groups.length; ++j)
                    rows.push({ tag: l.name + ": " + groups[j], group: groups[j],
                                w: l.w, h: l.h, tall: l.tall })
            }
            return rows
        }

        // Across is where texts run out of room: the faces are wider than high and
        // every size rule leaves room above and below.
        function checkFits(what, text, face) {
            verify(text.contentWidth <= face.width,
                   what + ": " + text.contentWidth + " wide on a face " + face.width + " wide")
        }

        function test_texts_fit_their_faces(row) {
            scene.width = row.w
            scene.height = row.h
            root.setAspect(row.tall)
            wait(0)
            if (row.group === "scale names") {
                var names = libraryNames.concat(["choose a scale/temperament", "Equal Temperament"])
                verify(libraryNames.length > 0, "the installed library is found")
                for (var i = 0; i < names.length; ++i) {
                    root.setScale(names[i], "")
                    checkFits(names[i], fr.scale.labelItem, fr.scale.face)
                }
                var tooLong = "an-archive-folder-name/a-scale-name-far-too-long-for-any-button"
                root.setScale(tooLong, "")
                checkFits(tooLong, fr.scale.labelItem, fr.scale.face)
                verify(fr.scale.labelItem.truncated, "a name that cannot fit is cut short")
            } else if (row.group === "spin boxes") {
                var boxes = [["front.concert", [4400, 4153, 9999, 1000]],
                             ["front.cents", [0, 999, -999, -5]],
                             ["back.slack", [0, 16, 25, 26]],
                             ["back.jtol", [1, 10]],
                             ["back.sense", [-3, 0, 3]]]
                for (var b = 0; b < boxes.length; ++b) {
                    var box = value(boxes[b][0])
                    for (var v = 0; v < boxes[b][1].length; ++v) {
                        box.value = boxes[b][1][v]
                        checkFits(boxes[b][0] + " \"" + box.text + "\"", box.labelItem, box.face)
                    }
                }
                root.setRatio(-9650, 0)
                checkFits("numerator \"" + ba.ratio.num.text + "\"", ba.ratio.num.labelItem, ba.ratio.num.face)
                root.setRatio(999, 997)
                checkFits("denominator \"" + ba.ratio.nom.text + "\"", ba.ratio.nom.labelItem, ba.ratio.nom.face)
            } else if (row.group === "switches") {
                var leds = [fr.lock, fr.spec, fr.auto, fr.cHz, fr.map, ba.just, ba.retro]
                root.enslave()
                for (var k = 0; k < leds.length; ++k) {
                    var lamp = leds[k].lamp
                    checkFits("\"" + leds[k].label + "\"", lamp.labelItem, lamp.surface)
                }
            } else {
                var f = ["440.000000001", "1234.56789", "20.0001"]
                for (var n = 0; n < f.length; ++n) {
                    root.setFrequency(f[n])
                    checkFits(fr.target.text, fr.target, fr.target)
                }
            }
        }

        function test_band_button_turns_for_delete() {
            compare(ba.pm.rotation, 0)
            root.addel(root.del)
            compare(ba.pm.rotation, -45)
            compare(ba.pm.label, root.add)
            compare(ba.pm.tooltip, "click to delete\nselected band")
            mouseClick(ba.pm)
        }

        function test_setInput_selects_device() {
            root.setInput(1, 0)
            compare(ba.audio_in.currentIndex, 1)
            compare(input.calls, ["deviceChanged(1)"])
            root.setOutput(0, 1)
            compare(ba.audio_out.defaultIndex, 1)
            compare(output.calls.length, 0)
        }

        function test_blink_reset_keeps_parity() {
            root.blinker.n = 17
            root.blinker.reset()
            compare(root.blinker.n, 1)
        }
    }
}
