#pragma once

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>

namespace zyn {

// Gives the namespace its own meta-object, without which Q_ENUM_NS below could not register the
// enum.
Q_NAMESPACE

// The first four are the list file's own; `paused` (held by the user, its part kept) and `queued`
// (started, waiting for a free transfer slot) come after them so the stored numbers never move.
enum class DownloadStatus
{
    downloading,
    completed,
    failed,
    canceled,
    paused,
    queued
};
Q_ENUM_NS(DownloadStatus)

// One download: what is fetched, where it goes, and how far it got. Immutable; changed by copyWith.
struct DownloadEntry
{
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString movieId MEMBER movieId)
    Q_PROPERTY(QString movieTitle MEMBER movieTitle)
    Q_PROPERTY(QString poster READ posterText)
    Q_PROPERTY(QString voice MEMBER voice)
    Q_PROPERTY(QString url MEMBER url)
    Q_PROPERTY(QString savePath MEMBER savePath)
    Q_PROPERTY(zyn::DownloadStatus status MEMBER status)
    Q_PROPERTY(qint64 bytesReceived MEMBER bytesReceived)
    Q_PROPERTY(qint64 totalBytes MEMBER totalBytes)
    Q_PROPERTY(double speedBps MEMBER speedBps)
    Q_PROPERTY(QString error READ errorText)
    Q_PROPERTY(QVariant progress READ progressValue)
    Q_PROPERTY(QVariant progressPercent READ progressPercentValue)
    Q_PROPERTY(QString displaySubtitle READ displaySubtitle)

public:
    QString id;
    QString movieId;
    QString movieTitle;
    std::optional<QString> poster;
    QString voice;
    std::optional<QString> season;
    std::optional<QString> episode;
    QString url;
    QString savePath;
    std::optional<QString> referer;
    std::optional<QString> cookie; // memory only: never written, never logged
    DownloadStatus status = DownloadStatus::downloading;
    // Doubles as the recorded size of the part file: a resume is allowed only when the two agree.
    qint64 bytesReceived = 0;
    qint64 totalBytes = 0;
    double speedBps = 0;
    std::optional<QString> error;
    QDateTime updatedAt;
    QDateTime createdAt;

    // A fresh entry: downloading, nothing received, both times now.
    static DownloadEntry create(QString movieId, QString movieTitle, std::optional<QString> poster, QString voice,
        std::optional<QString> season, std::optional<QString> episode, QString url, QString savePath,
        std::optional<QString> referer, std::optional<QString> cookie);

    // The address and the save path are not part of the id, so choosing the same episode again
    // replaces its entry even when either differs.
    static QString makeId(const QString &movieId, const QString &voice, const std::optional<QString> &season,
        const std::optional<QString> &episode);

    // Designated initializers must follow the declaration order, so reordering these fields breaks
    // the callers. An unset error cannot also mean "remove the error", which is why clearError
    // exists.
    struct Changes
    {
        std::optional<DownloadStatus> status;
        std::optional<qint64> bytesReceived;
        std::optional<qint64> totalBytes;
        std::optional<double> speedBps;
        std::optional<QString> error;
        bool clearError = false;
    };
    [[nodiscard]] DownloadEntry copyWith(const Changes &changes) const;

    [[nodiscard]] std::optional<double> progress() const;
    [[nodiscard]] std::optional<int> progressPercent() const;
    [[nodiscard]] QString displaySubtitle() const;
    // The suffix is appended to the whole name, "film.mp4" giving "film.mp4.part", so the closing
    // rename stays within one folder.
    [[nodiscard]] QString partPath() const { return savePath + QStringLiteral(".part"); }

    [[nodiscard]] nlohmann::ordered_json toJson() const;
    // Raises std::invalid_argument when a size or the speed is present but not a number.
    static DownloadEntry fromJson(const nlohmann::ordered_json &json);

    static std::string encodeList(const QList<DownloadEntry> &entries);
    // Non-array top levels and non-object elements are ignored; malformed JSON or numbers raise.
    static QList<DownloadEntry> decodeList(const QByteArray &bytes);

    // The name the list file holds. A queued entry is written as "downloading": it is a download
    // that was started and has not ended, which is what a reader of the file (an older build too)
    // makes of it.
    static QString statusName(DownloadStatus status);

private:
    // An absent poster and an empty one look the same through the property.
    [[nodiscard]] QString posterText() const { return poster.value_or(QString()); }
    [[nodiscard]] QString errorText() const { return error.value_or(QString()); }
    [[nodiscard]] QVariant progressValue() const;
    [[nodiscard]] QVariant progressPercentValue() const;
};

} // namespace zyn

// Needs the complete type and has to stand outside the namespace; it lets an entry travel in a
// QVariant.
Q_DECLARE_METATYPE(zyn::DownloadEntry)
