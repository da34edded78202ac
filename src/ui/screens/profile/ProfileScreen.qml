import QtQuick
import Zyn

// The account and the settings in one scrolling column under "Настройки": signed out, the way in
// (a token) and to registration; signed in, the account, "Выйти" in the top bar and the requests.
// Every setting is written to the preferences as it changes. The rules live in ProfileViewModel;
// the screen lays out, forwards input and shows its dialogs.
AppScaffold {
    id: screen
    objectName: "profileScreen"

    property var page
    property bool closed: false

    signal openMovieById(string id)

    readonly property ProfileViewModel viewModel: ProfileViewModel {}
    readonly property ProfileViewModel vm: viewModel.attached ? viewModel : null
    readonly property bool signedIn: vm !== null && vm.signedIn
    readonly property bool busy: vm !== null && vm.busy

    Component.onDestruction: closed = true
    onFirstFrameShown: {
        if (vm)
            vm.requestLoadRequests()
    }
    Keys.onEscapePressed: (event) => {
        if (ZynApp.router.canPop)
            ZynApp.router.pop()
        event.accepted = true
    }

    // A dialog of this screen, loaded by address on first use; `done` gets how it closed.
    function openDialog(file, properties, done) {
        const component = Qt.createComponent(Qt.resolvedUrl(file))
        if (component.status !== Component.Ready) {
            console.warn("ProfileScreen: " + component.errorString())
            return null
        }
        const dialog = component.createObject(screen, properties)
        dialog.done.connect((result) => {
            if (done)
                done(result)
            dialog.destroy()
            if (!screen.closed)
                screen.forceActiveFocus()
        })
        dialog.open()
        return dialog
    }
    function login() {
        openDialog("TokenDialog.qml", { objectName: "tokenDialog" }, (token) => {
            if (screen.vm)
                screen.vm.requestLogin(token)
        })
    }
    function register() {
        if (vm)
            vm.requestRegister()
    }
    function addRequest() {
        openDialog("NewRequestDialog.qml", { objectName: "newRequestDialog" }, (text) => {
            if (screen.vm)
                screen.vm.requestAddRequest(text)
        })
    }
    function pickTvServer() {
        if (!vm)
            return
        openDialog("TvServerDialog.qml", { objectName: "tvServerDialog", servers: vm.servers }, (serverId) => {
            if (screen.vm)
                screen.vm.chooseServer(serverId)
        })
    }

    Connections {
        target: screen.vm
        function onRegistrationReady(qrpic, qrlink) {
            const dialog = screen.openDialog("RegistrationDialog.qml",
                                             { objectName: "registrationDialog",
                                               qrpic: screen.vm.registrationPicture(qrpic).toString(),
                                               qrlink: qrlink }, null)
            if (dialog)
                dialog.openLink.connect((link) => { if (screen.vm) screen.vm.openRegistrationLink(link) })
        }
    }

    AppTopBar {
        id: topBar
        objectName: "profileTopBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        title: "Настройки"

        AppIconButton {
            objectName: "logoutButton"
            visible: screen.signedIn
            enabled: !screen.busy
            opacity: enabled ? 1 : 0.5
            iconName: "exit_to_app"
            iconColor: ZYNTheme.error
            tooltip: "Выйти"
            onClicked: if (screen.vm) screen.vm.requestLogout()
        }
    }

    Flickable {
        id: scroller
        objectName: "profileScroller"
        anchors.top: topBar.bottom
        anchors.topMargin: 16
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentHeight: column.implicitHeight + 24
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        flickableDirection: Flickable.VerticalFlick

        Column {
            id: column
            width: Math.min(scroller.width, 960)
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 8

            // Signed out: the way in.
            Column {
                objectName: "signedOutBlock"
                visible: !screen.signedIn
                width: parent.width
                spacing: 16
                bottomPadding: 8
                AppText {
                    width: parent.width
                    text: "Вы не вошли в аккаунт"
                    textStyle: ZYNTheme.titleMedium
                }
                Row {
                    spacing: 12
                    AppButtonPrimary {
                        objectName: "loginButton"
                        label: "Войти"
                        enabled: !screen.busy
                        onClicked: screen.login()
                    }
                    AppButtonPrimary {
                        objectName: "registerButton"
                        label: "Регистрация"
                        enabled: !screen.busy
                        onClicked: screen.register()
                    }
                }
            }

            // Signed in: the account.
            Item {
                visible: screen.signedIn
                width: parent.width
                height: visible ? account.implicitHeight + 8 : 0
                AccountHeader {
                    id: account
                    objectName: "accountHeader"
                    x: screen.wide ? 54 : 0
                    width: parent.width - 2 * x
                    vm: screen.vm
                    wide: screen.wide
                }
            }

            SettingsDivider {}

            SettingsRow {
                title: "Использовать сторонний плеер для всех ТВ-Каналов"
                hint: "Рекомендуется использовать VLC"
                AppSwitch {
                    objectName: "externalPlayerSwitch"
                    Accessible.name: "Использовать сторонний плеер для всех ТВ-Каналов"
                    anchors.horizontalCenter: parent.horizontalCenter
                    checked: screen.vm ? screen.vm.externalTvPlayer : false
                    onToggled: if (screen.vm) screen.vm.setExternalTvPlayer(checked)
                }
            }
            SettingsRow {
                title: "Выбрать сервер для ТВ-каналов"
                hint: "Используйте оптимальный сервер для вашего региона"
                AppWideButton {
                    objectName: "serverButton"
                    Accessible.name: "Выбрать сервер для ТВ-каналов"
                    Accessible.description: screen.vm ? screen.vm.serverName : ""
                    width: parent.width
                    title: screen.vm ? screen.vm.serverName : "???"
                    onClicked: screen.pickTvServer()
                }
            }

            SettingsDivider {}

            SettingsRow {
                title: "Детское устройство"
                hint: "Скрыть контент с возрастными ограничениями 18+"
                AppSwitch {
                    objectName: "hideNsfwSwitch"
                    Accessible.name: "Детское устройство"
                    anchors.horizontalCenter: parent.horizontalCenter
                    checked: screen.vm ? screen.vm.hideNSFW : false
                    onToggled: if (screen.vm) screen.vm.setHideNSFW(checked)
                }
            }
            SettingsRow {
                title: "Не отображать фильмы ранее"
                hint: "Параметр убирает фильмы выпущенные ранее указанной даты"
                AppTextField {
                    objectName: "minYearField"
                    Accessible.name: "Не отображать фильмы ранее"
                    width: parent.width
                    inputMethodHints: Qt.ImhDigitsOnly
                    validator: RegularExpressionValidator { regularExpression: /[0-9]{0,9}/ }
                    text: screen.vm ? screen.vm.initialMinYear : ""
                    onTextEdited: if (screen.vm) screen.vm.setMinYearText(text)
                }
            }
            SettingsRow {
                title: "Не отображать фильмы с рейтингом"
                hint: "Параметр убирает фильмы с рейтингом менее указанного"
                AppTextField {
                    objectName: "minRatingField"
                    Accessible.name: "Не отображать фильмы с рейтингом"
                    width: parent.width
                    inputMethodHints: Qt.ImhFormattedNumbersOnly
                    validator: RegularExpressionValidator { regularExpression: /[0-9]{0,9}([.,][0-9]{0,9})?/ }
                    text: screen.vm ? screen.vm.initialMinRating : ""
                    onTextEdited: if (screen.vm) screen.vm.setMinRatingText(text)
                }
            }
            SettingsRow {
                title: "Не отображать TS"
                hint: "Параметр убирает фильмы экранного качества"
                AppSwitch {
                    objectName: "hideTelesyncSwitch"
                    Accessible.name: "Не отображать TS"
                    anchors.horizontalCenter: parent.horizontalCenter
                    checked: screen.vm ? screen.vm.hideTelesync : false
                    onToggled: if (screen.vm) screen.vm.setHideTelesync(checked)
                }
            }
            SettingsRow {
                title: "Показывать только оригиналы"
                hint: "Скрыть фильмы у которых отсутствует оригинальная звуковая дорожка"
                AppSwitch {
                    objectName: "hideFunDubbingSwitch"
                    Accessible.name: "Показывать только оригиналы"
                    anchors.horizontalCenter: parent.horizontalCenter
                    checked: screen.vm ? screen.vm.hideFunDubbing : false
                    onToggled: if (screen.vm) screen.vm.setHideFunDubbing(checked)
                }
            }

            SettingsDivider {}

            // What the details screen's torrent tab asks the user to allow.
            SettingsRow {
                id: torrentsRow
                objectName: "torrentsRow"
                title: "Разрешить торрент-клиент"
                hint: "Открывать торрент-ссылки фильмов в программе для торрентов"
                AppSwitch {
                    objectName: "torrentsSwitch"
                    anchors.horizontalCenter: parent.horizontalCenter
                    Accessible.role: Accessible.CheckBox
                    Accessible.name: torrentsRow.title
                    checked: screen.vm ? screen.vm.torrentsAllowed : false
                    onToggled: if (screen.vm) screen.vm.setTorrentsAllowed(checked)
                }
            }

            SettingsDivider {}

            // Downloads: how many run at once, and whether they go on after a restart.
            SettingsRow {
                objectName: "concurrentDownloadsRow"
                title: "Одновременных загрузок"
                hint: "Остальные ждут в очереди и начинаются по порядку"
                CountStepper {
                    objectName: "concurrentDownloadsStepper"
                    anchors.horizontalCenter: parent.horizontalCenter
                    what: "одновременных загрузок"
                    from: 1
                    to: screen.vm ? screen.vm.maxConcurrentDownloadsLimit : 8
                    value: screen.vm ? screen.vm.maxConcurrentDownloads : 2
                    onMoved: (count) => { if (screen.vm) screen.vm.setMaxConcurrentDownloads(count) }
                }
            }
            SettingsRow {
                id: resumeDownloadsRow
                title: "Продолжать загрузки после перезапуска"
                hint: "Загрузки, прерванные закрытием приложения, продолжатся сами при следующем запуске"
                AppSwitch {
                    objectName: "resumeDownloadsSwitch"
                    anchors.horizontalCenter: parent.horizontalCenter
                    Accessible.role: Accessible.CheckBox
                    Accessible.name: resumeDownloadsRow.title
                    checked: screen.vm ? screen.vm.resumeDownloads : true
                    onToggled: if (screen.vm) screen.vm.setResumeDownloads(checked)
                }
            }

            SettingsDivider { visible: screen.signedIn }

            RequestsView {
                objectName: "requestsView"
                visible: screen.signedIn
                width: parent.width
                vm: screen.vm
                wide: screen.wide
                onAddRequest: screen.addRequest()
                onOpenMovie: (movieId) => screen.openMovieById(movieId)
            }
        }
    }
}
