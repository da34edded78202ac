#pragma once

#include "data/dto/json_read.h"

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>

namespace zyn {

// A TV channel category.
struct TvChannelCategory
{
    Q_GADGET
    Q_PROPERTY(qint64 id MEMBER id)
    Q_PROPERTY(QString name MEMBER name)

public:
    qint64 id = 0;
    QString name = QStringLiteral("");

    [[nodiscard]] static TvChannelCategory fromJson(const Json &json);
    [[nodiscard]] Json toJson() const;
    bool operator==(const TvChannelCategory &) const = default;
};

// One guide entry. The start and stop texts are kept exactly as received and parsed on demand.
struct TvProgram
{
    Q_GADGET
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString startText MEMBER startText)
    Q_PROPERTY(QString stopText MEMBER stopText)
    Q_PROPERTY(QString jumpto MEMBER jumpto)
    Q_PROPERTY(QDateTime start READ start)
    Q_PROPERTY(QDateTime stop READ stop)

public:
    QString title = QStringLiteral("");
    QString startText = QStringLiteral("");
    QString stopText = QStringLiteral("");
    // Jump target in the channel's play directory: "video.m3u8" (live), "video.m3u8?utc=<seconds>",
    // a complete address, or a relative path. Null for a future programme.
    QString jumpto;

    [[nodiscard]] static TvProgram fromJson(const Json &json);
    // "jumpto" is written only when present.
    [[nodiscard]] Json toJson() const;
    // Local time, or an invalid QDateTime when the text is no date.
    [[nodiscard]] QDateTime start() const { return json::_parseTvDate(startText); }
    [[nodiscard]] QDateTime stop() const { return json::_parseTvDate(stopText); }
    bool operator==(const TvProgram &) const = default;
};

// A live channel with its guide.
struct TvChannel
{
    Q_GADGET
    Q_PROPERTY(qint64 id MEMBER id)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString logo MEMBER logo)
    Q_PROPERTY(QString url MEMBER url)
    Q_PROPERTY(QString online MEMBER online)
    Q_PROPERTY(bool timeshift MEMBER timeshift)
    Q_PROPERTY(bool isOnline READ isOnline)
    Q_PROPERTY(bool hasTvProgram READ hasTvProgram)
    Q_PROPERTY(QVariantList past READ pastList)
    Q_PROPERTY(QVariant current READ currentValue)
    Q_PROPERTY(QVariantList future READ futureList)

public:
    qint64 id = 0;
    QString name = QStringLiteral("");
    QString logo = QStringLiteral("");
    QString url = QStringLiteral(""); // address template with {server}, {user_token}, {tv_token}
    QString online; // null when absent
    QString rawTvProgramString; // "tvg-id": the channel at the secondary guide; null when absent
    bool timeshift = false; // can be played from a past moment
    QList<TvProgram> past;
    std::optional<TvProgram> current;
    QList<TvProgram> future;

    [[nodiscard]] static TvChannel fromJson(const Json &json);
    [[nodiscard]] Json toJson() const;

    // "true" or "append", exactly.
    [[nodiscard]] bool isOnline() const;
    // A guide identifier that is not blank, or any programme at all.
    [[nodiscard]] bool hasTvProgram() const;

    // The channel with a rebuilt guide. `current` replaces the old one unless `clearCurrent` drops
    // it; a null `rawTvProgramString` keeps the old one.
    [[nodiscard]] TvChannel copyWith(const QList<TvProgram> &past, const QList<TvProgram> &future,
        const std::optional<TvProgram> &current = std::nullopt, bool clearCurrent = false,
        const QString &rawTvProgramString = QString()) const;

    [[nodiscard]] QVariantList pastList() const { return json::variantList(past); }
    [[nodiscard]] QVariantList futureList() const { return json::variantList(future); }
    [[nodiscard]] QVariant currentValue() const { return current ? QVariant::fromValue(*current) : QVariant(); }
    bool operator==(const TvChannel &) const = default;
};

} // namespace zyn
