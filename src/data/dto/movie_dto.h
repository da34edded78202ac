#pragma once

#include "data/dto/cast_base_dto.h"
#include "data/dto/json_read.h"
#include "data/dto/player_urls.h"

#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>

namespace zyn {

// One episode of a series as the catalogue describes it.
struct MovieEpisode
{
    Q_GADGET
    Q_PROPERTY(QString episode MEMBER episode)
    Q_PROPERTY(QString snap MEMBER snap)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString descr MEMBER descr)
    Q_PROPERTY(QString date MEMBER date)

public:
    QString episode = QStringLiteral("?");
    QString snap; // still image address; null when absent
    QString title; // null when absent
    QString descr; // description; null when absent
    QString date; // air date, unparsed; null when absent

    [[nodiscard]] static MovieEpisode fromJson(const Json &json);
    [[nodiscard]] Json toJson() const;
    bool operator==(const MovieEpisode &) const = default;
};

struct MovieSeason
{
    Q_GADGET
    Q_PROPERTY(QString season MEMBER season)
    Q_PROPERTY(QVariantList series READ seriesList)

public:
    QString season = QStringLiteral("?");
    QList<MovieEpisode> series;

    [[nodiscard]] static MovieSeason fromJson(const Json &json);
    [[nodiscard]] Json toJson() const;
    [[nodiscard]] QVariantList seriesList() const { return json::variantList(series); }
    bool operator==(const MovieSeason &) const = default;
};

struct MovieDto;

// A title related to another (sequel, prequel, same franchise).
struct SequelDto
{
    Q_GADGET
    Q_PROPERTY(qint64 id MEMBER id)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString genres MEMBER genres)
    Q_PROPERTY(QString rating MEMBER rating)
    Q_PROPERTY(QString poster MEMBER poster)

public:
    qint64 id = 0;
    QString title = QStringLiteral("");
    QString genres = QStringLiteral("");
    QString rating = QStringLiteral(""); // "overl_rating"
    QString poster = QStringLiteral("");

    [[nodiscard]] static SequelDto fromJson(const Json &json);
    [[nodiscard]] Json toJson() const;
    // A title to open: known by its identifier, with the few fields the sequel carries.
    [[nodiscard]] MovieDto mapToMovieDto() const;
    bool operator==(const SequelDto &) const = default;
};

// One catalogue title. Nullable texts are null QStrings when absent; lists are never null.
struct MovieDto
{
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString titleEnglish MEMBER titleEnglish)
    Q_PROPERTY(QString year MEMBER year)
    Q_PROPERTY(QString genres MEMBER genres)
    Q_PROPERTY(QString country MEMBER country)
    Q_PROPERTY(QString season MEMBER season)
    Q_PROPERTY(QString series MEMBER series)
    Q_PROPERTY(QString poster MEMBER poster)
    Q_PROPERTY(QString age MEMBER age)
    Q_PROPERTY(QString duration MEMBER duration)
    Q_PROPERTY(QString rating MEMBER rating)
    Q_PROPERTY(QString ratingZyn MEMBER ratingZyn)
    Q_PROPERTY(QString ratingKinopoisk MEMBER ratingKinopoisk)
    Q_PROPERTY(QString ratingImdb MEMBER ratingImdb)
    Q_PROPERTY(QString ratingTmdb MEMBER ratingTmdb)
    Q_PROPERTY(QString collapseQuality MEMBER collapseQuality)
    Q_PROPERTY(QString collapseId MEMBER collapseId)
    Q_PROPERTY(QString votesZyn MEMBER votesZyn)
    Q_PROPERTY(QString votesKinopoisk MEMBER votesKinopoisk)
    Q_PROPERTY(QString votesImdb MEMBER votesImdb)
    Q_PROPERTY(QString votesTmdb MEMBER votesTmdb)
    Q_PROPERTY(QString description MEMBER description)
    Q_PROPERTY(QString premiereRussia MEMBER premiereRussia)
    Q_PROPERTY(QString premiereWorld MEMBER premiereWorld)
    Q_PROPERTY(QVariantList actors READ actorsList)
    Q_PROPERTY(QVariantList actorsDubbing READ actorsDubbingList)
    Q_PROPERTY(QVariantList directors READ directorsList)
    Q_PROPERTY(QVariantList scenario READ scenarioList)
    Q_PROPERTY(QVariantList producer READ producerList)
    Q_PROPERTY(QVariantList operator_ READ operatorList)
    Q_PROPERTY(QVariantList composer READ composerList)
    Q_PROPERTY(QVariantList sequels READ sequelsList)
    Q_PROPERTY(bool canceled MEMBER canceled)
    Q_PROPERTY(bool finished MEMBER finished)
    Q_PROPERTY(QString nextEpisode MEMBER nextEpisode)
    Q_PROPERTY(bool lgbt MEMBER lgbt)
    Q_PROPERTY(bool adver MEMBER adver)
    Q_PROPERTY(QVariantList seasons READ seasonsList)
    Q_PROPERTY(qint64 watchedTimestamp MEMBER watchedTimestamp)
    Q_PROPERTY(bool hasPlayerUrls READ hasPlayerUrls)
    Q_PROPERTY(QVariant playerUrls READ playerUrlsValue)
    Q_PROPERTY(QVariantList torrentUrls READ torrentUrlsList)

public:
    QString id = QStringLiteral(""); // the service's identifier (digits in practice)
    QString title = QStringLiteral("");
    QString titleEnglish;
    QString year;
    QString genres = QStringLiteral("");
    QString country;
    QString season; // label of the latest season
    QString series; // label of the latest episode
    QString poster;
    QString age;
    QString duration;
    QString rating; // overall rating shown on cards
    QString ratingZyn;
    QString ratingKinopoisk;
    QString ratingImdb;
    QString ratingTmdb;
    QString collapseQuality;
    QString collapseId; // identifier at the player-links service
    QString votesZyn;
    QString votesKinopoisk;
    QString votesImdb;
    QString votesTmdb;
    QString description = QStringLiteral("");
    QString premiereRussia = QStringLiteral("");
    QString premiereWorld = QStringLiteral("");
    QList<CastBaseDto> actors;
    QList<CastBaseDto> actorsDubbing;
    QList<CastBaseDto> directors;
    QList<CastBaseDto> scenario;
    QList<CastBaseDto> producer;
    QList<CastBaseDto> operator_; // "operator" (cinematographers); the word is reserved in C++
    QList<CastBaseDto> composer;
    QList<SequelDto> sequels;
    bool canceled = false;
    bool finished = false;
    QString nextEpisode = QStringLiteral("");
    bool lgbt = false;
    bool adver = false;
    QList<MovieSeason> seasons;
    qint64 watchedTimestamp = 0; // ms since the epoch; 0 = never
    std::optional<MoviePlayerUrls> playerUrls;
    QList<TorrentUrl> torrentUrls;

    // Reads a title field by field. Throws json::ReadError only when "playerUrls" is a text that
    // is not JSON; nothing else in the value can make it fail.
    [[nodiscard]] static MovieDto fromJson(const Json &json);
    // A title known only by its identifier: every other field empty, false, 0 or null.
    [[nodiscard]] static MovieDto fromId(const QString &id);
    // Leaves out watchedTimestamp, playerUrls and torrentUrls; the two series flags go out under
    // both of their names.
    [[nodiscard]] Json toJson() const;

    // The fields a loaded title may change; a field left unset keeps its value.
    struct Changes
    {
        std::optional<MoviePlayerUrls> playerUrls = std::nullopt;
        std::optional<QList<TorrentUrl>> torrentUrls = std::nullopt;
        std::optional<qint64> watchedTimestamp = std::nullopt;
        QString ratingZyn = QString(); // null keeps
        QString votesZyn = QString(); // null keeps
    };
    [[nodiscard]] MovieDto copyWith(const Changes &changes) const;

    [[nodiscard]] QVariantList actorsList() const { return json::variantList(actors); }
    [[nodiscard]] QVariantList actorsDubbingList() const { return json::variantList(actorsDubbing); }
    [[nodiscard]] QVariantList directorsList() const { return json::variantList(directors); }
    [[nodiscard]] QVariantList scenarioList() const { return json::variantList(scenario); }
    [[nodiscard]] QVariantList producerList() const { return json::variantList(producer); }
    [[nodiscard]] QVariantList operatorList() const { return json::variantList(operator_); }
    [[nodiscard]] QVariantList composerList() const { return json::variantList(composer); }
    [[nodiscard]] QVariantList sequelsList() const { return json::variantList(sequels); }
    [[nodiscard]] QVariantList seasonsList() const { return json::variantList(seasons); }
    [[nodiscard]] QVariantList torrentUrlsList() const { return json::variantList(torrentUrls); }
    [[nodiscard]] bool hasPlayerUrls() const { return playerUrls.has_value(); }
    [[nodiscard]] QVariant playerUrlsValue() const
    {
        return playerUrls ? QVariant::fromValue(*playerUrls) : QVariant();
    }
    bool operator==(const MovieDto &) const = default;
};

// One page of a catalogue list.
struct MoviesPage
{
    Q_GADGET
    Q_PROPERTY(QString nextPage MEMBER nextPage)
    Q_PROPERTY(QVariantList items READ itemsList)

public:
    QString nextPage; // full address of the following page; null on the last page
    QList<MovieDto> items;

    // Throws json::ReadError when one of the titles does (the whole page fails).
    [[nodiscard]] static MoviesPage fromJson(const Json &json);
    [[nodiscard]] Json toJson() const;
    [[nodiscard]] QVariantList itemsList() const { return json::variantList(items); }
    bool operator==(const MoviesPage &) const = default;
};

// The list columns of the title table: compact JSON text and back. Decoding never fails: a null or
// empty text, or one that is not JSON, gives an empty list.
[[nodiscard]] QList<CastBaseDto> decodeCastList(const QString &text);
[[nodiscard]] QList<SequelDto> decodeSequelList(const QString &text);
[[nodiscard]] QList<MovieSeason> decodeSeasonList(const QString &text);
[[nodiscard]] QString encodeCastList(const QList<CastBaseDto> &list);
[[nodiscard]] QString encodeSequelList(const QList<SequelDto> &list);
[[nodiscard]] QString encodeSeasonList(const QList<MovieSeason> &list);

} // namespace zyn
