import QtQuick
import QtQuick.Templates as T
import Zyn

// The page stack on screen, following the router: a push adds a page, a replacement leaves only
// the new page, a pop removes the top one. Each page gets its RoutePage as `page`, and the
// callbacks its route lists are wired to the router: a screen declares them as signals
// (openMovie, navigate, install, ...), and the router decides where each leads. Every change is
// immediate, so the unstyled stack (no transitions) is all it needs.
T.StackView {
    id: stack

    property AppRouter router

    // Screen name → its file. A screen that is not built yet shows RoutePlaceholder. Components are
    // made by address on first use, so the start-up compiles only the screen it shows.
    readonly property var screens: ({
        "HomeScreen": "../screens/home/HomeScreen.qml"
    })
    property var components: ({})

    function componentFor(page) {
        const file = screens[page.screen] !== undefined ? screens[page.screen] : "RoutePlaceholder.qml"
        let component = components[file]
        if (!component) {
            component = Qt.createComponent(Qt.resolvedUrl(file))
            if (component.status === Component.Error)
                console.warn("AppRouterView: " + component.errorString())
            components[file] = component
        }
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

    function show(page, replaceAll) {
        const props = { page: page }
        const item = replaceAll ? stack.replace(null, componentFor(page), props, T.StackView.Immediate)
                                : stack.push(componentFor(page), props, T.StackView.Immediate)
        if (item)
            wire(item, page)
    }

    Connections {
        target: stack.router
        function onPushed(page) { stack.show(page, false) }
        function onReplaced(page) { stack.show(page, true) }
        function onPopped() { stack.pop(T.StackView.Immediate) }
    }

    Component.onCompleted: {
        const pages = stack.router.pageList()
        for (let i = 0; i < pages.length; ++i)
            show(pages[i], i === 0)
    }
}
