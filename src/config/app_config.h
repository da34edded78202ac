#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

class QProcessEnvironment;

namespace zyn {

// Settings that the build fixes and that a config file or the environment may override.
// The demo and the tests use the overrides to point the application at the stand-in service.
struct AppConfig
{
    QString serviceHost; // host[:port] of both APIs
    QString contentApiToken; // bearer token of the content API, bare token of the account API
    QString playerLinksHost;
    QString faqPageUrl;
    QString siteHost; // sent as "host" in player addresses
    QString guideHost; // secondary programme guide
    QStringList playerHostFragments;
    QStringList downloadHostFragments;
    QString adApiRoot;
    QString hlsJsUrl;
    QString hlsJsSri;
    QString supportEmail;
    QString versionName;
    int versionCode = 0;
    QString updatePublisherKey; // Ed25519 public key, 64 hex digits
    // The largest update package downloaded: the version check names no size, so a download that
    // grows past this is stopped rather than left to fill the disk.
    qint64 updateMaxBytes = 512LL * 1024 * 1024;
    QString trustedCaFile; // extra PEM certificates to trust (the stand-in's); empty by default
    bool logToFile = false; // also write the debug log to the root folder

    // The built-in defaults.
    [[nodiscard]] static AppConfig defaults();

    // Defaults, then the JSON file (when given), then ZYN_* environment variables.
    // Returns std::nullopt and fills `error` with a message naming the setting on invalid input.
    [[nodiscard]] static std::optional<AppConfig> load(
        const QString &configFile, const QProcessEnvironment &env, QString *error);

    // Checks every value; returns an empty text when valid, else a message naming the setting.
    [[nodiscard]] QString validate() const;

    // Names of the settings in file and environment form, for --help.
    [[nodiscard]] static QStringList settingNames();
};

// Host part of a "host[:port]" setting ("[::1]:8443" → "::1").
[[nodiscard]] QString hostPart(const QString &hostSetting);

} // namespace zyn
