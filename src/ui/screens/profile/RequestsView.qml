import QtQuick
import Zyn

// The user's requests to the service: the heading, "Добавить запрос" and one card per request.
Column {
    id: view

    property ProfileViewModel vm
    property bool wide: false

    signal addRequest()
    signal openMovie(string movieId)

    spacing: 8

    AppText {
        width: parent.width
        text: "Не нашли, что искали? Нашли ошибку?"
        textStyle: ZYNTheme.titleMedium
        wrapMode: Text.Wrap
    }
    AppButtonPrimary {
        objectName: "addRequestButton"
        label: "Добавить запрос"
        width: view.wide ? Math.round((view.Window.width > 0 ? view.Window.width : view.width) * 0.4) : view.width
        onClicked: view.addRequest()
    }
    AppText {
        objectName: "noRequests"
        visible: !view.vm || view.vm.requests.length === 0
        width: parent.width
        topPadding: 8
        text: "Пока вы не отправляли запросов"
        textStyle: ZYNTheme.bodyMedium
        opacity: 0.7
    }
    Repeater {
        model: view.vm ? view.vm.requests : []
        RequestCard {
            required property var modelData
            objectName: "requestCard"
            width: view.width
            request: modelData
            onOpenMovie: (movieId) => view.openMovie(movieId)
        }
    }
}
