/*
 * Merges the engine's command-line flags and keeps the state that browser hosts share: the
 * profile, its cookies, the extra CA and the live hosts. attachTo() leaves a link object among the
 * QML engine's children, and of() goes from an object of that engine through the link back to the
 * environment. Callers update the host and cookie lists as things change, and the query methods
 * answer from them. isTrustedChain() can return true only after configure() has loaded a CA.
 */
#include "web/web_environment.h"

#include "config/app_config.h"

#include <QDateTime>
#include <QQmlEngine>
#include <QSslConfiguration>

namespace zyn {

namespace {

// The engine's media-key handling exposes each audible page's media session on D-Bus as
// "org.mpris.MediaPlayer2.chromium.instanceN"; the application has its own player there.
constexpr QByteArrayView kDisabledFeatures[] = {"HardwareMediaKeyHandling"};
constexpr QByteArrayView kDisableFeatures = "--disable-features=";

} // namespace

// For example, "--foo --disable-features=A" becomes "--foo
// --disable-features=A,HardwareMediaKeyHandling", and empty input yields just our one flag.
// Running the result through again changes nothing, as a feature already listed is not added
// twice.
QByteArray engineFlags(const QByteArray &userFlags)
{
    QList<QByteArray> flags = userFlags.simplified().split(' ');
    flags.removeAll(QByteArray());
    // The last --disable-features flag is the one the engine reads: ours join it.
    qsizetype listAt = -1;
    for (qsizetype i = 0; i < flags.size(); ++i)
        if (flags.at(i).startsWith(kDisableFeatures))
            listAt = i;
    if (listAt < 0) {
        flags.append(kDisableFeatures.toByteArray());
        listAt = flags.size() - 1;
    }
    // Taken after the append above, which may move the list's items and leave an earlier reference
    // dangling.
    QByteArray &list = flags[listAt];
    QList<QByteArray> features = list.mid(kDisableFeatures.size()).split(',');
    // A bare "--disable-features=" splits into one empty name; kept, it would start the joined
    // list with a comma.
    features.removeAll(QByteArray());
    for (QByteArrayView feature : kDisabledFeatures)
        if (!features.contains(feature))
            features.append(feature.toByteArray());
    list = kDisableFeatures.toByteArray() + features.join(',');
    return flags.join(' ');
}

void prepareEngineFlags()
{
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", engineFlags(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS")));
}

namespace {

// Marks an engine with the environment of the hosts built in it; dies with the engine.
class EngineLink : public QObject
{
public:
    EngineLink(WebEnvironment *environment, QObject *engine)
        : QObject(engine)
        , environment(environment)
    {
        setObjectName(QStringLiteral("zynWebEnvironment"));
    }
    // Weak, so an environment destroyed before the engine reads as null in of().
    QPointer<WebEnvironment> environment;
};

EngineLink *linkOf(const QObject *engine)
{
    for (QObject *child : engine->children())
        if (auto *link = dynamic_cast<EngineLink *>(child))
            return link;
    return nullptr;
}

// ".a.test" matches "a.test" and "x.a.test" but not "xa.test", because the dot is part of the
// compared suffix; "a.test" without the dot matches that host alone. Both arguments must already
// be in lower case.
bool domainMatches(const QString &host, const QString &cookieDomain)
{
    if (cookieDomain.isEmpty())
        return false;
    if (cookieDomain.startsWith(u'.')) {
        const QString bare = cookieDomain.mid(1);
        return host == bare || host.endsWith(cookieDomain);
    }
    return host == cookieDomain;
}

bool pathMatches(const QString &requestPath, const QString &cookiePath)
{
    if (cookiePath.isEmpty() || cookiePath == u"/")
        return true;
    if (!requestPath.startsWith(cookiePath))
        return false;
    // The size test comes first so that at() stays in range. Cookie path "/app" covers "/app" and
    // "/app/x", but not "/apple".
    return requestPath.size() == cookiePath.size() || cookiePath.endsWith(u'/')
        || requestPath.at(cookiePath.size()) == u'/';
}
} // namespace

WebHostOptions WebHostOptions::fromConfig(const AppConfig &config)
{
    WebHostOptions o;
    o.playerHostFragments = config.playerHostFragments;
    o.downloadHostFragments = config.downloadHostFragments;
    o.hlsLibrary = {config.hlsJsUrl, config.hlsJsSri};
    return o;
}

WebEnvironment::WebEnvironment(QObject *parent)
    : QObject(parent)
    , m_hostDefaults(WebHostOptions::fromConfig(AppConfig::defaults()))
{ }

WebEnvironment::~WebEnvironment() = default;

bool WebEnvironment::configure(const QString &userDataFolder, const QString &trustedCaFile, QString *error)
{
    m_userDataFolder = userDataFolder;
    // Cleared before loading, so a failed call does not leave the CA of an earlier one in force.
    m_trustedCas.clear();
    if (trustedCaFile.isEmpty())
        return true;
    m_trustedCas = QSslCertificate::fromPath(trustedCaFile, QSsl::Pem);
    if (m_trustedCas.isEmpty()) {
        if (error)
            *error = QStringLiteral("no certificate in ") + trustedCaFile;
        return false;
    }
    return true;
}

void WebEnvironment::attachTo(QQmlEngine *engine)
{
    if (!engine)
        return;
    // An existing link is redirected, since linkOf() stops at the first one it finds and a second
    // would go unnoticed.
    if (EngineLink *link = linkOf(engine))
        link->environment = this;
    else
        new EngineLink(this, engine);
}

WebEnvironment *WebEnvironment::of(const QObject *object)
{
    const QQmlEngine *engine = object ? qmlEngine(object) : nullptr;
    const EngineLink *link = engine ? linkOf(engine) : nullptr;
    return link ? link->environment.data() : nullptr;
}

void WebEnvironment::addHost(const QObject *host)
{
    m_hosts.append(host);
}

void WebEnvironment::removeHost(const QObject *host)
{
    // Also drops the entries of hosts destroyed without unregistering.
    m_hosts.removeIf([host](const QPointer<const QObject> &p) { return p.isNull() || p == host; });
}

bool WebEnvironment::isNewestHost(const QObject *host) const
{
    for (auto it = m_hosts.crbegin(); it != m_hosts.crend(); ++it)
        if (!it->isNull())
            return it->data() == host;
    return false;
}

void WebEnvironment::setProfile(QObject *profile)
{
    if (profile)
        profile->setParent(this);
    m_profile = profile;
}

void WebEnvironment::cookieAdded(const QNetworkCookie &cookie)
{
    // A cookie with the same name, domain and path replaces the old one; otherwise the header
    // would carry both values.
    cookieRemoved(cookie);
    m_cookies.append(cookie);
}

void WebEnvironment::cookieRemoved(const QNetworkCookie &cookie)
{
    m_cookies.removeIf([&](const QNetworkCookie &c) { return c.hasSameIdentifier(cookie); });
}

QString WebEnvironment::cookieHeaderFor(const QUrl &url) const
{
    const QString host = url.host().toLower();
    const QString path = url.path().isEmpty() ? QStringLiteral("/") : url.path();
    const bool secureScheme = url.scheme() == u"https" || url.scheme() == u"wss";
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QStringList parts;
    for (const QNetworkCookie &c : m_cookies) {
        if (!domainMatches(host, c.domain().toLower()) || !pathMatches(path, c.path()))
            continue;
        if (c.isSecure() && !secureScheme)
            continue;
        // Session cookies have no expiry date to compare, so they are let through before the date
        // is looked at.
        if (!c.isSessionCookie() && c.expirationDate() < now)
            continue;
        parts << QString::fromUtf8(c.name()) + u'=' + QString::fromUtf8(c.value());
    }
    return parts.join(QStringLiteral("; "));
}

bool WebEnvironment::isTrustedChain(const QList<QSslCertificate> &chain, const QString &host) const
{
    if (m_trustedCas.isEmpty() || chain.isEmpty())
        return false;
    // verify() checks against the default CA set; the configured CA joins it for this check only.
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    const QList<QSslCertificate> saved = config.caCertificates();
    bool missing = false;
    for (const QSslCertificate &ca : m_trustedCas)
        missing = missing || !saved.contains(ca);
    // The default configuration is process-wide, so it is replaced only when a CA is absent from
    // it, and put back before any return below.
    if (missing) {
        config.addCaCertificates(m_trustedCas);
        QSslConfiguration::setDefaultConfiguration(config);
    }
    // The name is checked below: Qt's own check does not cover addresses in the alternative names.
    const auto errors = QSslCertificate::verify(chain);
    if (missing) {
        config.setCaCertificates(saved);
        QSslConfiguration::setDefaultConfiguration(config);
    }
    if (!errors.isEmpty())
        return false;
    const QString wanted = host.toLower();
    bool nameMatches = false;
    const auto names = chain.first().subjectAlternativeNames();
    // Exact comparison for DNS names and addresses alike: an entry such as "*.a.test" does not
    // match "x.a.test".
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        nameMatches = nameMatches || it.value().toLower() == wanted;
    if (!nameMatches)
        return false;
    // The chain must lead to the configured CA, not merely to some system authority.
    const QSslCertificate &top = chain.last();
    // The chain runs from the server's certificate upwards and may or may not include the root, so
    // its last entry may be the CA itself or a certificate whose issuer name is the CA's.
    for (const QSslCertificate &ca : m_trustedCas) {
        if (top == ca || top.issuerInfo(QSslCertificate::CommonName) == ca.subjectInfo(QSslCertificate::CommonName))
            return true;
    }
    return false;
}

} // namespace zyn
