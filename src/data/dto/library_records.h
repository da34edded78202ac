#pragma once

// Records kept in the local database. Each table has the keys of toJson as its column names and
// rows are written from toJson, so fromDb is fromJson applied to the row.

#include "data/dto/json_read.h"
#include "data/dto/movie_dto.h"

#include <QMetaType>
#include <QString>
#include <QVariant>

#include <optional>

namespace zyn {

// A release subscription. Prefers "overl_rating"; an empty rating becomes none.
struct NotificationDto
{
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString genres MEMBER genres)
    Q_PROPERTY(QString rating MEMBER rating)
    Q_PROPERTY(QString poster MEMBER poster)

public:
    QString id = QStringLiteral(""); // the title's id
    QString title = QStringLiteral("");
    QString genres = QStringLiteral("");
    QString rating; // null when absent or empty
    QString poster; // null when absent

    [[nodiscard]] static NotificationDto fromJson(const Json &json);
    [[nodiscard]] static NotificationDto fromDb(const json::DbRow &row);
    [[nodiscard]] Json toJson() const;
    bool operator==(const NotificationDto &) const = default;
};

// A bookmark in one of three lists (1 watched, 2 to watch, 3 not interested). Prefers "rating";
// an empty rating stays empty.
struct FavoriteDto
{
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString genres MEMBER genres)
    Q_PROPERTY(QString rating MEMBER rating)
    Q_PROPERTY(QString poster MEMBER poster)
    Q_PROPERTY(qint64 listId MEMBER listId)
    Q_PROPERTY(qint64 timestamp MEMBER timestamp)

public:
    QString id = QStringLiteral(""); // the title's id
    QString title = QStringLiteral("");
    QString genres = QStringLiteral("");
    QString rating; // null when absent
    QString poster; // null when absent
    qint64 listId = 0;
    qint64 timestamp = 0; // ms since the epoch

    [[nodiscard]] static FavoriteDto fromJson(const Json &json);
    [[nodiscard]] static FavoriteDto fromDb(const json::DbRow &row);
    [[nodiscard]] Json toJson() const;
    bool operator==(const FavoriteDto &) const = default;
};

// One search query.
struct HistoryDto
{
    Q_GADGET
    Q_PROPERTY(QVariant id READ idValue)
    Q_PROPERTY(QString query MEMBER query)

public:
    std::optional<qint64> id; // assigned by the database
    QString query = QStringLiteral("");

    [[nodiscard]] static HistoryDto fromJson(const Json &json);
    [[nodiscard]] static HistoryDto fromDb(const json::DbRow &row);
    // Without an id no "id" key is written, so a new row gets the next number.
    [[nodiscard]] Json toJson() const;
    [[nodiscard]] QVariant idValue() const { return json::variantOf(id); }
    bool operator==(const HistoryDto &) const = default;
};

// One watched episode of a series.
struct WatchedPart
{
    Q_GADGET
    Q_PROPERTY(QVariant id READ idValue)
    Q_PROPERTY(QString movieId MEMBER movieId)
    Q_PROPERTY(QString season MEMBER season)
    Q_PROPERTY(QString episode MEMBER episode)

public:
    std::optional<qint64> id; // assigned by the database
    QString movieId = QStringLiteral("");
    QString season = QStringLiteral("");
    QString episode = QStringLiteral("");

    [[nodiscard]] static WatchedPart fromJson(const Json &json);
    [[nodiscard]] static WatchedPart fromDb(const json::DbRow &row);
    [[nodiscard]] Json toJson() const;
    [[nodiscard]] QVariant idValue() const { return json::variantOf(id); }
    bool operator==(const WatchedPart &) const = default;
};

// One playlist entry.
struct PlaylistItem
{
    Q_GADGET
    Q_PROPERTY(QVariant id READ idValue)
    Q_PROPERTY(QString movieId MEMBER movieId)
    Q_PROPERTY(QString url MEMBER url)
    Q_PROPERTY(QString season MEMBER season)
    Q_PROPERTY(QString episode MEMBER episode)
    Q_PROPERTY(QString voice MEMBER voice)

public:
    std::optional<qint64> id; // assigned by the database
    QString movieId = QStringLiteral("");
    QString url = QStringLiteral(""); // the address to play
    QString season; // null when absent
    QString episode; // null when absent
    QString voice; // dubbing voice; null when absent

    [[nodiscard]] static PlaylistItem fromJson(const Json &json);
    [[nodiscard]] static PlaylistItem fromDb(const json::DbRow &row);
    [[nodiscard]] Json toJson() const;
    [[nodiscard]] QVariant idValue() const { return json::variantOf(id); }
    bool operator==(const PlaylistItem &) const = default;
};

// A playlist entry joined with its title; built only by the database's playlist stream.
struct PlaylistItemWithData
{
    Q_GADGET
    Q_PROPERTY(PlaylistItem item MEMBER item)
    Q_PROPERTY(MovieDto movie MEMBER movie)
    Q_PROPERTY(QVariant watchedPartId READ watchedPartIdValue)

public:
    PlaylistItem item;
    MovieDto movie;
    std::optional<qint64> watchedPartId; // the matching WatchedPart row; none when not watched

    [[nodiscard]] QVariant watchedPartIdValue() const { return json::variantOf(watchedPartId); }
    bool operator==(const PlaylistItemWithData &) const = default;
};

} // namespace zyn
