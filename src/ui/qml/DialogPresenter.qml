import QtQuick
import Zyn

// Shows what the dialog host asks for and reports back how each dialog closed.
Item {
    id: presenter

    property DialogHost host
    property var openDialogs: ({})

    function componentFor(kind) {
        switch (kind) {
        case DialogHost.Loading: return loadingDialog
        case DialogHost.Message: return messageDialog
        case DialogHost.SuggestLogin: return suggestLoginDialog
        case DialogHost.Update: return updateDialog
        }
        return null
    }

    Component { id: loadingDialog; AppLoadingDialog {} }
    Component { id: messageDialog; AppMessageDialog {} }
    Component { id: suggestLoginDialog; SuggestLoginDialog {} }
    Component { id: updateDialog; UpdateDialog {} }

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
