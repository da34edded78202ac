#pragma once

#include "data/prefs/credential_box.h"
#include "data/prefs/typed_store.h"

#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace zyn {

// Typed access to every stored setting. Values are read at the moment of use, so a change applies
// at once; setters change the store at once and leave the disk write to the store's writer thread.
class Preferences : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        QString storeFile; // the preference store's file
        QString keyFile; // the credential key file used when no keyring answers
        bool useKeyring = true;
        std::chrono::milliseconds keyringTimeout {3000};
    };

    // Default locations: the store in the platform's configuration folder, the key file in `rootDir`.
    [[nodiscard]] static Options defaultOptions(const QString &rootDir);

    // Opens the store and runs the one-time clean-up. Returns nullptr with `error` when the store
    // cannot be read or the credential key cannot be had.
    static QCoro::Task<std::unique_ptr<Preferences>> open(Options options, QString *error);

    // Credentials. A null text removes the key.
    [[nodiscard]] QString userKey() const;
    void setUserKey(const QString &value);
    [[nodiscard]] QString tvToken() const;
    void setTvToken(const QString &value);

    [[nodiscard]] int preferredTvServerId() const;
    void setPreferredTvServerId(int id);
    [[nodiscard]] bool hideFunDubbing() const;
    void setHideFunDubbing(bool value);
    [[nodiscard]] bool hideTelesync() const;
    void setHideTelesync(bool value);
    // NaN when absent or not a number.
    [[nodiscard]] double minRating() const;
    void setMinRating(double value);
    // The rating as json::doubleText writes it ("7.0", "6.5"), or empty when not set or <= 0.
    [[nodiscard]] QString getMinRatingString() const;
    [[nodiscard]] int minYear() const;
    void setMinYear(int value);
    [[nodiscard]] Q_INVOKABLE bool hideNSFW() const;
    void setHideNSFW(bool value);
    [[nodiscard]] Q_INVOKABLE bool torrentMainSwitchEnabled() const;
    void setTorrentMainSwitchEnabled(bool value);
    [[nodiscard]] bool externalTvPlayerForAll() const;
    void setExternalTvPlayerForAll(bool value);
    // Distinct identifiers in stored order.
    [[nodiscard]] QList<qint64> pinnedTvChannelIds() const;
    void setPinnedTvChannelIds(const QList<qint64> &ids);
    // The TV channel watched last and its category, for the channels screen to open on; none until
    // a channel has been watched (or when the stored value is no number).
    [[nodiscard]] std::optional<qint64> lastTvCategoryId() const;
    [[nodiscard]] std::optional<qint64> lastTvChannelId() const;
    // Both at once, announced once; nothing is written when they are the stored ones already.
    void setLastTvChannel(qint64 categoryId, qint64 channelId);
    void setPlaylistIdsInOrder(const QString &value);
    // The players' sound: the level of the page's video in percent (0..100; 100 when not set or
    // out of range) and whether it is muted; the same for every title and channel, kept between
    // starts.
    [[nodiscard]] int playerVolume() const;
    void setPlayerVolume(int percent);
    [[nodiscard]] bool playerMuted() const;
    void setPlayerMuted(bool value);

    // Downloads: how many transfers run at once (1 to kMaxConcurrentDownloads; the others wait
    // their turn), and whether downloads that were running when the application ended go on at its
    // next start.
    static constexpr int kDefaultMaxConcurrentDownloads = 2;
    static constexpr int kMaxConcurrentDownloads = 8;
    [[nodiscard]] int maxConcurrentDownloads() const;
    void setMaxConcurrentDownloads(int count);
    [[nodiscard]] bool resumeDownloadsOnStart() const;
    void setResumeDownloadsOnStart(bool value);

    // True once for a stored user key that no credential key opens (the keyring lost its key, or
    // the key file was removed): the user is to be told to sign in again. The value itself is kept;
    // false after that, and for every other start with the same value.
    [[nodiscard]] bool takeSignInAgainNotice();

    [[nodiscard]] QString storeFile() const { return m_store.path(); }
    // Waits until every change so far is on disk (setters do not wait for the disk); false when
    // the last write failed. Destroying the preferences flushes too.
    bool flush() { return m_store.flush(); }

Q_SIGNALS:
    void changed();

private:
    Preferences(TypedStore store, CredentialBox box);

    [[nodiscard]] bool readBool(const QString &key) const;
    [[nodiscard]] qint64 readInt(const QString &key) const;
    [[nodiscard]] std::optional<qint64> findInt(const QString &key) const;
    void write(const QString &key, TypedStore::Value value);
    [[nodiscard]] QString readSecret(const QString &key) const;
    void writeSecret(const QString &key, const QString &value);
    void migratePlainSecret(const QString &key);

    TypedStore m_store;
    CredentialBox m_box;
    QString m_unreadableUserKey; // fingerprint of a stored user key no credential key opens
};

} // namespace zyn
