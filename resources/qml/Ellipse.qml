import QtQuick 2.3

// An ellipse inside a width x height box, drawn as four cubic arcs clockwise from
// the top; 0.551784 is the control distance that makes a cubic follow a quarter circle.
Path {
    id: path
    property real width: 200
    property real height: 200
    property real margin: 10

    readonly property real cx: width / 2
    readonly property real cy: height / 2
    readonly property real rx: width / 2 - margin
    readonly property real ry: height / 2 - margin
    readonly property real mx: 0.551784 * rx
    readonly property real my: 0.551784 * ry

    startX: cx
    startY: cy - ry
    PathCubic {
        x: path.cx + path.rx; y: path.cy
        control1X: path.cx + path.mx; control1Y: path.cy - path.ry
        control2X: path.cx + path.rx; control2Y: path.cy - path.my
    }
    PathCubic {
        x: path.cx; y: path.cy + path.ry
        control1X: path.cx + path.rx; control1Y: path.cy + path.my
        control2X: path.cx + path.mx; control2Y: path.cy + path.ry
    }
    PathCubic {
        x: path.cx - path.rx; y: path.cy
        control1X: path.cx - path.mx; control1Y: path.cy + path.ry
        control2X: path.cx - path.rx; control2Y: path.cy + path.my
    }
    PathCubic {
        x: path.cx; y: path.cy - path.ry
        control1X: path.cx - path.rx; control1Y: path.cy - path.my
        control2X: path.cx - path.mx; control2Y: path.cy - path.ry
    }
}
