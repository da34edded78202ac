import QtQuick
import Zyn

// A green check mark when `positive`, a red cross when not.
AppIcon {
    property bool positive: false

    name: positive ? "check" : "close"
    color: positive ? "#009608" : "#960000"
}
