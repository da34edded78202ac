#pragma once

#include "web/desktop_web_view.h"

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QVariant>

// A script's result in a host's page, waited for (invalid when it gave none in time, or when the
// host is gone or, with `needsInitialized`, not set up yet). `applicationWorld`: in the application's
// script world of the page (where the injected interface lives), as the application's own scripts.
inline QVariant evalInPage(
    zyn::DesktopWebView *host, const QString &script, bool needsInitialized = true, bool applicationWorld = false)
{
    QPointer<zyn::DesktopWebView> controller = host;
    if (!controller || (needsInitialized && !controller->initialized()))
        return {};
    QVariant result;
    bool done = false;
    const auto take = [&](const QVariant &r) {
        result = r;
        done = true;
    };
    if (applicationWorld)
        controller->runApplicationScript(script, take);
    else
        controller->runJavaScript(script, take);
    if (!QTest::qWaitFor([&] { return done || !controller; }, 10000))
        qWarning("script gave no result in time");
    return result;
}

// A real left click on the page's element `elementId` in the engine view `view` of `host`, as the
// user makes it (the window active, the pointer moved there first): the page sees a user gesture.
// False when the element is not there or the window does not become active.
inline bool clickInPage(zyn::DesktopWebView *host, QQuickItem *view, const QString &elementId)
{
    const QVariantList centre = evalInPage(host,
        QStringLiteral("(function () { var e = document.getElementById('%1'); if (!e) return null;"
                       " e.scrollIntoView({block: 'nearest'}); var r = e.getBoundingClientRect();"
                       " return [r.left + r.width / 2, r.top + r.height / 2]; })()")
            .arg(elementId))
                                    .toList();
    if (centre.size() != 2 || !view || !view->window())
        return false;
    QQuickWindow *window = view->window();
    window->requestActivate();
    if (!QTest::qWaitFor([window] { return window->isActive(); }))
        return false;
    const QPoint at = view->mapToScene(QPointF(centre.at(0).toDouble(), centre.at(1).toDouble())).toPoint();
    QTest::mouseMove(window, at);
    QTest::mouseClick(window, Qt::LeftButton, {}, at);
    return true;
}
