#pragma once

#include <QList>
#include <QNetworkCookie>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

class QQuickWebEngineProfile;
class QWebEngineCertificateError;

namespace zyn {

// The browser engine's shared environment: one persistent profile whose storage is the "webview"
// user-data folder, its cookies (for the downloads the pages offer) and the extra trusted CA.
// The profile is created with the first host, so no engine process runs before a page is shown.
class WebEnvironment : public QObject
{
    Q_OBJECT

public:
    // Start-up: where the profile keeps its data and which extra CA (PEM file) to trust; empty: none.
    // False with `error` when the CA file is set but holds no certificate.
    static bool configure(const QString &userDataFolder, const QString &trustedCaFile, QString *error);

    static WebEnvironment *instance();

    // Created on first use.
    [[nodiscard]] QQuickWebEngineProfile *profile();

    // The Cookie header a request to `url` would carry, from the profile's cookie store.
    [[nodiscard]] QString cookieHeaderFor(const QUrl &url) const;

    // Accepts a certificate only when its chain is signed by the configured CA, never otherwise.
    [[nodiscard]] bool isTrustedChain(const QList<QSslCertificate> &chain, const QString &host) const;
    [[nodiscard]] bool shouldAccept(const QWebEngineCertificateError &error) const;

private:
    explicit WebEnvironment(QObject *parent = nullptr);
    void onCookieAdded(const QNetworkCookie &cookie);
    void onCookieRemoved(const QNetworkCookie &cookie);

    QString m_userDataFolder;
    QList<QSslCertificate> m_trustedCas;
    QQuickWebEngineProfile *m_profile = nullptr;
    QList<QNetworkCookie> m_cookies;
};

} // namespace zyn
