#pragma once

#include "data/dto/json_read.h"

#include <QMetaType>
#include <QString>

namespace zyn {

// The signed-in account. The user key is the one the account was fetched with, not read from JSON.
struct UserDto
{
    Q_GADGET
    Q_PROPERTY(qint64 id MEMBER id)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(qint64 group MEMBER group)
    Q_PROPERTY(QString mail MEMBER mail)
    Q_PROPERTY(QString telegramId MEMBER telegramId)
    Q_PROPERTY(bool notifEmail MEMBER notifEmail)
    Q_PROPERTY(bool notifTg MEMBER notifTg)
    Q_PROPERTY(bool isPremium READ isPremium)

public:
    qint64 id = 0;
    QString name = QStringLiteral("");
    qint64 group = 0; // 1 to 3: premium
    QString mail = QStringLiteral("");
    QString telegramId = QStringLiteral("");
    bool notifEmail = false;
    bool notifTg = false;
    QString userKey = QStringLiteral(""); // a credential: never logged, not exposed to QML
    QString tvToken; // a credential for TV streams; null when absent

    [[nodiscard]] static UserDto fromJson(const Json &json, const QString &userKey);
    [[nodiscard]] Json toJson() const;
    [[nodiscard]] bool isPremium() const { return group >= 1 && group <= 3; }
    bool operator==(const UserDto &) const = default;
};

// One comment on a title.
struct CommentDto
{
    Q_GADGET
    Q_PROPERTY(QString movieId MEMBER movieId)
    Q_PROPERTY(QString date MEMBER date)
    Q_PROPERTY(QString autor MEMBER autor)
    Q_PROPERTY(QString text MEMBER text)

public:
    QString movieId = QStringLiteral("");
    QString date = QStringLiteral("");
    QString autor = QStringLiteral(""); // the author's name ("autor", or "author" in newer replies)
    QString text = QStringLiteral("");

    [[nodiscard]] static CommentDto fromJson(const Json &json, const QString &movieId);
    [[nodiscard]] Json toJson() const;
    bool operator==(const CommentDto &) const = default;
};

// A request the user sent to the service. "false" or "" in movieId/movieTitle means "no title".
struct RequestDto
{
    Q_GADGET
    Q_PROPERTY(QString date MEMBER date)
    Q_PROPERTY(QString text MEMBER text)
    Q_PROPERTY(qint64 approved MEMBER approved)
    Q_PROPERTY(QString movieId MEMBER movieId)
    Q_PROPERTY(QString movieTitle MEMBER movieTitle)

public:
    QString date = QStringLiteral("");
    QString text = QStringLiteral("");
    qint64 approved = 0; // non-zero: approved
    QString movieId = QStringLiteral("");
    QString movieTitle = QStringLiteral("");

    [[nodiscard]] static RequestDto fromJson(const Json &json);
    [[nodiscard]] Json toJson() const;
    bool operator==(const RequestDto &) const = default;
};

struct RegistrationInfo
{
    Q_GADGET
    Q_PROPERTY(QString qrpic MEMBER qrpic)
    Q_PROPERTY(QString qrlink MEMBER qrlink)

public:
    QString qrpic = QStringLiteral(""); // address of the QR picture
    QString qrlink = QStringLiteral(""); // the registration address it encodes

    [[nodiscard]] static RegistrationInfo fromJson(const Json &json);
    [[nodiscard]] Json toJson() const;
    bool operator==(const RegistrationInfo &) const = default;
};

struct UpdateCheckResult
{
    Q_GADGET
    Q_PROPERTY(qint64 version MEMBER version)
    Q_PROPERTY(QString changelog MEMBER changelog)
    Q_PROPERTY(QString url MEMBER url)

public:
    qint64 version = 0; // build number of the newest release
    QString changelog; // null when absent
    QString url = QStringLiteral("");

    [[nodiscard]] static UpdateCheckResult fromJson(const Json &json);
    [[nodiscard]] Json toJson() const;
    bool operator==(const UpdateCheckResult &) const = default;
};

// The user's score for a title, as sent: {"rating": <number>}.
struct MovieRatingRequest
{
    qint64 rating = 0; // 1 to 10

    [[nodiscard]] static MovieRatingRequest fromJson(const Json &json);
    [[nodiscard]] Json toJson() const;
    bool operator==(const MovieRatingRequest &) const = default;
};

struct MovieRatingGlobal
{
    QString global = QStringLiteral(""); // the title's overall score after the vote

    [[nodiscard]] static MovieRatingGlobal fromJson(const Json &json);
    [[nodiscard]] Json toJson() const;
    bool operator==(const MovieRatingGlobal &) const = default;
};

struct MovieRatingNewRating
{
    MovieRatingGlobal rating;
    QString voteNum = QStringLiteral(""); // number of votes, as text

    [[nodiscard]] static MovieRatingNewRating fromJson(const Json &json);
    [[nodiscard]] Json toJson() const;
    bool operator==(const MovieRatingNewRating &) const = default;
};

// The reply to a score: {"new_rating": {"rating": {"global": ...}, "vote_num": ...}}.
struct MovieRatingResponse
{
    MovieRatingNewRating newRating;

    [[nodiscard]] static MovieRatingResponse fromJson(const Json &json);
    [[nodiscard]] Json toJson() const;
    bool operator==(const MovieRatingResponse &) const = default;
};

} // namespace zyn
