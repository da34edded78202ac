import QtQuick
import Zyn

// The players' offer to continue a part where it was left, over the video (which takes no pointer
// meanwhile): a card with the title, where it was left on the part's length, and the two answers,
// "Продолжить с …" (which has the keyboard when it opens) and "С начала".
Rectangle {
    id: offer
    objectName: "resumeOffer"

    property string title
    // "12:34 из 1:40:00" and 0..1 of the length; "" when the length is not known.
    property string detail
    property real progress: 0
    property string resumeText
    property string restartText

    signal resume()
    signal restart()

    // The keyboard to the first answer.
    function focusResume() {
        resumeButton.forceActiveFocus(Qt.TabFocusReason)
    }

    color: Qt.rgba(0, 0, 0, 0.55)

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
    }

    Rectangle {
        id: card
        objectName: "resumeOfferCard"
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, Math.max(380, buttons.implicitWidth + 48))
        height: content.implicitHeight + 48
        radius: ZYNTheme.shapeMedium * 2
        color: ZYNTheme.surface
        border.width: 1
        border.color: ZYNTheme.divider

        Column {
            id: content
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 24
            spacing: 16

            Column {
                width: parent.width
                spacing: 8
                visible: offerTitle.text !== "" || offerDetail.text !== ""

                AppText {
                    id: offerTitle
                    objectName: "resumeOfferTitle"
                    width: parent.width
                    visible: text !== ""
                    text: offer.title
                    textStyle: ZYNTheme.titleMedium
                    elide: Text.ElideRight
                }
                // Where it was left, on the part's length.
                Item {
                    width: parent.width
                    height: offerDetail.implicitHeight
                    visible: offerDetail.text !== ""

                    Rectangle {
                        id: track
                        anchors.left: parent.left
                        anchors.right: offerDetail.left
                        anchors.rightMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        height: 4
                        radius: 2
                        color: ZYNTheme.surfaceHighest

                        Rectangle {
                            objectName: "resumeOfferBar"
                            width: parent.width * offer.progress
                            height: parent.height
                            radius: 2
                            color: ZYNTheme.primary
                        }
                    }
                    AppText {
                        id: offerDetail
                        objectName: "resumeOfferDetail"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        text: offer.detail
                        textStyle: ZYNTheme.bodySmall
                        color: Qt.rgba(ZYNTheme.onSurface.r, ZYNTheme.onSurface.g, ZYNTheme.onSurface.b, 0.7)
                    }
                }
            }

            Row {
                id: buttons
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 12

                AppButtonPrimary {
                    id: resumeButton
                    objectName: "resumeButton"
                    label: offer.resumeText
                    Accessible.role: Accessible.Button
                    KeyNavigation.right: restartButton
                    KeyNavigation.tab: restartButton
                    onClicked: offer.resume()
                }
                AppButtonSecondary {
                    id: restartButton
                    objectName: "restartButton"
                    Accessible.role: Accessible.Button
                    Accessible.name: restartLabel.text
                    KeyNavigation.left: resumeButton
                    KeyNavigation.tab: resumeButton
                    onClicked: offer.restart()
                    // On the card's own surface colour: a shade lighter, to read as a button.
                    background: Rectangle {
                        radius: ZYNTheme.shapeMedium
                        color: restartButton.down ? Qt.lighter(ZYNTheme.surfaceHighest, 1.3)
                               : restartButton.hovered ? Qt.lighter(ZYNTheme.surfaceHighest, 1.15)
                               : ZYNTheme.surfaceHighest
                        FocusRing { shown: restartButton.visualFocus }
                    }

                    AppText {
                        id: restartLabel
                        text: offer.restartText
                        textStyle: ZYNTheme.bodyMedium
                    }
                }
            }
        }
    }
}
