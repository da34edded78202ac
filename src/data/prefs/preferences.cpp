/*
 * Keeps the user's settings in a typed store and gives each a getter that copes with an absent or
 * wrongly typed value. open() is the way in: it loads the store, obtains the credential box for
 * the values sealed in it, and then seals secrets still in plain text. Secrets go through
 * readSecret() and writeSecret(), which add the box and the log's list of secrets; the other
 * settings use readBool(), findInt() and write(). Setters announce a stored change through the
 * `changed` signal, and those called often first compare with what is stored.
 */
#include "data/prefs/preferences.h"

#include "core/logging.h"
#include "data/dto/json_read.h"

#include <QCryptographicHash>
#include <QDir>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>

namespace zyn {

namespace {
// These strings are the names inside the stored file. Renaming one makes its saved value look
// absent, and the getter falls back to its default.
const QString kUserKey = QStringLiteral("userKey2");
const QString kTvToken = QStringLiteral("tvToken");
const QString kPreferredTvServerId = QStringLiteral("preferredTvServerId");
const QString kHideFunDubbing = QStringLiteral("hideFunDubbing");
const QString kHideTelesync = QStringLiteral("hideTelesync");
const QString kMinRating = QStringLiteral("minRating");
const QString kMinYear = QStringLiteral("minYear");
const QString kHideNSFW = QStringLiteral("hideNSFW");
const QString kTorrentMainSwitch = QStringLiteral("torrentMainSwitchEnabled");
const QString kExternalTvPlayer = QStringLiteral("externalTvPlayer");
const QString kPinnedTvChannelIds = QStringLiteral("pinnedTvChannelIds");
const QString kLastTvCategoryId = QStringLiteral("lastTvCategoryId");
const QString kLastTvChannelId = QStringLiteral("lastTvChannelId");
const QString kPlaylistIdsInOrder = QStringLiteral("playlistIdsInOrder");
const QString kPlayerVolume = QStringLiteral("playerVolume");
const QString kPlayerMuted = QStringLiteral("playerMuted");
const QString kMaxConcurrentKey = QStringLiteral("maxConcurrentDownloads");
const QString kResumeOnStartKey = QStringLiteral("resumeDownloadsOnStart");
const QString kCleanupDone = QStringLiteral("update_skip_session_only_v1");
const QString kOldUpdateKey = QStringLiteral("last_checked_update_version");
// The fingerprint of a stored user key that no credential key opens, once the user has been told.
const QString kUnreadableToldKey = QStringLiteral("unreadableUserKeyTold");

// The first 16 hex digits (64 bits) of the SHA-256 of the sealed text. Sealing uses a random
// nonce, so even the same user key sealed again has another fingerprint.
QString fingerprint(const QString &sealed)
{
    return QString::fromLatin1(QCryptographicHash::hash(sealed.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
}
} // namespace

// The settings go to the platform's config folder, or to `rootDir` when the platform names none;
// the key file is in `rootDir` in both cases. Only the exact text "0" in ZYN_KEYRING turns the
// keyring off; an unset variable leaves it on.
Preferences::Options Preferences::defaultOptions(const QString &rootDir)
{
    QString configDir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    if (configDir.isEmpty())
        configDir = rootDir;
    Options o;
    o.storeFile = QDir(configDir).filePath(QStringLiteral("preferences.json"));
    o.keyFile = QDir(rootDir).filePath(QStringLiteral("credentials.key"));
    // ZYN_KEYRING=0 keeps the key in the file only (headless runs, tests).
    o.useKeyring = qEnvironmentVariable("ZYN_KEYRING") != u"0";
    return o;
}

Preferences::Preferences(TypedStore store, CredentialBox box)
    : m_store(std::move(store))
    , m_box(std::move(box))
{ }

// The steps build on each other: the box needs the sealed values from the loaded store, and the
// migration needs the box. On failure the result is a null pointer and `error`, which must be
// valid until the task ends, holds the reason.
QCoro::Task<std::unique_ptr<Preferences>> Preferences::open(Options options, QString *error)
{
    TypedStore store(options.storeFile);
    QString why;
    if (!store.load(&why)) {
        *error = QStringLiteral("The preference store cannot be opened: %1").arg(why);
        co_return std::unique_ptr<Preferences> {};
    }
    // Only sealed values are passed on, as they decide whether the key file's key is enough. A
    // plain value needs no key to be read, so it is left out.
    QStringList sealed;
    for (const QString &key : {kUserKey, kTvToken}) {
        const auto *v = store.find(key);
        if (v && std::holds_alternative<QString>(*v) && CredentialBox::isProtected(std::get<QString>(*v)))
            sealed.append(std::get<QString>(*v));
    }
    auto box = co_await CredentialBox::open(
        options.keyFile, options.useKeyring, options.keyringTimeout, std::move(sealed), &why);
    if (!box) {
        *error = QStringLiteral("The credential key cannot be had: %1").arg(why);
        co_return std::unique_ptr<Preferences> {};
    }
    std::unique_ptr<Preferences> prefs(new Preferences(std::move(store), std::move(*box)));

    // Skipping an offered update now lasts only for the session: drop the old persistent marker once.
    if (!prefs->readBool(kCleanupDone)) {
        // An absent marker reads as false, so this runs on the first start and is skipped once the
        // marker is stored.
        prefs->m_store.remove(kOldUpdateKey);
        prefs->m_store.set(kCleanupDone, true);
    }
    // Each call changes only a value that is still plain text, so running them at every start is
    // harmless to sealed ones.
    prefs->migratePlainSecret(kUserKey);
    prefs->migratePlainSecret(kTvToken);
    for (const QString &key : {kUserKey, kTvToken})
        logging::addSecret(prefs->readSecret(key));
    // After the migration a text here is sealed, so a failure to open it means that no key in the
    // box fits or that the value is damaged. Only the user key leads to a notice; the TV token
    // does not.
    if (const auto *v = prefs->m_store.find(kUserKey); v && std::holds_alternative<QString>(*v)) {
        const QString stored = std::get<QString>(*v);
        if (CredentialBox::isProtected(stored) && !prefs->m_box.unprotect(stored)) {
            qCWarning(lcPrefs).noquote()
                << "Preferences: the stored user key opens with no credential key; it is kept as it is";
            // Remembered for takeSignInAgainNotice(), which compares it with the fingerprint
            // already told.
            prefs->m_unreadableUserKey = fingerprint(stored);
        }
    }
    co_return prefs;
}

// True once for a given unreadable value, even across restarts: the fingerprint is stored before
// returning, so the next call finds it and answers false. A different unreadable value has another
// fingerprint and is told again.
bool Preferences::takeSignInAgainNotice()
{
    if (m_unreadableUserKey.isEmpty())
        return false;
    const auto *told = m_store.find(kUnreadableToldKey);
    if (told && std::holds_alternative<QString>(*told) && std::get<QString>(*told) == m_unreadableUserKey)
        return false;
    m_store.set(kUnreadableToldKey, m_unreadableUserKey);
    return true;
}

// Seals a secret stored as plain text. It sets the store directly instead of using writeSecret(),
// so no `changed` is sent: the value itself stays the same, only its stored form differs.
void Preferences::migratePlainSecret(const QString &key)
{
    const auto *v = m_store.find(key);
    if (!v || !std::holds_alternative<QString>(*v))
        return;
    const QString stored = std::get<QString>(*v);
    if (CredentialBox::isProtected(stored))
        return;
    m_store.set(key, m_box.protect(stored));
    qCInfo(lcPrefs).noquote() << "Preferences: protected the stored " + key;
}

// A null text stands for three cases: nothing stored, a value that is not text, and a sealed value
// that no key opens. Callers cannot tell them apart; open() checks for the last one separately.
QString Preferences::readSecret(const QString &key) const
{
    const auto *v = m_store.find(key);
    if (!v || !std::holds_alternative<QString>(*v))
        return {};
    const QString stored = std::get<QString>(*v);
    if (!CredentialBox::isProtected(stored))
        return stored;
    if (auto plain = m_box.unprotect(stored))
        return *plain;
    // Sealed under a key we no longer have: treat as absent but keep the stored value.
    return {};
}

void Preferences::writeSecret(const QString &key, const QString &value)
{
    // This has to come before the store is changed, because the old secret is read back from it.
    logging::removeSecret(readSecret(key));
    // Null removes the entry, while an empty but non-null text is sealed and stored like any other
    // value.
    if (value.isNull()) {
        m_store.remove(key);
    } else {
        logging::addSecret(value);
        m_store.set(key, m_box.protect(value));
    }
    Q_EMIT changed();
}

// False also stands for an absent value and for one of another type, so a setting that is on by
// default cannot use this; see resumeDownloadsOnStart().
bool Preferences::readBool(const QString &key) const
{
    const auto *v = m_store.find(key);
    return v && std::holds_alternative<bool>(*v) && std::get<bool>(*v);
}

// -1 stands for none, which suits ids and years. Where the difference between a stored -1 and no
// value matters, use findInt().
qint64 Preferences::readInt(const QString &key) const
{
    return findInt(key).value_or(-1);
}

std::optional<qint64> Preferences::findInt(const QString &key) const
{
    const auto *v = m_store.find(key);
    return v && std::holds_alternative<qint64>(*v) ? std::optional<qint64>(std::get<qint64>(*v)) : std::nullopt;
}

// Stores and signals even when the value is unchanged; a setter that wants to avoid this has to
// compare first.
void Preferences::write(const QString &key, TypedStore::Value value)
{
    m_store.set(key, std::move(value));
    Q_EMIT changed();
}

QString Preferences::userKey() const
{
    return readSecret(kUserKey);
}
void Preferences::setUserKey(const QString &value)
{
    writeSecret(kUserKey, value);
}
QString Preferences::tvToken() const
{
    return readSecret(kTvToken);
}
void Preferences::setTvToken(const QString &value)
{
    writeSecret(kTvToken, value);
}

// -1 when no server has been chosen.
int Preferences::preferredTvServerId() const
{
    return int(readInt(kPreferredTvServerId));
}
void Preferences::setPreferredTvServerId(int id)
{
    write(kPreferredTvServerId, qint64(id));
}
bool Preferences::hideFunDubbing() const
{
    return readBool(kHideFunDubbing);
}
void Preferences::setHideFunDubbing(bool value)
{
    write(kHideFunDubbing, value);
}
bool Preferences::hideTelesync() const
{
    return readBool(kHideTelesync);
}
void Preferences::setHideTelesync(bool value)
{
    write(kHideTelesync, value);
}

// A whole rating such as 7 may be held as an integer, so both number types are accepted. NaN means
// no rating is set; since it compares unequal to everything, itself included, test for it with
// std::isfinite() or std::isnan().
double Preferences::minRating() const
{
    const auto *v = m_store.find(kMinRating);
    if (v && std::holds_alternative<double>(*v))
        return std::get<double>(*v);
    if (v && std::holds_alternative<qint64>(*v))
        return double(std::get<qint64>(*v));
    return std::nan("");
}

void Preferences::setMinRating(double value)
{
    write(kMinRating, value);
}

// Empty when there is no lower limit to speak of: NaN, an infinity, zero or a negative number. A
// rating such as 6.5 is turned into text.
QString Preferences::getMinRatingString() const
{
    const double v = minRating();
    if (!std::isfinite(v) || v <= 0)
        return {};
    return json::doubleText(v);
}

// -1 when no year is set.
int Preferences::minYear() const
{
    return int(readInt(kMinYear));
}
void Preferences::setMinYear(int value)
{
    write(kMinYear, qint64(value));
}
bool Preferences::hideNSFW() const
{
    return readBool(kHideNSFW);
}
void Preferences::setHideNSFW(bool value)
{
    write(kHideNSFW, value);
}
bool Preferences::torrentMainSwitchEnabled() const
{
    return readBool(kTorrentMainSwitch);
}
void Preferences::setTorrentMainSwitchEnabled(bool value)
{
    write(kTorrentMainSwitch, value);
}
bool Preferences::externalTvPlayerForAll() const
{
    return readBool(kExternalTvPlayer);
}
void Preferences::setExternalTvPlayerForAll(bool value)
{
    write(kExternalTvPlayer, value);
}

// The ids are stored as texts. Entries that are not numbers are dropped and repeats keep their
// first place, so "12", " 7 ", "x", "12" reads as 12, 7.
QList<qint64> Preferences::pinnedTvChannelIds() const
{
    QList<qint64> out;
    const auto *v = m_store.find(kPinnedTvChannelIds);
    if (!v || !std::holds_alternative<QStringList>(*v))
        return out;
    QSet<qint64> seen;
    for (const QString &text : std::get<QStringList>(*v)) {
        bool ok = false;
        const qint64 id = text.trimmed().toLongLong(&ok);
        if (ok && !seen.contains(id)) {
            seen.insert(id);
            out << id;
        }
    }
    return out;
}

// The order given is the order stored, and a repeated id counts only where it first appears: 5, 7,
// 5 is stored as "5", "7".
void Preferences::setPinnedTvChannelIds(const QList<qint64> &ids)
{
    QStringList texts;
    QSet<qint64> seen;
    for (qint64 id : ids) {
        if (seen.contains(id))
            continue;
        seen.insert(id);
        texts << QString::number(id);
    }
    write(kPinnedTvChannelIds, texts);
}

std::optional<qint64> Preferences::lastTvCategoryId() const
{
    return findInt(kLastTvCategoryId);
}

std::optional<qint64> Preferences::lastTvChannelId() const
{
    return findInt(kLastTvChannelId);
}

void Preferences::setLastTvChannel(qint64 categoryId, qint64 channelId)
{
    // Every channel switch in the player comes here: the same pair again costs no disk write.
    if (lastTvCategoryId() == categoryId && lastTvChannelId() == channelId)
        return;
    // Both values are set before the single signal, so a listener never sees the new category
    // paired with the old channel, as it would after two calls of write().
    m_store.set(kLastTvCategoryId, categoryId);
    m_store.set(kLastTvChannelId, channelId);
    Q_EMIT changed();
}

void Preferences::setPlaylistIdsInOrder(const QString &value)
{
    write(kPlaylistIdsInOrder, value);
}

// An absent or out-of-range level reads as full volume, not as the nearest bound: a stored -5
// gives 100.
int Preferences::playerVolume() const
{
    const std::optional<qint64> stored = findInt(kPlayerVolume);
    return stored && *stored >= 0 && *stored <= 100 ? int(*stored) : 100;
}

void Preferences::setPlayerVolume(int percent)
{
    // Clamped before the comparison, so going up from 100 to 105 is recognised as no change. With
    // nothing stored the comparison fails, and even the default 100 is written.
    const qint64 value = std::clamp(percent, 0, 100);
    // Each step of the volume keys comes here: the same level again costs no disk write.
    if (findInt(kPlayerVolume) == value)
        return;
    write(kPlayerVolume, value);
}

bool Preferences::playerMuted() const
{
    return readBool(kPlayerMuted);
}

void Preferences::setPlayerMuted(bool value)
{
    // An absent value also reads as false, so without the find() a first explicit "not muted"
    // would never be stored.
    if (m_store.find(kPlayerMuted) && readBool(kPlayerMuted) == value)
        return;
    write(kPlayerMuted, value);
}

// A stored count outside 1 to kMaxConcurrentDownloads gives the default, whereas the setter moves
// such a count to the nearest bound.
int Preferences::maxConcurrentDownloads() const
{
    const std::optional<qint64> stored = findInt(kMaxConcurrentKey);
    return stored && *stored >= 1 && *stored <= kMaxConcurrentDownloads ? int(*stored) : kDefaultMaxConcurrentDownloads;
}

void Preferences::setMaxConcurrentDownloads(int count)
{
    // 0 or a negative count becomes 1, so the stored limit always lets one download run.
    const qint64 value = std::clamp(count, 1, kMaxConcurrentDownloads);
    if (findInt(kMaxConcurrentKey) == value)
        return;
    write(kMaxConcurrentKey, value);
}

bool Preferences::resumeDownloadsOnStart() const
{
    // On unless the user turned it off.
    const auto *v = m_store.find(kResumeOnStartKey);
    // Only a stored false turns it off; an absent value or one of another type counts as on.
    return !(v && std::holds_alternative<bool>(*v) && !std::get<bool>(*v));
}

void Preferences::setResumeDownloadsOnStart(bool value)
{
    // The getter says true when nothing is stored, so find() is needed for a first explicit true
    // to be written.
    if (m_store.find(kResumeOnStartKey) && resumeDownloadsOnStart() == value)
        return;
    write(kResumeOnStartKey, value);
}

} // namespace zyn
