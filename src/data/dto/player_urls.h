#pragma once

#include "data/dto/json_read.h"

#include <QMetaType>
#include <QString>
#include <QStringList>

#include <optional>

namespace zyn {

// One trailer of a title.
struct PlayerTrailer
{
    Q_GADGET
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString iframeUrl MEMBER iframeUrl)
    Q_PROPERTY(QString season MEMBER season)

public:
    QString name; // null when absent
    QString iframeUrl; // null when absent
    QString season; // null when absent

    [[nodiscard]] static PlayerTrailer fromJson(const Json &json);
    [[nodiscard]] Json toJson() const;
    bool operator==(const PlayerTrailer &) const = default;
};

// One episode of a series at the player-links service.
struct PlayerEpisode
{
    Q_GADGET
    Q_PROPERTY(QString episode MEMBER episode)
    Q_PROPERTY(QString iframePoster MEMBER iframePoster)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString iframeUrl MEMBER iframeUrl)
    Q_PROPERTY(QStringList voices MEMBER voices)
    Q_PROPERTY(QString releaseWorld MEMBER releaseWorld)
    Q_PROPERTY(QString releaseRu MEMBER releaseRu)

public:
    QString episode = QStringLiteral("?");
    QString iframePoster; // still image; null when absent
    QString name; // null when absent
    QString iframeUrl; // the episode's player page; null when absent
    QStringList voices;
    QString releaseWorld; // kept as received; null when absent
    QString releaseRu; // kept as received; null when absent

    [[nodiscard]] static PlayerEpisode fromJson(const Json &json);
    [[nodiscard]] Json toJson() const;
    bool operator==(const PlayerEpisode &) const = default;
};

struct PlayerSeason
{
    Q_GADGET
    Q_PROPERTY(QString season MEMBER season)
    Q_PROPERTY(QVariantList episodes READ episodesList)

public:
    QString season = QStringLiteral("?");
    QList<PlayerEpisode> episodes;

    [[nodiscard]] static PlayerSeason fromJson(const Json &json);
    [[nodiscard]] Json toJson() const;
    [[nodiscard]] QVariantList episodesList() const { return json::variantList(episodes); }
    bool operator==(const PlayerSeason &) const = default;
};

// What the player-links service offers for one title. Kept in the database as JSON text.
struct MoviePlayerUrls
{
    Q_GADGET
    Q_PROPERTY(QString iframeUrl MEMBER iframeUrl)
    Q_PROPERTY(QStringList voices MEMBER voices)
    Q_PROPERTY(QVariantList trailers READ trailersList)
    Q_PROPERTY(QVariantList seasons READ seasonsList)

public:
    QString iframeUrl; // the title's own player page; null when absent
    QStringList voices;
    QList<PlayerTrailer> trailers;
    QList<PlayerSeason> seasons; // empty for a film

    [[nodiscard]] static MoviePlayerUrls fromJson(const Json &json);
    [[nodiscard]] Json toJson() const;
    [[nodiscard]] QString toJsonString() const;
    // None for a null or empty text and for text that is not JSON; a top level that is not an
    // object gives an empty record. Never throws.
    [[nodiscard]] static std::optional<MoviePlayerUrls> fromJsonString(const QString &text);

    [[nodiscard]] QVariantList trailersList() const { return json::variantList(trailers); }
    [[nodiscard]] QVariantList seasonsList() const { return json::variantList(seasons); }
    bool operator==(const MoviePlayerUrls &) const = default;
};

// One torrent of a title; the link is normally a magnet link.
struct TorrentUrl
{
    Q_GADGET
    Q_PROPERTY(QString link MEMBER link)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString format MEMBER format)
    Q_PROPERTY(QString video MEMBER video)
    Q_PROPERTY(QString audio MEMBER audio)
    Q_PROPERTY(QString size MEMBER size)
    Q_PROPERTY(QString parser MEMBER parser)

public:
    QString link = QStringLiteral("???");
    QString name; // null when absent
    QString format; // null when absent
    QString video; // null when absent
    QString audio; // null when absent
    QString size; // null when absent
    QString parser; // null when absent

    [[nodiscard]] static TorrentUrl fromJson(const Json &json);
    [[nodiscard]] Json toJson() const;
    bool operator==(const TorrentUrl &) const = default;
};

// Whether two season (or episode) labels name the same part: numbers by their value ("01" is "1"),
// anything else as trimmed text ("1a" is only "1a").
[[nodiscard]] bool samePartLabel(const QString &a, const QString &b);

} // namespace zyn
