import QtQuick
import Zyn

// The ZYN logo, 16:9 at the given height; the premium variant for a premium account.
Image {
    property bool premium: false
    property real logoHeight: 48

    source: premium ? "image://svg/branding/logo_premium.svg" : "image://svg/branding/logo.svg"
    height: logoHeight
    width: logoHeight * 16 / 9
    sourceSize.width: Math.ceil(width * Screen.devicePixelRatio)
    sourceSize.height: Math.ceil(height * Screen.devicePixelRatio)
    fillMode: Image.PreserveAspectFit
    smooth: true
    Accessible.role: Accessible.Graphic
    Accessible.name: "ZYN"
}
