import QtQuick 2.3

Rectangle {
    id: root
    color: "transparent"
    property bool tall: false

    function keyPressed(key) {}
    function setAspect(t) { tall = t }
}
