/*
 * Opens one address in a bare window around the web view, without the rest of the interface, and
 * runs the event loop until the application quits. The controller holds the settings and the
 * address, while the QML item created here displays it; Escape ends the run and download offers
 * are only logged.
 */
#include "player/web_preview.h"

#include "config/app_config.h"
#include "core/logging.h"
#include "player/desktop_web_view.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

namespace zyn {

int runWebPreview(const AppConfig &config, const QString &address)
{
    DesktopWebView::Options options;
    options.injectFullscreenBridge = true;
    options.playerHostFragments = config.playerHostFragments;
    options.downloadHostFragments = config.downloadHostFragments;
    options.hlsLibrary = {config.hlsJsUrl, config.hlsJsSri};
    // Declared before the engine and the window, so it is destroyed after them and outlives the
    // item that refers to it.
    DesktopWebView controller(options);
    controller.setUrl(address);
    QObject::connect(&controller, &DesktopWebView::escapePressed, qApp, &QCoreApplication::quit);
    QObject::connect(&controller, &DesktopWebView::downloadOffer, &controller, [](const DownloadOfferEvent &e) {
        qCInfo(lcWeb).noquote() << "WebPreview: download offered: " + e.suggestedFileName();
    });

    QQmlEngine engine;
    QQuickWindow window;
    window.setTitle(QStringLiteral("ZYN"));
    window.resize(1024, 576);
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/src/player/DesktopWebViewItem.qml")));
    auto *item = qobject_cast<QQuickItem *>(
        component.createWithInitialProperties({{QStringLiteral("controller"), QVariant::fromValue<QObject *>(&controller)}}));
    // Null when the QML fails to load or its root is not a QQuickItem; the event loop is then
    // never entered.
    if (!item) {
        qCCritical(lcWeb).noquote() << "WebPreview: " + component.errorString();
        return 1;
    }
    // The QObject parent makes the window delete the item; the visual parent set next is what puts
    // it on screen.
    item->setParent(&window);
    item->setParentItem(window.contentItem());
    const auto fit = [&] { item->setSize(window.contentItem()->size()); };
    QObject::connect(window.contentItem(), &QQuickItem::widthChanged, item, fit);
    QObject::connect(window.contentItem(), &QQuickItem::heightChanged, item, fit);
    window.show();
    // The signals report later changes only, so the first size is set by hand.
    fit();
    return QCoreApplication::exec();
}

} // namespace zyn
