import QtQuick
import Zyn

// The page stack on screen, following the router: a push adds a page, a replacement leaves only
// the new page, a pop removes the top one. Each page gets its RoutePage as `page`, and the
// callbacks its route lists are wired to the router: a screen declares them as signals
// (openMovie, navigate, install, ...), and the router decides where each leads. Every change is
// immediate (no transitions), so a plain stack of items is all it needs: the controls' StackView
// would bring their whole module into the first frame.
//
// The pages under the top one are kept (hidden, not rebuilt), so each remembers the control that
// had the keyboard when a page was pushed over it (the voice row that started the player, the
// channel card), and gets it back when the page over it goes: the keyboard user carries on where
// they were. A control rebuilt meanwhile is found again by its names; one gone or hidden leaves
// the focus on the screen's first content control instead (AppScaffold.focusContent), else on the
// screen itself.
FocusScope {
    id: stack

    property AppRouter router
    // The pages' items, the bottom one first; only the top one is shown and has the focus.
    property var items: []
    // Beside `items`: the control that had the keyboard in each page when the next one covered it.
    property var returnFocus: []
    readonly property Item currentItem: items.length > 0 ? items[items.length - 1] : null
    readonly property int depth: items.length

    // Components by file, made by address on first use, so the start-up compiles only the screen
    // it shows. A route whose screen is not built yet shows RoutePlaceholder.
    property var components: ({})

    function componentFor(page) {
        const file = page.file !== "" ? "../screens/" + page.file : "RoutePlaceholder.qml"
        let component = components[file]
        if (!component) {
            component = Qt.createComponent(Qt.resolvedUrl(file))
            components[file] = component
        }
        if (component.status === Component.Error)
            console.warn("AppRouterView: " + component.errorString())
        return component
    }

    function wire(item, page) {
        for (const name of page.callbacks) {
            const signal = item[name]
            if (!signal || typeof signal.connect !== "function")
                continue
            if (name === "navigate")
                signal.connect((code) => stack.router.navigateAppDrawerDestination(code))
            else
                signal.connect((...args) => stack.router[name](...args))
        }
    }

    function contains(page, item) {
        for (let p = item; p; p = p.parent)
            if (p === page)
                return true
        return false
    }

    // The page under a push keeps what had the keyboard in it: the item, and what tells it again
    // once a view has rebuilt it (a list whose model changed while the player ran): its object
    // name and the name it reads as.
    function rememberFocus() {
        const below = currentItem
        if (!below)
            return
        const focused = stack.Window.activeFocusItem
        const kept = returnFocus.slice(0, items.length)
        kept[items.length - 1] = focused && focused !== below && contains(below, focused)
            ? { item: focused, objectName: focused.objectName, name: focused.Accessible.name }
            : null
        returnFocus = kept
    }

    // The shown items under `item` with that object name and accessible name.
    function findAgain(item, objectName, name, found) {
        if (!item.visible)
            return found
        if (item.objectName === objectName && item.Accessible.name === name)
            found.push(item)
        const children = item.children
        for (let i = 0; i < children.length; ++i)
            findAgain(children[i], objectName, name, found)
        return found
    }

    // After a pop: the remembered control when it is still there and shown (a destroyed one reads
    // as having no `visible`); else the one control made again in its place (same object name and
    // accessible name); else the screen's first content control. With the Tab reason, so the
    // control draws its focus ring as after a Tab.
    function restoreFocus(page, remembered) {
        if (remembered) {
            const item = remembered.item
            if (item && item.visible === true && contains(page, item)) {
                item.forceActiveFocus(Qt.TabFocusReason)
                return
            }
            if (remembered.objectName !== "" && remembered.name !== "") {
                const again = findAgain(page, remembered.objectName, remembered.name, [])
                if (again.length === 1) {
                    again[0].forceActiveFocus(Qt.TabFocusReason)
                    return
                }
            }
        }
        if (typeof page.focusContent === "function")
            page.focusContent(Qt.TabFocusReason)
    }

    function showTop() {
        for (let i = 0; i < items.length; ++i)
            items[i].visible = i === items.length - 1
        if (currentItem)
            currentItem.forceActiveFocus()
    }

    function show(page, replaceAll) {
        if (replaceAll) {
            const old = items
            items = []
            returnFocus = []
            for (const item of old)
                discard(item)
        } else {
            // Before the new page exists: one made with `focus: true` takes the keyboard at once.
            rememberFocus()
        }
        let item = componentFor(page).createObject(stack, { page: page, width: stack.width, height: stack.height })
        if (!item) {
            // A screen that cannot be made still takes its place on the stack (as the placeholder),
            // so the stack on screen stays in step with the router's pages: going back then leaves
            // the page that was pushed, not the one under it.
            console.warn("AppRouterView: cannot show " + page.screen)
            item = componentFor({ file: "" }).createObject(stack, { page: page, width: stack.width, height: stack.height })
            if (!item)
                return
        }
        item.anchors.fill = stack
        items = items.concat([item])
        wire(item, page)
        showTop()
    }

    function pop() {
        if (items.length === 0)
            return
        const top = items[items.length - 1]
        items = items.slice(0, items.length - 1)
        const remembered = returnFocus[items.length - 1] ?? null
        returnFocus = returnFocus.slice(0, Math.max(0, items.length - 1))
        discard(top)
        showTop()
        if (currentItem)
            restoreFocus(currentItem, remembered)
    }

    // Gone from the screen at once; deleted when the event loop next runs.
    function discard(item) {
        item.visible = false
        item.destroy()
    }

    Connections {
        target: stack.router
        function onPushed(page) { stack.show(page, false) }
        function onReplaced(page) { stack.show(page, true) }
        function onPopped() { stack.pop() }
    }

    Component.onCompleted: {
        const pages = stack.router.pageList()
        for (let i = 0; i < pages.length; ++i)
            show(pages[i], i === 0)
    }
}
