/*
 * Builds a complete application for a test, fills in the fixture's own launcher, connectivity and
 * notifier where the test gives none, and drives the windows with simulated input. The constructor
 * prepares the configuration and stored preferences, then build() composes the application; a
 * failure on the way is left in error, to be read before app is used. run() or open() must have
 * brought up the main window before named() and the lookups built on it. show() puts a QML item in
 * a window of its own, which drag(), press(), typeText() and screenshot() then prefer.
 */
#include "app_fixture.h"

#include "core/async.h"
#include "navigation/app_router.h"
#include "test_artefacts.h"
#include "ui/components/poster_picture.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>

// Only accepted addresses are recorded: with just https allowed, a file URL returns false and
// leaves opened as it was.
bool RecordingLauncher::openUrl(const QUrl &url, const QStringList &allowedSchemes)
{
    if (!allowedSchemes.contains(url.scheme()))
        return false;
    opened.append(url);
    return true;
}

QCoro::Task<bool> RecordingLauncher::openWithHandler(QUrl url, QStringList allowedSchemes)
{
    if (!openUrl(url, allowedSchemes))
        co_return false;
    // With handlerMissing set the address is already recorded, so a test can tell an attempt that
    // found no handler from a refused scheme.
    co_return !handlerMissing;
}

namespace {

// The browser engine's view holds objects of the engine's own, built without the type information
// the sanitizer build checks calls against: nothing of ours is inside, so the searches stop there.
bool isEngineView(const QObject *object)
{
    return object->inherits("QQuickWebEngineView");
}

} // namespace

// Depth first, with the root itself as a candidate. A null root simply finds nothing, which
// screen() relies on while there is no main window.
QQuickItem *findNamed(QObject *root, const QString &name)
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
    // Child items are left out here because the visual walk above has covered those it can reach;
    // one that has an owner but no visual parent is left to findChild() below.
    for (QObject *child : root->children())
        if (!qobject_cast<QQuickItem *>(child))
            if (QQuickItem *found = findNamed(child, name))
                return found;
    return root->findChild<QQuickItem *>(name);
}

// Follows visual children only, parents before their children, and goes on below a match. The root
// must not be null.
QList<QQuickItem *> findAllNamed(QQuickItem *root, const QString &name)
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

// In scene coordinates, as the mouse events expect: an unscaled 100 by 40 item at (20, 30) gives
// (70, 50).
QPoint centerOf(QQuickItem *item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

bool settlePictures(QQuickItem *root)
{
    // Searches afresh on each poll, so pictures created meanwhile count too. Hidden ones and those
    // without a source are passed over, as they may never load; a status other than Loading or
    // Null counts as settled, and so does having no pictures at all.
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

AppFixture::AppFixture()
    : AppFixture(Options {})
{ }

AppFixture::AppFixture(Options options)
    : m_options(std::move(options))
{
    if (m_options.service) {
        // The stand-in comes first: it finds its media under the real home (DemoEnv).
        error = demo.start();
        if (!error.isEmpty())
            return;
        config = demo.config;
    } else {
        demo.home = std::make_unique<TempHome>();
        config = zyn::AppConfig::defaults();
    }
    // What a returning user has stored before the start; the application then opens the store
    // itself.
    std::unique_ptr<zyn::Preferences> stored = std::move(demo.preferences);
    // Opened only when there is something to write, so stored is never null where it is used
    // below.
    if (!stored && (!m_options.userKey.isEmpty() || !m_options.tvToken.isEmpty())) {
        stored = zyn::waitFor(zyn::Preferences::open(storeOptions(), &error));
        if (!stored)
            return;
    }
    if (!m_options.userKey.isEmpty())
        stored->setUserKey(m_options.userKey);
    if (!m_options.tvToken.isEmpty())
        stored->setTvToken(m_options.tvToken);
    stored.reset();

    if (!m_options.faqPageUrl.isEmpty())
        config.faqPageUrl = m_options.faqPageUrl;
    connectivity.offline = m_options.offline;
    // Runs after the overrides above, so the hook has the last word on config and connectivity,
    // but before there is an application.
    if (m_options.beforeBuild)
        m_options.beforeBuild(*this);
    build();
}

AppFixture::~AppFixture()
{
    // The windows are the engine's, and go before the application that owns it.
    m_shown.reset();
    // The composition may hold pointers to launcher, connectivity and notifier, so it has to go
    // before the fixture's members do.
    composition.reset();
}

QString AppFixture::rootDir() const
{
    return m_options.service ? home().filePath(QStringLiteral("root")) : home().path();
}

// Gives the same files on each call, so what the constructor stored is what build() opens, also
// after a restart().
zyn::Preferences::Options AppFixture::storeOptions() const
{
    if (m_options.service)
        return demo.preferencesOptions();
    return {.storeFile = home().filePath(QStringLiteral("prefs.json")),
        .keyFile = home().filePath(QStringLiteral("key")),
        .useKeyring = false};
}

void AppFixture::build()
{
    // Works on a copy, because the edges are moved away below and restart() needs the options
    // intact.
    zyn::AppComposition::Edges edges = m_options.edges;
    if (!edges.urlLauncher)
        edges.urlLauncher = &launcher;
    if (!edges.connectivity)
        edges.connectivity = &connectivity;
    if (!edges.notifier)
        edges.notifier = &notifier;
    composition = zyn::AppComposition::create({.config = config,
                                                  .rootDir = rootDir(),
                                                  .preferences = storeOptions(),
                                                  .edges = std::move(edges),
                                                  .repository = m_options.service,
                                                  .downloads = m_options.service,
                                                  .firstRetryDelay = m_options.firstRetryDelay,
                                                  .lastRetryDelay = m_options.lastRetryDelay,
                                                  .executableDir = m_options.executableDir},
        &error);
    app = composition ? composition->app() : nullptr;
}

// The old composition is gone before the new one opens the same store. The home, config and what
// launcher has recorded stay, as for a user coming back.
void AppFixture::restart()
{
    m_shown.reset();
    composition.reset();
    app = nullptr;
    build();
}

QQuickWindow *AppFixture::run(QSize size)
{
    if (!app->run())
        return nullptr;
    QQuickWindow *w = app->window();
    w->resize(size);
    if (!QTest::qWaitForWindowExposed(w))
        return nullptr;
    return w;
}

// The size matters only if this call starts the application; a window already open keeps its own.
QQuickWindow *AppFixture::open(const QString &location, const QString &screenName, QSize size)
{
    QQuickWindow *w = app->window() ? app->window() : run(size);
    if (!w || !app->router()->push(location))
        return nullptr;
    if (!QTest::qWaitFor([&] { return screen() && screen()->objectName() == screenName; }, kScreenTimeout))
        return nullptr;
    return w;
}

QQuickItem *AppFixture::show(const QByteArray &qml, QSize size)
{
    m_shown = std::make_unique<QQuickWindow>();
    m_shown->resize(size);
    QQmlComponent component(app->engine());
    component.setData("import QtQuick\nimport Zyn\n" + qml, QUrl(QStringLiteral("qrc:/test/Item.qml")));
    auto *item = qobject_cast<QQuickItem *>(component.create());
    if (!item) {
        qWarning().noquote() << component.errorString();
        return nullptr;
    }
    // The object parent makes the window own the item; the visual parent on the next line is what
    // gets it drawn.
    item->setParent(m_shown.get());
    item->setParentItem(m_shown->contentItem());
    m_shown->show();
    if (!QTest::qWaitForWindowExposed(m_shown.get()))
        return nullptr;
    return item;
}

QQuickWindow *AppFixture::window() const
{
    if (m_shown)
        return m_shown.get();
    return app ? app->window() : nullptr;
}

QQuickItem *AppFixture::screen() const
{
    auto *view = findNamed(app->window(), QStringLiteral("routerView"));
    return view ? view->property("currentItem").value<QQuickItem *>() : nullptr;
}

// The current screen goes first, so a name used elsewhere in the window too resolves to the one on
// it. The main window must exist.
QQuickItem *AppFixture::named(const QString &name) const
{
    if (QQuickItem *s = screen())
        if (QQuickItem *item = findNamed(s, name))
            return item;
    // The window's own items (a popup's delegates have only a visual parent), then its objects.
    QQuickWindow *w = app->window();
    if (QQuickItem *item = findNamed(w->contentItem(), name))
        return item;
    return findNamed(w, name);
}

// Visibility includes that of the ancestors, but an item that is fully transparent or scrolled out
// of view still counts.
bool AppFixture::shows(const QString &name) const
{
    QQuickItem *item = named(name);
    return item && item->isVisible();
}

QString AppFixture::textOf(const QString &name) const
{
    QQuickItem *item = named(name);
    return item && item->isVisible() ? item->property("text").toString() : QString();
}

QStringList AppFixture::visibleTexts(const QString &name) const
{
    QStringList out;
    if (QQuickItem *s = screen())
        for (QQuickItem *item : findAllNamed(s, name))
            if (item->isVisible())
                out.append(item->property("text").toString());
    return out;
}

void AppFixture::click(QQuickItem *item) const
{
    // A failed check leaves only this helper: the test is marked as failed, but its next lines
    // still run.
    QVERIFY2(item, "nothing to click");
    QTRY_VERIFY(item->isVisible());
    QTest::mouseClick(item->window(), Qt::LeftButton, Qt::NoModifier, centerOf(item));
}

void AppFixture::drag(QPoint from, QPoint to, int steps) const
{
    QQuickWindow *w = window();
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, from);
    for (int i = 1; i <= steps; ++i) {
        // Multiplied before dividing, so rounding does not add up and the last move lands on the
        // target: 0 to 100 in 3 steps gives 33, 67, 100.
        QTest::mouseMove(w, from + (to - from) * i / steps);
        // The pointer's pace: what moves under it meanwhile (an animation, a layout) has its frame.
        QTest::qWait(16);
    }
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, to);
}

void AppFixture::press(Qt::Key key) const
{
    QQuickWindow *w = window();
    w->requestActivate();
    QVERIFY(QTest::qWaitFor([w] { return w->isActive(); }));
    // A Cyrillic letter has no key of QTest's own: it comes with its text, as the layout gives it.
    if (key >= 0x0400 && key <= 0x04ff) {
        // These key codes equal the capital's Unicode value: 0x0424 is sent with the text of
        // 0x0444, its small letter.
        const QString text = QString(QChar(int(key))).toLower();
        QTest::sendKeyEvent(QTest::Press, w, key, text, Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, w, key, text, Qt::NoModifier);
        return;
    }
    QTest::keyClick(w, key);
}

void AppFixture::typeText(const QString &text) const
{
    QQuickWindow *w = window();
    for (const QChar c : text) {
        // The digit 7 becomes Key_7, while a letter goes out as Key_unknown and is carried by its
        // text alone. Unlike press(), nothing here activates the window first.
        const Qt::Key key = c.isDigit() ? Qt::Key(Qt::Key_0 + c.digitValue())
            : c == u' '                 ? Qt::Key_Space
                                        : Qt::Key_unknown;
        QTest::sendKeyEvent(QTest::Press, w, key, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, w, key, QString(c), Qt::NoModifier);
    }
}

void AppFixture::screenshot(const QString &name) const
{
    const QImage image = window()->grabWindow();
    QVERIFY(!image.isNull());
    QVERIFY(zyn::test::keepArtefact(image, name));
}
