import QtQuick 2.3

// Placeholder kept so that layouts can reserve the place of a busy indicator.
Item {
}
