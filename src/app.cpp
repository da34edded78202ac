#include "app.h"

#include "core/logging.h"
#include "data/api/http_client.h"
#include "data/owner_only.h"
#include "data/repository/main_repository.h"
#include "navigation/app_router.h"
#include "platform/connectivity.h"
#include "platform/url_launcher.h"
#include "platform/window_state.h"
#include "state/app_view_model.h"
#include "theme/theme.h"
#include "ui/components/dialog_host.h"
#include "ui/components/quit_guard.h"
#include "ui/svg_image_provider.h"

#include <QDirIterator>
#include <QGuiApplication>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QQmlApplicationEngine>
#include <QQmlNetworkAccessManagerFactory>
#include <QQuickStyle>
#include <QQuickWindow>

namespace zyn {

namespace {

// The views' own requests (posters, logos, pictures) trust what the service clients trust.
class ViewNetworkAccess : public QNetworkAccessManager
{
public:
    ViewNetworkAccess(QSslConfiguration tls, QObject *parent)
        : QNetworkAccessManager(parent)
        , m_tls(std::move(tls))
    { }

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *data) override
    {
        QNetworkRequest r(request);
        if (r.url().scheme() == u"https")
            r.setSslConfiguration(m_tls);
        return QNetworkAccessManager::createRequest(op, r, data);
    }

private:
    QSslConfiguration m_tls;
};

// The cache's files are owner-only, like the rest of the root folder: its folders once it is set
// up, each entry's file before the first byte is written. The cache would keep a small text answer
// compressed in memory and write it out itself, in a file of the process's default mode, so such an
// answer is stored as it came (the length it announced is not kept, which is all that decides).
class OwnerOnlyDiskCache : public QNetworkDiskCache
{
public:
    using QNetworkDiskCache::QNetworkDiskCache;

    void setUp(const QString &dir)
    {
        ownerOnly::makeFolder(dir);
        setCacheDirectory(dir);
        QDirIterator it(dir, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext())
            ownerOnly::restrict(it.next());
    }

    QIODevice *prepare(const QNetworkCacheMetaData &metaData) override
    {
        QNetworkCacheMetaData stored = metaData;
        QNetworkCacheMetaData::RawHeaderList headers = stored.rawHeaders();
        const auto isText = [](const QByteArray &type) {
            return type.startsWith("text/") || type.endsWith("javascript") || type.endsWith("ecmascript");
        };
        bool text = false;
        for (const auto &[name, value] : std::as_const(headers))
            text = text || (name.compare("Content-Type", Qt::CaseInsensitive) == 0 && isText(value.toLower()));
        if (text) {
            headers.removeIf([](const auto &h) { return h.first.compare("Content-Length", Qt::CaseInsensitive) == 0; });
            stored.setRawHeaders(headers);
        }
        QIODevice *device = QNetworkDiskCache::prepare(stored);
        if (auto *file = qobject_cast<QFileDevice *>(device))
            file->setPermissions(ownerOnly::kFile);
        return device;
    }
};

// Posters, logos and pictures go through one disk cache under the root folder.
class ImageCacheFactory : public QQmlNetworkAccessManagerFactory
{
public:
    ImageCacheFactory(QString dir, QString trustedCaFile)
        : m_dir(std::move(dir))
        , m_trustedCaFile(std::move(trustedCaFile))
    { }
    QNetworkAccessManager *create(QObject *parent) override
    {
        auto *nam = new ViewNetworkAccess(tlsConfiguration(m_trustedCaFile), parent);
        if (!m_dir.isEmpty()) {
            auto *cache = new OwnerOnlyDiskCache(nam);
            cache->setUp(m_dir);
            cache->setMaximumCacheSize(256LL * 1024 * 1024);
            nam->setCache(cache);
        }
        return nam;
    }

private:
    QString m_dir;
    QString m_trustedCaFile;
};

} // namespace

ZynApp::ZynApp(Parts parts, QObject *parent)
    : QObject(parent)
    , m_parts(std::move(parts))
    , m_router(createAppRouter(m_parts.appViewModel))
    , m_dialogs(std::make_unique<DialogHost>())
{
    // Both ways: the offline notice and the screens that wait to load again follow it.
    if (m_parts.connectivity)
        connect(m_parts.connectivity, &Connectivity::offlineChanged, this, &ZynApp::setOffline);
    // The toolkit's own texts (number formats of controls and so on) stay English (US).
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

PlaybackPositions *ZynApp::positions() const
{
    return m_parts.repository ? m_parts.repository->positions() : nullptr;
}

ZynApp::~ZynApp()
{
    // The placement is taken while the window still exists.
    m_windowState.reset();
    m_quitGuard.reset();
    // The engine goes first: its views still refer to the router and the dialogs.
    delete m_window.data();
    delete m_engine;
}

QQmlEngine *ZynApp::engine()
{
    if (!m_engine) {
        Theme::loadFonts();
        // The controls' text, where a component sets none (the window used to hand it down).
        QGuiApplication::setFont(Theme::bodyMedium().font);
        // Once per process, before the first view that uses the controls.
        static const bool styled = [] {
            QQuickStyle::setStyle(QStringLiteral("Material"));
            return true;
        }();
        Q_UNUSED(styled);
        auto *engine = new QQmlApplicationEngine(this);
        // The module's qmldir lives at qrc:/Zyn.
        engine->addImportPath(QStringLiteral("qrc:/"));
        engine->addImageProvider(QLatin1String(SvgImageProvider::kId), new SvgImageProvider);
        if (!m_parts.imageCacheDir.isEmpty() || !m_parts.trustedCaFile.isEmpty()) {
            // The engine does not own its factory; it goes once the engine is gone.
            auto *factory = new ImageCacheFactory(m_parts.imageCacheDir, m_parts.trustedCaFile);
            engine->setNetworkAccessManagerFactory(factory);
            connect(engine, &QObject::destroyed, [factory] { delete factory; });
        }
        m_engine = engine;
        if (m_parts.engineMade)
            m_parts.engineMade(engine);
    }
    return m_engine;
}

bool ZynApp::run()
{
    auto *engine = qobject_cast<QQmlApplicationEngine *>(this->engine());
    // The window opens where it was left, rather than opening elsewhere and jumping there.
    if (!m_parts.windowStateFile.isEmpty() && !m_windowState) {
        m_windowState = std::make_unique<WindowStateKeeper>(m_parts.windowStateFile);
        engine->setInitialProperties(m_windowState->initialProperties());
    }
    engine->load(kMainQml);
    const auto roots = engine->rootObjects();
    m_window = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(roots.constFirst());
    if (!m_window) {
        qCCritical(lcApp).noquote() << "ZynApp: the root view could not be built";
        return false;
    }
    if (m_windowState)
        m_windowState->follow(m_window);
    if (m_parts.downloads) {
        QuitConfirmation *confirmation = m_parts.quitConfirmation;
        if (!confirmation)
            confirmation = (m_ownQuitConfirmation = std::make_unique<DialogQuitConfirmation>(m_dialogs.get())).get();
        m_quitGuard = std::make_unique<QuitGuard>(m_window, m_parts.downloads, confirmation);
    }
    return true;
}

void ZynApp::exitApplication() const
{
    if (m_parts.exitApplication)
        m_parts.exitApplication();
    else
        QCoreApplication::exit(0);
}

bool ZynApp::openHelpPage()
{
    if (!m_parts.urlLauncher)
        return false;
    return m_parts.urlLauncher->openUrl(QUrl(m_parts.faqPageUrl), {QStringLiteral("https"), QStringLiteral("http")});
}

ZynApp *ZynApp::ofEngine(QQmlEngine *engine)
{
    return engine ? qobject_cast<ZynApp *>(engine->parent()) : nullptr;
}

ZynApp *ZynApp::create(QQmlEngine *qmlEngine, QJSEngine *)
{
    auto *app = ofEngine(qmlEngine);
    if (!app) {
        qCCritical(lcApp).noquote() << "ZynApp: asked for by an engine it does not own";
        return nullptr;
    }
    // The application, not the engine, owns it.
    QJSEngine::setObjectOwnership(app, QJSEngine::CppOwnership);
    return app;
}

} // namespace zyn

namespace zyn {

bool ZynApp::checkOffline()
{
    if (m_parts.connectivity)
        setOffline(m_parts.connectivity->isOffline());
    return m_offline;
}

void ZynApp::setOffline(bool offline)
{
    if (offline == m_offline)
        return;
    m_offline = offline;
    Q_EMIT offlineChanged();
}

} // namespace zyn
