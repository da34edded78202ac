import QtQuick
import QtQuick.Templates as T
import Zyn

// One download: the poster (a film icon when there is none or it fails), the title, the voice with
// season and episode, the file's path, a progress bar while it runs, the status line with the time
// left, the last error and the transfer's controls ("Пауза", "Продолжить", "Повторить", "Начать
// сейчас"); "Смотреть" once it has finished (its file plays in the application); then "Открыть
// фильм", "Показать в папке", and "Отменить" while it runs or waits, else "Удалить".
T.AbstractButton {
    id: card
    objectName: "downloadCard"

    required property string entryId
    required property string title
    required property string subtitle
    required property string savePath
    required property string poster
    required property bool downloading
    required property real progress
    required property string statusLine
    required property string errorText
    required property bool active
    required property bool pausable
    required property bool resumable
    required property bool retryable
    required property bool startable
    required property string timeLeft
    required property bool playable

    signal openMovie()
    signal playRequested()
    signal revealRequested()
    signal cancelRequested()
    signal removeRequested()
    signal pauseRequested()
    signal resumeRequested()
    signal startNowRequested()

    onClicked: card.openMovie()
    Keys.onReturnPressed: card.openMovie()
    Keys.onEnterPressed: card.openMovie()
    Keys.onDeletePressed: card.active ? card.cancelRequested() : card.removeRequested()
    Accessible.name: title
    // What the card reads out besides the title: the voice, the state and the last error.
    Accessible.description: [subtitle, statusLine, timeLeft, errorText].filter(t => t.length > 0).join(". ")
    Accessible.onPressAction: card.openMovie()

    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    padding: 12
    leftPadding: 12
    rightPadding: 8
    implicitHeight: Math.max(posterBox.height, texts.implicitHeight, buttons.implicitHeight, watchButton.implicitHeight)
                    + topPadding + bottomPadding

    background: Rectangle {
        radius: ZYNTheme.shapeMedium
        color: card.down ? Qt.lighter(ZYNTheme.surface, 1.3)
             : card.hovered ? Qt.lighter(ZYNTheme.surface, 1.12) : ZYNTheme.surface
        FocusRing { shown: card.activeFocus }
    }

    contentItem: Item {
        Rectangle {
            id: posterBox
            objectName: "posterBox"
            width: 64
            height: 96
            anchors.verticalCenter: parent.verticalCenter
            radius: ZYNTheme.shapeSmall
            color: ZYNTheme.background

            AppIcon {
                objectName: "posterFallback"
                anchors.centerIn: parent
                visible: picture.status !== PosterPicture.Ready
                name: "movie"
                size: 32
                opacity: 0.6
            }
            PosterPicture {
                id: picture
                objectName: "posterImage"
                anchors.fill: parent
                source: card.poster
                radius: ZYNTheme.shapeSmall
                visible: status === PosterPicture.Ready
            }
        }

        Column {
            id: texts
            anchors.left: posterBox.right
            anchors.leftMargin: 16
            anchors.right: watchButton.visible ? watchButton.left : buttons.left
            anchors.rightMargin: watchButton.visible ? 16 : 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4

            AppText {
                objectName: "downloadTitle"
                width: parent.width
                text: card.title
                textStyle: ZYNTheme.titleMedium
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            AppText {
                objectName: "downloadSubtitle"
                width: parent.width
                visible: text.length > 0
                text: card.subtitle
                textStyle: ZYNTheme.bodyMedium
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            AppText {
                objectName: "downloadPath"
                width: parent.width
                text: card.savePath
                textStyle: ZYNTheme.bodySmall
                opacity: 0.6
                wrapMode: Text.WrapAnywhere
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            Item {
                width: parent.width
                height: 6 + 8
                visible: card.downloading

                Rectangle {
                    id: track
                    objectName: "downloadProgress"
                    readonly property bool indeterminate: card.progress < 0
                    readonly property real value: card.progress
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width
                    height: 6
                    radius: 3
                    color: ZYNTheme.surfaceHighest
                    clip: true

                    Rectangle {
                        objectName: "progressFill"
                        visible: !track.indeterminate
                        width: track.width * Math.max(0, Math.min(1, card.progress))
                        height: parent.height
                        radius: 3
                        color: ZYNTheme.primary
                    }
                    Rectangle {
                        id: runner
                        visible: track.indeterminate
                        width: track.width * 0.3
                        height: parent.height
                        radius: 3
                        color: ZYNTheme.primary
                        NumberAnimation on x {
                            running: runner.visible && card.visible
                            loops: Animation.Infinite
                            from: -runner.width
                            to: track.width
                            duration: 1400
                        }
                    }
                }
            }
            Item {
                width: parent.width
                height: status.implicitHeight

                AppText {
                    id: status
                    objectName: "downloadStatus"
                    anchors.left: parent.left
                    anchors.right: timeLeftText.visible ? timeLeftText.left : parent.right
                    anchors.rightMargin: timeLeftText.visible ? 12 : 0
                    text: card.statusLine
                    textStyle: ZYNTheme.labelLarge
                    opacity: 0.9
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                AppText {
                    id: timeLeftText
                    objectName: "downloadTimeLeft"
                    anchors.right: parent.right
                    visible: text.length > 0
                    text: card.timeLeft
                    textStyle: ZYNTheme.labelLarge
                    opacity: 0.7
                }
            }
            AppText {
                objectName: "downloadError"
                width: parent.width
                visible: text.length > 0
                text: card.errorText
                textStyle: ZYNTheme.bodySmall
                color: ZYNTheme.error
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            // The transfer's own controls, by what its state allows.
            Row {
                objectName: "transferControls"
                x: -12 // the first label lines up with the texts above
                visible: card.startable || card.pausable || card.resumable || card.retryable
                spacing: 4

                AppTextButton {
                    objectName: "startNowButton"
                    visible: card.startable
                    label: "Начать сейчас"
                    onClicked: card.startNowRequested()
                }
                AppTextButton {
                    objectName: "pauseButton"
                    visible: card.pausable
                    label: "Пауза"
                    onClicked: card.pauseRequested()
                }
                AppTextButton {
                    objectName: "resumeButton"
                    visible: card.resumable
                    label: "Продолжить"
                    onClicked: card.resumeRequested()
                }
                AppTextButton {
                    objectName: "retryButton"
                    visible: card.retryable
                    label: "Повторить"
                    onClicked: card.resumeRequested()
                }
            }
        }

        // The file plays in the application, offline.
        AppButtonPrimary {
            id: watchButton
            objectName: "watchButton"
            visible: card.playable
            anchors.right: buttons.left
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            leftPadding: 16
            rightPadding: 20
            label: "Смотреть"
            Accessible.role: Accessible.Button
            onClicked: card.playRequested()
            contentItem: Row {
                spacing: 6
                AppIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "play_arrow"
                    size: 22
                    color: ZYNTheme.onSurface
                }
                AppText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: watchButton.label
                    textStyle: ZYNTheme.labelLarge
                    color: ZYNTheme.onSurface
                }
            }
        }

        Column {
            id: buttons
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2

            AppIconButton {
                objectName: "openMovieButton"
                iconName: "movie"
                tooltip: "Открыть фильм"
                onClicked: card.openMovie()
            }
            AppIconButton {
                objectName: "revealButton"
                iconName: "folder_open"
                tooltip: "Показать в папке"
                onClicked: card.revealRequested()
            }
            AppIconButton {
                objectName: "cancelButton"
                visible: card.active
                iconName: "close"
                tooltip: "Отменить"
                onClicked: card.cancelRequested()
            }
            AppIconButton {
                objectName: "deleteButton"
                visible: !card.active
                iconName: "delete"
                iconColor: ZYNTheme.error
                tooltip: "Удалить"
                onClicked: card.removeRequested()
            }
        }
    }
}
