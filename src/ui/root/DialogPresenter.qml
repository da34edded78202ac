import QtQuick
import Zyn

// Shows what the dialog host asks for and reports back how each dialog closed.
Item {
    id: presenter

    property DialogHost host
    property var openDialogs: ({})

    // Compiled on first use, not at start-up.
    function componentFor(kind) {
        const files = {
            [DialogHost.Loading]: "AppLoadingDialog.qml",
            [DialogHost.Message]: "AppMessageDialog.qml",
            [DialogHost.SuggestLogin]: "SuggestLoginDialog.qml",
            [DialogHost.Update]: "UpdateDialog.qml",
            [DialogHost.Confirm]: "AppConfirmDialog.qml"
        }
        return files[kind] ? Qt.createComponent(Qt.resolvedUrl("../components/" + files[kind])) : null
    }

    Connections {
        target: presenter.host
        function onDialogRequested(id, kind, args) {
            const component = presenter.componentFor(kind)
            const dialog = component ? component.createObject(presenter, args) : null
            if (!dialog) {
                presenter.host.finish(id, undefined)
                return
            }
            presenter.openDialogs[id] = dialog
            dialog.done.connect((result) => {
                delete presenter.openDialogs[id]
                presenter.host.finish(id, result)
                dialog.destroy()
            })
            dialog.open()
        }
        function onCloseRequested(id) {
            const dialog = presenter.openDialogs[id]
            if (dialog)
                dialog.close()
        }
    }
}
