#pragma once

#include "web/desktop_web_view.h"

#include <QPointer>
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
