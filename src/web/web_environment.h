#pragma once

#include "web/desktop_web_view.h"

#include <QList>
#include <QNetworkCookie>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

class QQmlEngine;
class QQuickWebEngineProfile;
class QWebEngineCertificateError;

namespace zyn {

// The browser engine's shared environment for one application: one persistent profile whose
// storage is the "webview" user-data folder, its cookies (for the downloads the pages offer), the
// extra trusted CA, the settings new hosts start from, and the hosts alive now. The profile is
// created with the first host, so no engine process runs before a page is shown.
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
    // No storage on disk: for a host that found no environment of its engine.
    void setOffTheRecord(bool on) { m_offTheRecord = on; }

    // What hosts made from QML start from: the build's configuration until the run's is set.
    void setHostDefaults(const DesktopWebView::Options &options) { m_hostDefaults = options; }
    [[nodiscard]] const DesktopWebView::Options &hostDefaults() const { return m_hostDefaults; }

    // Makes this the environment of every host built in `engine` from now on.
    void attachTo(QQmlEngine *engine);
    // The environment of the engine `object` was built in; null when it has none (or no engine).
    [[nodiscard]] static WebEnvironment *of(const QObject *object);

    // Hosts register while they live; a page's download goes to the newest (the screen on top).
    void addHost(DesktopWebView *host);
    void removeHost(DesktopWebView *host);
    [[nodiscard]] bool isNewestHost(const DesktopWebView *host) const;

    // Created on first use.
    [[nodiscard]] QQuickWebEngineProfile *profile();

    // The Cookie header a request to `url` would carry, from the profile's cookie store.
    [[nodiscard]] QString cookieHeaderFor(const QUrl &url) const;

    // Accepts a certificate only when its chain is signed by the configured CA, never otherwise.
    [[nodiscard]] bool isTrustedChain(const QList<QSslCertificate> &chain, const QString &host) const;
    [[nodiscard]] bool shouldAccept(const QWebEngineCertificateError &error) const;

private:
    void onCookieAdded(const QNetworkCookie &cookie);
    void onCookieRemoved(const QNetworkCookie &cookie);

    QString m_userDataFolder;
    bool m_offTheRecord = false;
    QList<QSslCertificate> m_trustedCas;
    DesktopWebView::Options m_hostDefaults;
    QList<QPointer<DesktopWebView>> m_hosts; // oldest first
    QQuickWebEngineProfile *m_profile = nullptr;
    QList<QNetworkCookie> m_cookies;
};

} // namespace zyn
