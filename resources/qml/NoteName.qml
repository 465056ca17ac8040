import QtQuick 2.3

// Draws a note name such as "C^#" as the letter with a small raised accidental.
// The glyph strings come from the panel root and may be plain ASCII stand-ins
// when the font lacks the musical symbols; spacing and scaling adapt to that.
Item {
    id: note
    property string text: "note"
    property bool bold: false
    property alias font: name.font
    property alias style: name.style
    property alias color: name.color
    property alias styleColor: name.styleColor
    readonly property alias nameText: name.text

    readonly property int len: text.length
    readonly property bool coded: len > 2 && text.charAt(len - 2) === "^"
    readonly property string code: coded ? text.charAt(len - 1) : ""
    readonly property string acc: code === "b" ? main.flat
                                : code === "B" ? main.flat2
                                : code === "#" ? main.sharp
                                : code === "x" ? (main.cross === "+" ? main.sharp2 : main.cross)
                                : code
    readonly property bool win: main.platform === "win"
    readonly property bool oldWin: win && main.osversion < 0x60
    readonly property bool halfFlat: code === "d" && main.flat !== "b"
    readonly property bool halfSharp: code === "+"
    readonly property bool twoFlats: acc === "B"
    readonly property bool isCross: acc === main.cross && main.cross !== "+"
    readonly property string accText: halfFlat || twoFlats ? main.flat
                                    : halfSharp ? main.sharp + "  "
                                    : acc
    // Rich-text tags and a combining line below take no room of their own.
    readonly property int letters: len - (text.charAt(0) === "<" ? 7 : 0)
                                       - (len >= 2 && text.charAt(len - 2) === "\u0331" ? 2 : 0)
    readonly property int m: letters < 3 ? letters : coded ? letters - 2 : letters
    readonly property real gap: {
        var g = ((acc === main.flat || (code === "d" && win)) && main.flat !== "b"
                 && (!win || main.osversion >= 0x60)) ? (main.platform === "ios" ? -0.03 : -0.15) : -0.07
        if (isCross)
            g -= (win && main.osversion >= 0x60) ? 0.2 : 0.1
        if (acc === main.sharp && main.sharp !== "#" && main.platform === "mac" && main.qtversion >= 0x50000)
            g += 0.07
        if (acc === main.flat2 && main.flat2 !== "B")
            g += 0.05
        if (text.indexOf("A^") === 0 || (acc === main.flat2 && main.flat2 === "B"))
            g -= 0.05
        return g * height
    }

    Row {
        height: note.height
        spacing: note.gap

        Text {
            id: name
            height: note.height
            width: (note.accText === "" ? 1.25 : 1.2) * note.width - font.pixelSize / 3
            text: note.coded ? note.text.substring(0, note.len - 2) : note.text
            horizontalAlignment: Text.AlignRight
            verticalAlignment: Text.AlignVCenter
            font.bold: note.bold
            font.pixelSize: Math.max(1, 3.5 * note.height / (2.5 + Math.max(0, note.m)))
        }

        Text {
            id: accidental
            height: note.height
            width: Math.round(note.height / ((note.halfSharp && note.oldWin && main.sharp !== "#") ? 2.6 : 2.4) + 1)
            clip: true
            text: note.accText
            horizontalAlignment: note.halfSharp ? Text.AlignRight : Text.AlignLeft
            verticalAlignment: Text.AlignTop
            font.bold: note.bold
            font.pixelSize: Math.max(1, note.height / 2)
            color: name.color
            style: name.style
            styleColor: name.styleColor
            rotation: note.isCross ? 45 : 0
            scale: ((note.accText === main.sharp2 && main.sharp2 !== "x")
                    || (note.accText === main.flat2 && main.flat2 !== "B")) ? 1.25
                 : note.isCross ? 0.75 : 1
            transform: Scale {
                xScale: note.halfFlat ? -1 : 1
                origin.x: note.height / (note.oldWin ? 10 : 5)
            }
        }

        Text {
            height: note.height
            width: note.height / 15
            visible: note.twoFlats
            text: main.flat
            horizontalAlignment: Text.AlignRight
            verticalAlignment: Text.AlignTop
            font.bold: note.bold
            font.pixelSize: Math.max(1, note.height / 2)
            color: name.color
            style: name.style
            styleColor: name.styleColor
        }
    }
}
