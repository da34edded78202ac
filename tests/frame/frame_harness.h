#pragma once

// The frame's real QML with real objects, for the UI tests: the application's composition without
// the service (a ZynApp over fresh preferences and application state), a recording URL launcher,
// components built in ZynApp's engine inside a window, key and mouse helpers, and screenshots kept
// as test artefacts.

#include "app.h"
#include "app_composition.h"
#include "data/prefs/preferences.h"
#include "platform/connectivity.h"
#include "platform/url_launcher.h"
#include "state/app_view_model.h"
#include "test_env.h"
#include "test_paths.h"

#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <core/async.h>

class RecordingLauncher : public zyn::UrlLauncher
{
public:
    QList<QUrl> opened;
    bool openUrl(const QUrl &url, const QStringList &allowedSchemes) override
    {
        if (!allowedSchemes.contains(url.scheme()))
            return false;
        opened.append(url);
        return true;
    }
};

// A fixed answer to "is the computer offline?".
class FixedConnectivity : public zyn::Connectivity
{
public:
    bool offline = false;
    bool isOffline() override { return offline; }
};

// Builds the application's root view in a window of `size` and waits until it is on screen.
inline QQuickWindow *runRootView(zyn::ZynApp &app, QSize size)
{
    if (!app.run())
        return nullptr;
    QQuickWindow *w = app.window();
    w->resize(size);
    if (!QTest::qWaitForWindowExposed(w))
        return nullptr;
    return w;
}

class UiHarness
{
public:
    explicit UiHarness(zyn::AppViewModel::Sources sources = {}, const QString &userKey = {})
    {
        const zyn::Preferences::Options store {.storeFile = home.filePath(QStringLiteral("prefs.json")),
            .keyFile = home.filePath(QStringLiteral("key")),
            .useKeyring = false};
        QString error;
        // A key stored before the start, as a returning user has it.
        if (!userKey.isEmpty()) {
            auto seed = zyn::waitFor(zyn::Preferences::open(store, &error));
            QVERIFY2(seed, qPrintable(error));
            seed->setUserKey(userKey);
        }
        zyn::AppConfig config = zyn::AppConfig::defaults();
        config.faqPageUrl = QStringLiteral("https:/"
                                           "/help.test/faq.html");
        composition
            = zyn::AppComposition::create({.config = config,
                                              .rootDir = home.path(),
                                              .preferences = store,
                                              .edges = {.urlLauncher = &launcher, .connectivity = &connectivity},
                                              .repository = false,
                                              .downloads = false,
                                              .sources = std::move(sources)},
                &error);
        QVERIFY2(composition, qPrintable(error));
        prefs = composition->preferences();
        appViewModel = composition->appViewModel();
        app = composition->app();
    }

    ~UiHarness()
    {
        window.reset();
        composition.reset();
    }

    // A component from QML text, shown in a plain window of the given size.
    QQuickItem *show(const QByteArray &qml, QSize size = {800, 600})
    {
        window = std::make_unique<QQuickWindow>();
        window->resize(size);
        QQmlComponent component(app->engine());
        component.setData("import QtQuick\nimport Zyn\n" + qml, QUrl(QStringLiteral("qrc:/test/Item.qml")));
        auto *item = qobject_cast<QQuickItem *>(component.create());
        if (!item) {
            qWarning().noquote() << component.errorString();
            return nullptr;
        }
        item->setParent(window.get());
        item->setParentItem(window->contentItem());
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            return nullptr;
        return item;
    }

    // The whole root view.
    QQuickWindow *run(QSize size) { return runRootView(*app, size); }

    static void saveArtefact(QQuickWindow *w, const QString &name)
    {
        QDir().mkpath(zyn::test::artifactDir());
        const QImage image = w->grabWindow();
        QVERIFY(!image.isNull());
        QVERIFY(image.save(QDir(zyn::test::artifactDir()).filePath(name)));
    }

    TempHome home;
    RecordingLauncher launcher;
    FixedConnectivity connectivity; // online, whatever this machine's network
    std::unique_ptr<zyn::AppComposition> composition;
    zyn::Preferences *prefs = nullptr;
    zyn::AppViewModel *appViewModel = nullptr;
    zyn::ZynApp *app = nullptr;
    std::unique_ptr<QQuickWindow> window;
};

// The browser engine's view holds objects of the engine's own, built without the type information
// the sanitizer build checks calls against: nothing of ours is inside, so the searches stop there.
inline bool isEngineView(const QObject *object)
{
    return object->inherits("QQuickWebEngineView");
}

// An item by object name: through the visual tree (delegates and loaded items have no QObject
// parent there) and the object tree (popups).
inline QQuickItem *findNamed(QObject *root, const QString &name)
{
    if (!root)
        return nullptr;
    if (auto *item = qobject_cast<QQuickItem *>(root)) {
        if (item->objectName() == name)
            return item;
        if (isEngineView(item))
            return nullptr;
        for (QQuickItem *child : item->childItems())
            if (QQuickItem *found = findNamed(child, name))
                return found;
    }
    if (auto *window = qobject_cast<QQuickWindow *>(root))
        if (QQuickItem *found = findNamed(window->contentItem()->parentItem(), name))
            return found;
    for (QObject *child : root->children())
        if (!qobject_cast<QQuickItem *>(child))
            if (QQuickItem *found = findNamed(child, name))
                return found;
    return root->findChild<QQuickItem *>(name);
}

inline QList<QQuickItem *> findAllNamed(QQuickItem *root, const QString &name)
{
    QList<QQuickItem *> found;
    if (root->objectName() == name)
        found.append(root);
    if (isEngineView(root))
        return found;
    for (QQuickItem *child : root->childItems())
        found += findAllNamed(child, name);
    return found;
}

inline QPoint centerOf(QQuickItem *item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}
