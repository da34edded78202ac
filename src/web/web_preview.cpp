/*
 * Shows one address in a plain window, using a browser host built from a line of QML, and runs the
 * event loop until the application quits. The environment is attached before the component is
 * created, because the host looks it up through its engine. A component or item that cannot be
 * built is logged and gives exit code 1.
 */
#include "web/web_preview.h"

#include "core/logging.h"
#include "web/desktop_web_view.h"
#include "web/web_environment.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

namespace zyn {

int runWebPreview(WebEnvironment &environment, const QString &address)
{
    QQmlEngine engine;
    environment.attachTo(&engine);
    // The module's qmldir lives at qrc:/Zyn/Web.
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQuickWindow window;
    window.setTitle(QStringLiteral("ZYN"));
    window.resize(1024, 576);
    // The host exactly as a screen writes it.
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Zyn.Web\nDesktopWebViewItem { injectFullscreenBridge: true }\n",
        QUrl(QStringLiteral("qrc:/zyn/WebPreview.qml")));
    if (!component.isReady()) {
        qCCritical(lcWeb).noquote() << "WebPreview: " + component.errorString();
        return 1;
    }
    // The address is passed as an initial property, so it is set before the component completes.
    auto *item = qobject_cast<QQuickItem *>(component.createWithInitialProperties({{QStringLiteral("url"), address}}));
    if (!item) {
        qCCritical(lcWeb).noquote() << "WebPreview: " + component.errorString();
        return 1;
    }
    auto *controller = item->property("controller").value<DesktopWebView *>();
    QObject::connect(controller, &DesktopWebView::escapePressed, qApp, &QCoreApplication::quit);
    QObject::connect(controller, &DesktopWebView::downloadOffer, controller, [](const DownloadOfferEvent &e) {
        qCInfo(lcWeb).noquote() << "WebPreview: download offered: " + e.suggestedFileName();
    });
    // The QObject parent makes the window delete the item, and the window, declared after the
    // engine, goes first; the visual parent is what gets it drawn.
    item->setParent(&window);
    item->setParentItem(window.contentItem());
    // Captures locals by reference, which holds because exec() runs inside this function.
    const auto fit = [&] { item->setSize(window.contentItem()->size()); };
    QObject::connect(window.contentItem(), &QQuickItem::widthChanged, item, fit);
    QObject::connect(window.contentItem(), &QQuickItem::heightChanged, item, fit);
    window.show();
    // The change signals report later resizes only, so the first size is set by hand.
    fit();
    return QCoreApplication::exec();
}

} // namespace zyn
