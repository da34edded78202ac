#pragma once

// The list screens in the real root view: the application's composition over a real database file,
// pointed at the stand-in service (started in-process, real HTTPS), with helpers to open a route,
// find what a screen shows and answer its confirmations.

#include "../api/demo_env.h"
#include "../frame/frame_harness.h"

#include "app.h"
#include "app_composition.h"
#include "data/db/app_database.h"
#include "data/repository/main_repository.h"
#include "navigation/app_router.h"
#include "state/app_view_model.h"
#include "ui/components/dialog_host.h"
#include "ui/components/poster_picture.h"

#include <QQuickItem>
#include <QTest>

inline constexpr int kListTimeout = 15000;

struct ListsApp
{
    ListsApp()
    {
        error = demo.start();
        if (!error.isEmpty())
            return;
        demo.preferences.reset();
        composition
            = zyn::AppComposition::create({.config = demo.config,
                                              .rootDir = demo.home->filePath(QStringLiteral("root")),
                                              .preferences = demo.preferencesOptions(),
                                              .edges = {.urlLauncher = &launcher, .connectivity = &connectivity}},
                &error);
        if (!composition)
            return;
        app = composition->app();
        repository = app->repository();
        db = repository->database();
    }

    // The root view with `location` pushed over the home screen (or in its place, for a top-level
    // route); waits until the screen named `screenName` shows.
    QQuickWindow *open(const QString &location, const QString &screenName, QSize size = {1280, 800})
    {
        QQuickWindow *w = window ? window : runRootView(*app, size);
        if (!w)
            return nullptr;
        window = w;
        if (!app->router()->push(location))
            return nullptr;
        if (!QTest::qWaitFor([&] { return screen() && screen()->objectName() == screenName; }, kListTimeout))
            return nullptr;
        return w;
    }

    QQuickItem *screen() const
    {
        auto *view = findNamed(app->window(), QStringLiteral("routerView"));
        return view ? view->property("currentItem").value<QQuickItem *>() : nullptr;
    }
    template<class T> T *vm() const
    {
        QQuickItem *s = screen();
        return s ? s->property("vm").value<T *>() : nullptr;
    }
    // Within the current screen, or in the window's overlays (dialogs).
    QQuickItem *named(const QString &name) const
    {
        if (QQuickItem *s = screen())
            if (QQuickItem *item = findNamed(s, name))
                return item;
        return findNamed(app->window(), name);
    }
    QString textOf(const QString &name) const
    {
        QQuickItem *item = named(name);
        return item && item->isVisible() ? item->property("text").toString() : QString();
    }
    // The visible texts of the items named `name` under the current screen, in tree order.
    QStringList visibleTexts(const QString &name) const
    {
        QStringList out;
        if (QQuickItem *s = screen())
            for (QQuickItem *item : findAllNamed(s, name))
                if (item->isVisible())
                    out.append(item->property("text").toString());
        return out;
    }

    DemoEnv demo;
    QString error;
    FixedConnectivity connectivity;
    RecordingLauncher launcher;
    std::unique_ptr<zyn::AppComposition> composition;
    zyn::ZynApp *app = nullptr;
    zyn::MainRepository *repository = nullptr;
    zyn::AppDatabase *db = nullptr;
    QQuickWindow *window = nullptr;
};

// Until the pictures on show have loaded (or failed), for screenshots that show them.
[[nodiscard]] inline bool settlePictures(QQuickItem *root)
{
    const bool settled = QTest::qWaitFor(
        [root] {
            for (const char *name : {"posterImage", "castPhoto"})
                for (QQuickItem *picture : findAllNamed(root, QString::fromLatin1(name))) {
                    const int status = picture->property("status").toInt();
                    if (picture->isVisible() && !picture->property("source").toUrl().isEmpty()
                        && (status == int(zyn::PosterPicture::Loading) || status == int(zyn::PosterPicture::Null)))
                        return false;
                }
            return true;
        },
        5000);
    QTest::qWait(50); // the frame that shows them
    return settled;
}

inline void clickItem(QQuickWindow *w, QQuickItem *item)
{
    QVERIFY2(item, "nothing to click");
    QTRY_VERIFY(item->isVisible());
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, centerOf(item));
}
