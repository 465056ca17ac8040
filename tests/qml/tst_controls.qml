import QtQuick 2.3
import QtQuick.Window 2.2
import QtTest 1.0

// The control kit inside the loaded panel: note-name rendering, tool tips and
// the tab ring of the note dial.
Item {
    id: scene
    width: 950
    height: 420

    Loader {
        id: loader
        anchors.fill: parent
    }

    TestCase {
        name: "Controls"
        when: windowShown

        property var root: loader.item
        property var fr: root ? root.front : null

        function init() {
            loader.source = ""
            fakes.reset()
            loader.source = "qrc:/main.qml"
            verify(loader.item !== null)
            fakes.reset()
            scene.Window.window.requestActivate()
            tryVerify(function() { return scene.Window.active }, 2000)
        }

        function cleanup() {
            loader.source = ""
        }

        function test_note_name_data() {
            return [
                { tag: "a sharp is raised", text: "C^#", glyphs: false, name: "C", acc: "#", m: 1 },
                { tag: "a flat is raised", text: "E^b", glyphs: false, name: "E", acc: "b", m: 1 },
                { tag: "the flat glyph replaces b", text: "E^b", glyphs: true, name: "E", acc: "\u266d", m: 1 },
                { tag: "an ordinal mark is raised", text: "10^o", glyphs: false, name: "10", acc: "o", m: 2 },
                { tag: "a two-letter name is shown whole", text: "Do", glyphs: false, name: "Do", acc: "", m: 2 },
                { tag: "a leading space is kept", text: " Sol", glyphs: false, name: " Sol", acc: "", m: 4 },
                { tag: "underline tags take no room", text: "<u>R</u>", glyphs: false, name: "<u>R</u>", acc: "", m: 1 },
                { tag: "a line below takes no room", text: "G\u0331\u200c", glyphs: false, name: "G\u0331\u200c", acc: "", m: 1 },
                { tag: "a half flat is a flat glyph, mirrored", text: "C^d", glyphs: true, name: "C", acc: "\u266d", m: 1 },
                { tag: "a double flat without its glyph is two flats", text: "E^B", glyphs: true, name: "E", acc: "\u266d", m: 1 },
                { tag: "a double sharp is the cross glyph", text: "F^x", glyphs: true, name: "F", acc: "\u2723", m: 1 },
                { tag: "a double sharp without a cross is the double sharp", text: "F^x", glyphs: false, name: "F", acc: "x", m: 1 }
            ]
        }

        function test_note_name(row) {
            if (row.glyphs) {
                root.flat = "\u266d"
                root.sharp = "\u266f"
                root.cross = "\u2723"
            }
            fakes.setNames([row.text, "x", "y", "z", "a", "b", "c", "d", "e", "f", "g", "h"])
            var label = fr.ps.note.itemAt(0)
            compare(label.nameText, row.name)
            compare(label.accText, row.acc)
            compare(label.m, row.m)
            compare(label.font.pixelSize, Math.round(3.5 * label.height / (2.5 + row.m)))
            compare(label.twoFlats, row.text === "E^B")
            compare(label.halfFlat, row.text === "C^d")
        }

        function test_tip_shows_except_on_touch_platforms_data() {
            return [
                { tag: "desktop", platform: "mac", shown: true },
                { tag: "iOS", platform: "ios", shown: false },
                { tag: "Android", platform: "apk", shown: false },
                { tag: "embedded", platform: "ian", shown: false }
            ]
        }

        function test_tip_shows_except_on_touch_platforms(row) {
            root.platform = row.platform
            var button = fr.scale
            mouseMove(button, button.width - 2, button.height / 2)
            tryVerify(function() { return button.tip.containsMouse }, 1000)
            button.tip.expire()
            compare(button.tip.shown, row.shown)
            if (row.shown) {
                // The button sits at the right edge; its tip is pushed back inside.
                var lifted = button.tip.tip.lift
                verify(lifted.x + lifted.width <= root.width, lifted.x + lifted.width)
                verify(lifted.x >= 0)
                mouseMove(button, 2, button.height / 2)
                compare(button.tip.shown, false, "a move hides the tip")
            }
        }

        function tabOf(note) {
            var kids = fr.ps.view.children
            for (var i = 0; i < kids.length; ++i)
                if (kids[i].idx === note && kids[i].disabled !== undefined)
                    return kids[i]
            return null
        }

        function test_click_on_a_tab_selects_its_note() {
            var tab = tabOf(5)
            verify(tab !== null)
            mouseClick(tab)
            tryCompare(fr.ps, "pick", 5, 1000)
            verify(scala.count("setNote(5)") === 1)
        }

        function test_double_click_disables_a_note_and_keeps_the_selection() {
            fr.ps.pick = 3
            var tab = tabOf(9)
            mouseDoubleClickSequence(tab)
            tryCompare(tab, "disabled", true, 1000)
            compare(scala.able(9), false)
            compare(fr.ps.pick, 3)
            // Apart enough not to read as one more click of the same double click.
            wait(Qt.styleHints.mouseDoubleClickInterval + 50)
            mouseDoubleClickSequence(tab)
            tryCompare(tab, "disabled", false, 1000)
            compare(scala.able(9), true)
        }

        function test_press_and_hold_transposes_unless_locked_data() {
            return [
                { tag: "free", lock: false, trans: 4 },
                { tag: "locked", lock: true, trans: 0 }
            ]
        }

        function test_press_and_hold_transposes_unless_locked(row) {
            if (row.lock)
                root.keyPressed(Qt.Key_U)
            var tab = tabOf(4)
            compare(tab.tipText.indexOf("press&hold") >= 0, !row.lock)
            tab.hold()
            compare(fr.trans, row.trans)
            compare(scala.count("setTrans(4)"), row.lock ? 0 : 1)
        }
    }
}
