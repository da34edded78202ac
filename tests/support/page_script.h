#pragma once

#include "web/desktop_web_view.h"

#include <QPointer>
#include <QTest>
#include <QVariant>

// A script's result in a host's page, waited for (invalid when it gave none in time, or when the
// host is gone or, with `needsInitialized`, not set up yet).
inline QVariant evalInPage(zyn::DesktopWebView *host, const QString &script, bool needsInitialized = true)
{
    QPointer<zyn::DesktopWebView> controller = host;
    if (!controller || (needsInitialized && !controller->initialized()))
        return {};
    QVariant result;
    bool done = false;
    controller->runJavaScript(script, [&](const QVariant &r) {
        result = r;
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done || !controller; }, 10000))
        qWarning("script gave no result in time");
    return result;
}
