#include "config/app_config.h"

#include "build_config.h"

#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <functional>

namespace zyn {

namespace {

// Drops pieces that are empty or only blanks: "a; b, ,c" gives a, b and c, and an empty text gives
// an empty list.
QStringList splitList(const QString &text)
{
    QStringList out;
    for (const QString &part : text.split(QRegularExpression(QStringLiteral("[;,]")), Qt::SkipEmptyParts)) {
        const QString t = part.trimmed();
        if (!t.isEmpty())
            out << t;
    }
    return out;
}

// One setting: its name in the file, its environment variable, and how to apply a text value.
struct Setting
{
    const char *name;
    const char *env;
    // False means that the JSON type does not fit; the field then keeps its earlier value. The
    // text form below follows the same rule.
    std::function<bool(AppConfig &, const nlohmann::json &)> fromJson;
    std::function<bool(AppConfig &, const QString &)> fromText;
};

// The field is captured as a pointer to member, so the lambdas work on whichever AppConfig load()
// passes in. Text from the environment is not refused here: an empty variable empties the field,
// and validate() decides whether that is allowed.
Setting textSetting(const char *name, const char *env, QString AppConfig::*field)
{
    return {name, env,
        [field](AppConfig &c, const nlohmann::json &j) {
            if (!j.is_string())
                return false;
            c.*field = QString::fromStdString(j.get<std::string>()).trimmed();
            return true;
        },
        [field](AppConfig &c, const QString &t) {
            c.*field = t.trimmed();
            return true;
        }};
}

// Array entries are trimmed but not cut, so the array ["a,b"] stays one entry while the plain text
// "a,b" becomes two.
Setting listSetting(const char *name, const char *env, QStringList AppConfig::*field)
{
    return {name, env,
        [field](AppConfig &c, const nlohmann::json &j) {
            if (j.is_string()) {
                c.*field = splitList(QString::fromStdString(j.get<std::string>()));
                return true;
            }
            if (!j.is_array())
                return false;
            // Collected apart from the field, so an array with a non-text entry in the middle is
            // refused without leaving half a list behind.
            QStringList out;
            for (const auto &e : j) {
                if (!e.is_string())
                    return false;
                const QString t = QString::fromStdString(e.get<std::string>()).trimmed();
                if (!t.isEmpty())
                    out << t;
            }
            c.*field = out;
            return true;
        },
        [field](AppConfig &c, const QString &t) {
            c.*field = splitList(t);
            return true;
        }};
}

const std::vector<Setting> &settings()
{
    static const std::vector<Setting> all = {
        textSetting("serviceHost", "ZYN_SERVICE_HOST", &AppConfig::serviceHost),
        textSetting("contentApiToken", "ZYN_CONTENT_API_TOKEN", &AppConfig::contentApiToken),
        textSetting("playerLinksHost", "ZYN_PLAYER_LINKS_HOST", &AppConfig::playerLinksHost),
        textSetting("faqPageUrl", "ZYN_FAQ_PAGE_URL", &AppConfig::faqPageUrl),
        textSetting("siteHost", "ZYN_SITE_HOST", &AppConfig::siteHost),
        textSetting("guideHost", "ZYN_GUIDE_HOST", &AppConfig::guideHost),
        listSetting("playerHostFragments", "ZYN_PLAYER_HOST_FRAGMENTS", &AppConfig::playerHostFragments),
        listSetting("downloadHostFragments", "ZYN_DOWNLOAD_HOST_FRAGMENTS", &AppConfig::downloadHostFragments),
        textSetting("adApiRoot", "ZYN_AD_API_ROOT", &AppConfig::adApiRoot),
        textSetting("hlsJsUrl", "ZYN_HLSJS_URL", &AppConfig::hlsJsUrl),
        textSetting("hlsJsSri", "ZYN_HLSJS_SRI", &AppConfig::hlsJsSri),
        textSetting("supportEmail", "ZYN_SUPPORT_EMAIL", &AppConfig::supportEmail),
        textSetting("versionName", "ZYN_VERSION_NAME", &AppConfig::versionName),
        {"versionCode", "ZYN_VERSION_CODE",
            [](AppConfig &c, const nlohmann::json &j) {
                if (!j.is_number_integer())
                    return false;
                c.versionCode = j.get<int>();
                return true;
            },
            [](AppConfig &c, const QString &t) {
                bool ok = false;
                const int v = t.trimmed().toInt(&ok);
                if (ok)
                    c.versionCode = v;
                return ok;
            }},
        textSetting("updatePublisherKey", "ZYN_UPDATE_PUBLISHER_KEY", &AppConfig::updatePublisherKey),
        {"updateMaxBytes", "ZYN_UPDATE_MAX_BYTES",
            [](AppConfig &c, const nlohmann::json &j) {
                if (!j.is_number_integer())
                    return false;
                c.updateMaxBytes = j.get<qint64>();
                return true;
            },
            [](AppConfig &c, const QString &t) {
                bool ok = false;
                const qint64 v = t.trimmed().toLongLong(&ok);
                if (ok)
                    c.updateMaxBytes = v;
                return ok;
            }},
        textSetting("trustedCaFile", "ZYN_TRUSTED_CA_FILE", &AppConfig::trustedCaFile),
        {"logToFile", "ZYN_LOG_TO_FILE",
            [](AppConfig &c, const nlohmann::json &j) {
                if (!j.is_boolean())
                    return false;
                c.logToFile = j.get<bool>();
                return true;
            },
            [](AppConfig &c, const QString &t) {
                const QString v = t.trimmed().toLower();
                if (v == u"1" || v == u"true" || v == u"yes" || v == u"on")
                    c.logToFile = true;
                else if (v == u"0" || v == u"false" || v == u"no" || v == u"off" || v.isEmpty())
                    c.logToFile = false;
                else
                    return false;
                return true;
            }},
    };
    return all;
}

// The pattern settles the shape, but the port range needs a numeric check: "localhost:8443"
// passes, while "localhost:70000" matches with its five digits and is then refused. An IPv6
// address needs its brackets, because its own colons could not be told from the one before the
// port.
bool isHostSetting(const QString &v)
{
    // A DNS name or IPv4 address, or a bracketed IPv6 address, with an optional port.
    static const QRegularExpression re(QStringLiteral(
        R"(^(?:[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?(?:\.[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?)*|\[[0-9A-Fa-f:.]+\])(?::(\d{1,5}))?$)"));
    const auto m = re.match(v);
    if (!m.hasMatch())
        return false;
    if (m.capturedLength(1) > 0) {
        const int port = m.captured(1).toInt();
        if (port < 1 || port > 65535)
            return false;
    }
    return true;
}

// Text without a scheme, such as "example.com/faq", parses as a path with no host and is refused.
bool isHttpUrl(const QString &v, bool httpsOnly)
{
    const QUrl u(v, QUrl::StrictMode);
    if (!u.isValid() || u.host().isEmpty())
        return false;
    return u.scheme() == u"https" || (!httpsOnly && u.scheme() == u"http");
}

} // namespace

// trustedCaFile and logToFile are not set here and keep the struct's initial values, empty and
// false.
AppConfig AppConfig::defaults()
{
    AppConfig c;
    c.serviceHost = QString::fromUtf8(build::kServiceHost);
    c.contentApiToken = QString::fromUtf8(build::kContentApiToken);
    c.playerLinksHost = QString::fromUtf8(build::kPlayerLinksHost);
    c.faqPageUrl = QString::fromUtf8(build::kFaqPageUrl);
    c.siteHost = QString::fromUtf8(build::kSiteHost);
    c.guideHost = QString::fromUtf8(build::kGuideHost);
    c.playerHostFragments = splitList(QString::fromUtf8(build::kPlayerHostFragments));
    c.downloadHostFragments = splitList(QString::fromUtf8(build::kDownloadHostFragments));
    c.adApiRoot = QString::fromUtf8(build::kAdApiRoot);
    c.hlsJsUrl = QString::fromUtf8(build::kHlsJsUrl);
    c.hlsJsSri = QString::fromUtf8(build::kHlsJsSri);
    c.supportEmail = QString::fromUtf8(build::kSupportEmail);
    c.versionName = QString::fromUtf8(build::kVersionName);
    c.versionCode = build::kVersionCode;
    c.updatePublisherKey = QString::fromUtf8(build::kUpdatePublisherKey);
    return c;
}

// An empty file name skips the file layer, but a named file that cannot be opened is an error. The
// error pointer may be null; the message is then dropped.
std::optional<AppConfig> AppConfig::load(const QString &configFile, const QProcessEnvironment &env, QString *error)
{
    auto fail = [error](const QString &msg) -> std::optional<AppConfig> {
        if (error)
            *error = msg;
        return std::nullopt;
    };

    AppConfig c = defaults();
    if (!configFile.isEmpty()) {
        QFile f(configFile);
        if (!f.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("Cannot read the configuration file %1: %2").arg(configFile, f.errorString()));
        const QByteArray bytes = f.readAll();
        // The last argument turns exceptions off: broken JSON, an empty file included, comes back
        // as a discarded value, which the next check catches.
        const auto doc = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
        if (doc.is_discarded() || !doc.is_object())
            return fail(QStringLiteral("The configuration file %1 is not a JSON object").arg(configFile));
        for (const auto &[key, value] : doc.items()) {
            const auto &all = settings();
            // Names must match exactly, case included, so a misspelt key stops loading instead of
            // silently having no effect.
            const auto it = std::find_if(all.begin(), all.end(), [&](const Setting &s) { return key == s.name; });
            if (it == all.end())
                return fail(
                    QStringLiteral("Unknown setting \"%1\" in %2").arg(QString::fromStdString(key), configFile));
            if (!it->fromJson(c, value))
                return fail(QStringLiteral("Invalid value for setting \"%1\" in %2")
                                .arg(QString::fromStdString(key), configFile));
        }
    }
    for (const Setting &s : settings()) {
        const QString var = QString::fromLatin1(s.env);
        // Tells an unset variable, which leaves the earlier layers alone, from one set to an empty
        // text, which is applied.
        if (!env.contains(var))
            continue;
        if (!s.fromText(c, env.value(var)))
            return fail(QStringLiteral("Invalid value for setting \"%1\" (environment variable %2)")
                            .arg(QString::fromLatin1(s.name), var));
    }
    // Runs after both layers, so a badly formed host in the file does not matter once the
    // environment replaces it. A value of the wrong JSON type has already failed above and cannot
    // be rescued that way.
    const QString problem = c.validate();
    if (!problem.isEmpty())
        return fail(problem);
    return c;
}

QString AppConfig::validate() const
{
    auto bad = [](const char *name, const QString &why) {
        return QStringLiteral("Invalid value for setting \"%1\": %2").arg(QString::fromLatin1(name), why);
    };
    if (!isHostSetting(serviceHost))
        return bad("serviceHost", QStringLiteral("expected a host name with an optional :port"));
    static const QRegularExpression tokenRe(QStringLiteral("^[a-z0-9]{25}$"));
    if (!tokenRe.match(contentApiToken).hasMatch())
        return bad("contentApiToken", QStringLiteral("expected 25 lowercase letters and digits"));
    if (!isHostSetting(playerLinksHost))
        return bad("playerLinksHost", QStringLiteral("expected a host name with an optional :port"));
    if (!isHttpUrl(faqPageUrl, false))
        return bad("faqPageUrl", QStringLiteral("expected an http or https address"));
    if (!isHostSetting(siteHost))
        return bad("siteHost", QStringLiteral("expected a host name with an optional :port"));
    if (!isHostSetting(guideHost))
        return bad("guideHost", QStringLiteral("expected a host name with an optional :port"));
    if (!isHttpUrl(adApiRoot, false))
        return bad("adApiRoot", QStringLiteral("expected an http or https address"));
    if (!isHttpUrl(hlsJsUrl, false))
        return bad("hlsJsUrl", QStringLiteral("expected an http or https address"));
    static const QRegularExpression sriRe(QStringLiteral("^sha(256|384|512)-[A-Za-z0-9+/]+={0,2}$"));
    if (!sriRe.match(hlsJsSri).hasMatch())
        return bad("hlsJsSri", QStringLiteral("expected an SRI hash such as sha384-…"));
    if (!supportEmail.contains(u'@'))
        return bad("supportEmail", QStringLiteral("expected an e-mail address"));
    if (versionName.isEmpty())
        return bad("versionName", QStringLiteral("must not be empty"));
    if (versionCode <= 0)
        return bad("versionCode", QStringLiteral("expected a positive integer"));
    static const QRegularExpression keyRe(QStringLiteral("^[0-9A-Fa-f]{64}$"));
    if (!keyRe.match(updatePublisherKey).hasMatch())
        return bad("updatePublisherKey", QStringLiteral("expected 64 hexadecimal digits"));
    if (updateMaxBytes <= 0)
        return bad("updateMaxBytes", QStringLiteral("expected a positive number of bytes"));
    if (!trustedCaFile.isEmpty() && !QFile::exists(trustedCaFile))
        return bad("trustedCaFile", QStringLiteral("file %1 does not exist").arg(trustedCaFile));
    return {};
}

// Built from the table that load() uses, so the help cannot fall out of step with what is
// accepted. An entry reads "serviceHost (ZYN_SERVICE_HOST)".
QStringList AppConfig::settingNames()
{
    QStringList out;
    for (const Setting &s : settings())
        out << QStringLiteral("%1 (%2)").arg(QString::fromLatin1(s.name), QString::fromLatin1(s.env));
    return out;
}

// Expects the form that isHostSetting() accepts; an IPv6 address without brackets would be cut at
// its last colon.
QString hostPart(const QString &hostSetting)
{
    if (hostSetting.startsWith(u'[')) {
        // In "[::1]:8443" the closing bracket is at position 4, so the 3 characters from position
        // 1 are the host. Without a closing bracket the text is returned unchanged.
        const qsizetype end = hostSetting.indexOf(u']');
        return end > 0 ? hostSetting.mid(1, end - 1) : hostSetting;
    }
    const qsizetype colon = hostSetting.lastIndexOf(u':');
    return colon >= 0 ? hostSetting.left(colon) : hostSetting;
}

} // namespace zyn
