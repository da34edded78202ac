#pragma once

#include "web/web_host_options.h"

#include <QList>
#include <QNetworkCookie>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

class QQmlEngine;

namespace zyn {

// Where the build puts the application's own copy of hls.js (a resource of the browser host); a
// build without it has nothing there, and the stream page then loads the library from its CDN.
inline constexpr char kBundledHlsCopy[] = ":/assets/js/vendor/hls.min.js";

// The engine's command line (QTWEBENGINE_CHROMIUM_FLAGS) with what the application needs added to
// the user's flags, which stay as they are: the engine's media-key handling off, and with it its own
// MPRIS player, so that the desktop sees one player for the application (its own), not also the
// engine's ("about:blank") for every page that plays sound. Features go into the user's
// --disable-features list when there is one (the engine reads only the last such flag).
[[nodiscard]] QByteArray engineFlags(const QByteArray &userFlags);
// Sets the variable from engineFlags(); before QtWebEngineQuick::initialize().
void prepareEngineFlags();

// The browser engine's shared environment for one application: where its one persistent profile
// keeps its data (the "webview" user-data folder), the profile once made, its cookies (for the
// downloads the pages offer), the extra trusted CA, the settings new hosts start from, and the
// hosts alive now. The first host makes the profile (DesktopWebView), so no engine process runs
// before a page is shown, and this class needs no Qt WebEngine: whatever builds the application
// builds it without loading the engine.
//
// Hosts made from QML find it through the engine they are built in (attachTo), so two
// applications in one process (tests) never share one.
class WebEnvironment : public QObject
{
    Q_OBJECT

public:
    explicit WebEnvironment(QObject *parent = nullptr);
    ~WebEnvironment() override;

    // Where the profile keeps its data (empty: the engine's default place) and which extra CA (PEM
    // file) to trust (empty: none). False with `error` when the CA file is set but holds no
    // certificate; the environment then trusts no extra CA. Takes effect for a profile not yet made.
    bool configure(const QString &userDataFolder, const QString &trustedCaFile, QString *error);
    [[nodiscard]] QString userDataFolder() const { return m_userDataFolder; }
    // No storage on disk: for a host that found no environment of its engine.
    void setOffTheRecord(bool on) { m_offTheRecord = on; }
    [[nodiscard]] bool offTheRecord() const { return m_offTheRecord; }

    // The application's own copy of hls.js, which the stream page loads through the application's
    // scheme (web::AppSchemeHandler) with the same integrity check; the CDN address of the host
    // options serves only while no file is there. The build's copy unless set.
    void setHlsCopy(const QString &path) { m_hlsCopy = path; }
    [[nodiscard]] QString hlsCopy() const { return m_hlsCopy; }

    // What hosts made from QML start from: the build's configuration until the run's is set.
    void setHostDefaults(const WebHostOptions &options) { m_hostDefaults = options; }
    [[nodiscard]] const WebHostOptions &hostDefaults() const { return m_hostDefaults; }

    // Makes this the environment of every host built in `engine` from now on.
    void attachTo(QQmlEngine *engine);
    // The environment of the engine `object` was built in; null when it has none (or no engine).
    [[nodiscard]] static WebEnvironment *of(const QObject *object);

    // Hosts register while they live; a page's download goes to the newest (the screen on top).
    void addHost(const QObject *host);
    void removeHost(const QObject *host);
    [[nodiscard]] bool isNewestHost(const QObject *host) const;

    // The engine's profile, made by the first host; the environment owns it from then on.
    [[nodiscard]] QObject *profile() const { return m_profile; }
    void setProfile(QObject *profile);

    // The profile's cookie store as it changes; the Cookie header a request to `url` would carry.
    void cookieAdded(const QNetworkCookie &cookie);
    void cookieRemoved(const QNetworkCookie &cookie);
    [[nodiscard]] QString cookieHeaderFor(const QUrl &url) const;

    // True only when the chain is signed by the configured CA and names `host`, never otherwise.
    [[nodiscard]] bool isTrustedChain(const QList<QSslCertificate> &chain, const QString &host) const;

private:
    QString m_userDataFolder;
    bool m_offTheRecord = false;
    QList<QSslCertificate> m_trustedCas;
    QString m_hlsCopy = QString::fromLatin1(kBundledHlsCopy);
    WebHostOptions m_hostDefaults;
    QList<QPointer<const QObject>> m_hosts; // oldest first
    QPointer<QObject> m_profile;
    QList<QNetworkCookie> m_cookies;
};

} // namespace zyn
