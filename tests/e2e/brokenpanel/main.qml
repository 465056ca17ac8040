import QtQuick 2.3

Rectangle {
    this is not QML
