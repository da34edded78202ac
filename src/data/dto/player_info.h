#pragma once

#include "data/dto/json_read.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <optional>

namespace zyn {

class Preferences;

// One TV stream server.
struct TvServer
{
    Q_GADGET
    Q_PROPERTY(qint64 id MEMBER id)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString domain MEMBER domain)

public:
    qint64 id = 0; // "_id", then "id"
    QString name = QStringLiteral("???");
    QString domain = QStringLiteral("");

    [[nodiscard]] static TvServer fromJson(const Json &json);
    [[nodiscard]] Json toJson() const;
    bool operator==(const TvServer &) const = default;
};

// Player domains, links and TV stream servers handed out by the service, with the rules that build
// player-page and download addresses. Address texts marked "normalised" went through _normUrl.
struct PlayerInfo
{
    Q_GADGET
    Q_PROPERTY(QString mainDomain MEMBER mainDomain)
    Q_PROPERTY(QString adverDomain MEMBER adverDomain)
    Q_PROPERTY(QVariantList servers READ serversList)

public:
    QString mainDomain; // host of the main site
    QString adverDomain; // advertisement page, normalised
    qint64 timeout = 30; // kept and written back only
    QString apiCcdn; // token of the player-links service
    QString domainCcdn; // normalised; kept and written back only
    QStringList blockedDomains;
    QString watchLink; // normalised; kept and written back only
    QString downloadLink; // prefix of download addresses, normalised
    QString tvAlert; // normalised; kept and written back only
    QString tvAlertLink; // normalised; kept and written back only
    QString proLink; // normalised; kept and written back only
    QList<TvServer> servers;

    [[nodiscard]] static PlayerInfo fromJson(const Json &json);
    [[nodiscard]] Json toJson() const;

    // address + ("&" when it holds a "?" anywhere, else "?") + key + "=" + HTML-form encoded value.
    [[nodiscard]] static QString appendQueryParam(const QString &address, const QString &key, const QString &value);
    // Adds "oneSound" when the voice is neither null nor empty.
    [[nodiscard]] static QString addVoiceToUrl(const QString &address, const QString &voice);
    // The address the player screen opens: "episodesOpen" and "sharing" off, the voice, and the
    // site host as "host" unless the address already names one.
    [[nodiscard]] static QString getWebViewUrl(const QString &address, const QString &voice, const QString &siteHost);
    // URI-component percent-encoding with every "%20" then turned into "+".
    [[nodiscard]] static QString _urlEncodeJava(const QString &text);
    // The address that downloads a player page's video: the page address (with the voice) encoded
    // after the download prefix, or the page address itself without a prefix.
    [[nodiscard]] QString createDownloadLink(const QString &address, const QString &voice) const;
    // The TV server to use: the stored choice, else 35, else 29, else the first; none without servers.
    [[nodiscard]] std::optional<TvServer> getPreferredTvServer(const Preferences &prefs) const;
    [[nodiscard]] std::optional<TvServer> getPreferredTvServer(int preferredTvServerId) const;
    // normalizeHttpUrl for a non-empty text; empty stays empty, null stays null.
    [[nodiscard]] static QString _normUrl(const QString &text);

    [[nodiscard]] QVariantList serversList() const { return json::variantList(servers); }
    bool operator==(const PlayerInfo &) const = default;
};

} // namespace zyn
