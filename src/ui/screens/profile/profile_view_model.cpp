/*
 * Backs the profile screen: signing in with a token, registering, signing out, the user's requests
 * and the settings fields. Flags and limits are read from and written to Preferences directly,
 * while the chosen server, the request list and the first year and rating texts are kept here;
 * change signals of Preferences and AppViewModel are passed on to the screen. The plain request
 * methods start a coroutine and drop its task, and the coroutine holds weak pointers that it tests
 * again after waiting. login and logout share m_busy, so neither starts while the other runs.
 * Before attach has succeeded, getters give fallback values and setters do nothing.
 */
#include "ui/screens/profile/profile_view_model.h"

#include "app.h"
#include "core/logging.h"
#include "data/prefs/preferences.h"
#include "data/repository/main_repository.h"
#include "platform/url_launcher.h"
#include "state/app_view_model.h"
#include "ui/components/dialog_host.h"

#include <QUrl>

#include <cmath>
#include <limits>

namespace zyn {

namespace {

const QString kBadToken = QStringLiteral("Вы ввели некорректный токен");
const QString kGenericError = QStringLiteral("Произошла ошибка...");

// What a sign-in or sign-out changes outside the screen. Held weakly: the application may be
// torn down while the service has not answered yet.
struct AccountParts
{
    // Each pointer turns null when its object is destroyed, so the coroutines below test it again
    // after a co_await instead of relying on an earlier check.
    QPointer<MainRepository> repository;
    QPointer<Preferences> preferences;
    QPointer<AppViewModel> appViewModel;
};

// The steps of a sign-in after the service accepted the device. They do not depend on the screen:
// a device the service has registered always ends with the user signed in here.
QCoro::Task<> completeSignIn(AccountParts parts, QString token)
{
    if (!parts.preferences || !parts.repository)
        co_return;
    // Written before the first suspension, so the token is kept here even if the application goes
    // away during the requests that follow.
    parts.preferences->setUserKey(token);
    // Without an AppViewModel only the loading of the account is skipped; the notifications are
    // still exchanged.
    if (parts.appViewModel) {
        auto load = parts.appViewModel->loadUser(token);
        co_await load;
    }
    if (!parts.repository)
        co_return;
    auto remoteTask = parts.repository->networkManager().getListNotification(token);
    const QList<NotificationDto> remote = co_await remoteTask;
    if (!parts.repository)
        co_return;
    // The service's list goes in before the local one is read, so the upload below is built from
    // the local store as it stands after the insert. An empty answer inserts nothing.
    if (!remote.isEmpty())
        parts.repository->insertListNotification(remote);
    const QList<NotificationDto> local = parts.repository->getListNotificationLocal();
    if (!local.isEmpty()) {
        auto upload = parts.repository->networkManager().uploadListNotification(token, local);
        co_await upload;
    }
}

// Sign-out: the service is told the device goes (whatever it answers), then both tokens and the
// account are dropped here. Runs to its end whether or not the screen that asked is still there.
QCoro::Task<> completeSignOut(AccountParts parts, QString userKey)
{
    if (parts.repository) {
        auto removal = parts.repository->networkManager().removeDevice(userKey);
        static_cast<void>(co_await removal);
    }
    // Looked at only now, because the objects may have gone while the service was answering. Each
    // is tested separately, so a missing one does not keep the other from being cleared.
    if (parts.preferences) {
        parts.preferences->setUserKey(QString());
        parts.preferences->setTvToken(QString());
    }
    if (parts.appViewModel)
        parts.appViewModel->setUserDto();
    qCInfo(lcUi).noquote() << "Profile: signed out";
}

} // namespace

ProfileViewModel::ProfileViewModel(QObject *parent)
    : ScreenViewModel(parent)
{ }

ProfileViewModel::~ProfileViewModel() = default;

// Only the first three parts are required. The dialog host and the link launcher may be null, as
// they are tested where they are used.
bool ProfileViewModel::attach(ZynApp &app)
{
    if (!app.repository() || !app.preferences() || !app.appViewModel()) {
        qCWarning(lcUi).noquote() << "ProfileViewModel: the application has no repository";
        return false;
    }
    start(app.appViewModel(), app.preferences(), app.repository(), app.dialogs(), app.urlLauncher());
    return true;
}

// Uses appViewModel and preferences without a test, so attach checks them first. It is meant to
// run once: a second call would connect the signals again and each change would be announced
// twice.
void ProfileViewModel::start(AppViewModel *appViewModel, Preferences *preferences, MainRepository *repository,
    DialogHost *dialogs, UrlLauncher *launcher)
{
    m_appViewModel = appViewModel;
    m_preferences = preferences;
    m_repository = repository;
    m_dialogs = dialogs;
    m_launcher = launcher;
    // A negative year means that no limit is set and leaves the text as it was: 1990 gives "1990",
    // -1 gives nothing.
    if (const int year = m_preferences->minYear(); year >= 0)
        m_initialMinYear = QString::number(year);
    m_initialMinRating = m_preferences->getMinRatingString();
    // The account's signal also refreshes the settings, because the server list and the server
    // name are read from the AppViewModel's player info.
    connect(m_appViewModel, &AppViewModel::changed, this, [this] {
        Q_EMIT accountChanged();
        Q_EMIT settingsChanged();
    });
    connect(m_preferences, &Preferences::changed, this, &ProfileViewModel::settingsChanged);
    // Comes after the connections, so a change that this request leads to is not missed.
    m_appViewModel->requestPlayerInfo();
}

// --- Account ---

std::optional<UserDto> ProfileViewModel::user() const
{
    // None stands both for "signed out" and for "not attached yet"; callers cannot tell the two
    // apart.
    return m_appViewModel ? m_appViewModel->userDto() : std::nullopt;
}

bool ProfileViewModel::signedIn() const
{
    return user().has_value();
}

QString ProfileViewModel::userName() const
{
    const auto u = user();
    return u ? u->name : QString();
}

QString ProfileViewModel::maskedToken() const
{
    // A stored key is not enough: the token shows only once the account itself is there.
    return m_preferences && signedIn() ? maskToken(m_preferences->userKey()) : QString();
}

QString ProfileViewModel::email() const
{
    const auto u = user();
    return u && !u->mail.isEmpty() ? u->mail : QStringLiteral("-");
}

QString ProfileViewModel::telegram() const
{
    const auto u = user();
    return u && !u->telegramId.isEmpty() ? u->telegramId : QStringLiteral("-");
}

bool ProfileViewModel::emailNotifications() const
{
    const auto u = user();
    return u && u->notifEmail;
}

bool ProfileViewModel::telegramNotifications() const
{
    const auto u = user();
    return u && u->notifTg;
}

QString ProfileViewModel::maskToken(const QString &token)
{
    // All but the last four characters become bullets: a token of 10 gives 6 bullets and its last
    // 4 characters. The lower bound of 0 keeps a shorter token from giving a negative count (3 - 4
    // = -1).
    const qsizetype hidden = std::max<qsizetype>(0, token.size() - 4);
    return QString(hidden, QChar(0x2022)) + token.mid(hidden);
}

// --- Settings ---

bool ProfileViewModel::externalTvPlayer() const
{
    return m_preferences && m_preferences->externalTvPlayerForAll();
}
bool ProfileViewModel::hideNSFW() const
{
    return m_preferences && m_preferences->hideNSFW();
}
bool ProfileViewModel::hideTelesync() const
{
    return m_preferences && m_preferences->hideTelesync();
}
bool ProfileViewModel::hideFunDubbing() const
{
    return m_preferences && m_preferences->hideFunDubbing();
}
bool ProfileViewModel::torrentsAllowed() const
{
    return m_preferences && m_preferences->torrentMainSwitchEnabled();
}

void ProfileViewModel::setExternalTvPlayer(bool value)
{
    if (m_preferences)
        m_preferences->setExternalTvPlayerForAll(value);
}
void ProfileViewModel::setHideNSFW(bool value)
{
    if (m_preferences)
        m_preferences->setHideNSFW(value);
}
void ProfileViewModel::setHideTelesync(bool value)
{
    if (m_preferences)
        m_preferences->setHideTelesync(value);
}
void ProfileViewModel::setHideFunDubbing(bool value)
{
    if (m_preferences)
        m_preferences->setHideFunDubbing(value);
}
void ProfileViewModel::setTorrentsAllowed(bool value)
{
    if (m_preferences)
        m_preferences->setTorrentMainSwitchEnabled(value);
}

int ProfileViewModel::maxConcurrentDownloads() const
{
    return m_preferences ? m_preferences->maxConcurrentDownloads() : Preferences::kDefaultMaxConcurrentDownloads;
}

int ProfileViewModel::maxConcurrentDownloadsLimit()
{
    return Preferences::kMaxConcurrentDownloads;
}

bool ProfileViewModel::resumeDownloads() const
{
    // Unlike the flags above, this one answers true while there are no preferences.
    return !m_preferences || m_preferences->resumeDownloadsOnStart();
}

void ProfileViewModel::setMaxConcurrentDownloads(int count)
{
    if (m_preferences)
        m_preferences->setMaxConcurrentDownloads(count);
}

void ProfileViewModel::setResumeDownloads(bool value)
{
    if (m_preferences)
        m_preferences->setResumeDownloadsOnStart(value);
}

// Gives -1 for blank text and for anything that is not a whole number: " 1999 " gives 1999, "19a"
// gives -1. start() reads a negative year as no limit, so an emptied field removes it.
int ProfileViewModel::parseYear(const QString &text)
{
    bool ok = false;
    const int year = text.trimmed().toInt(&ok);
    return ok ? year : -1;
}

double ProfileViewModel::parseRating(const QString &text)
{
    QString normal = text.trimmed();
    normal.replace(u',', u'.');
    bool ok = false;
    const double rating = normal.toDouble(&ok);
    return ok && std::isfinite(rating) ? rating : std::numeric_limits<double>::quiet_NaN();
}

void ProfileViewModel::setMinYearText(const QString &text)
{
    if (m_preferences)
        m_preferences->setMinYear(parseYear(text));
}

void ProfileViewModel::setMinRatingText(const QString &text)
{
    if (m_preferences)
        m_preferences->setMinRating(parseRating(text));
}

QList<TvServer> ProfileViewModel::servers() const
{
    if (!m_appViewModel || !m_appViewModel->playerInfo())
        return {};
    return m_appViewModel->playerInfo()->servers;
}

// A server picked on this screen comes first, then the one the player info prefers for the stored
// settings, then a placeholder.
QString ProfileViewModel::serverName() const
{
    if (m_chosenServer)
        return m_chosenServer->name;
    if (m_appViewModel && m_preferences && m_appViewModel->playerInfo()) {
        if (const auto preferred = m_appViewModel->playerInfo()->getPreferredTvServer(*m_preferences))
            return preferred->name;
    }
    return QStringLiteral("???");
}

QVariantList ProfileViewModel::serversValue() const
{
    QVariantList out;
    for (const TvServer &s : servers())
        out.append(QVariantMap {{QStringLiteral("id"), s.id}, {QStringLiteral("name"), s.name}});
    return out;
}

// An id that is missing, not a number or not in the current list changes nothing, so only a listed
// server is ever stored.
void ProfileViewModel::chooseServer(const QVariant &serverId)
{
    if (!serverId.isValid() || serverId.isNull() || !m_preferences)
        return;
    bool ok = false;
    const qint64 id = serverId.toLongLong(&ok);
    if (!ok)
        return;
    for (const TvServer &s : servers()) {
        if (s.id == id) {
            // A copy is kept, so the name stays available even if the player info is replaced
            // later.
            m_chosenServer = s;
            m_preferences->setPreferredTvServerId(int(s.id));
            // Sent directly, because serverName() now reads m_chosenServer, which Preferences does
            // not know about.
            Q_EMIT settingsChanged();
            return;
        }
    }
}

// --- Requests ---

bool ProfileViewModel::opensTitle(const QString &movieId)
{
    // The id is text, and the word "false" in it means "no title", just as an empty id does.
    return !movieId.isEmpty() && movieId != u"false";
}

void ProfileViewModel::setRequests(QList<RequestDto> requests)
{
    m_requests = std::move(requests);
    Q_EMIT requestsChanged();
}

QVariantList ProfileViewModel::requestsValue() const
{
    QVariantList out;
    for (const RequestDto &r : m_requests) {
        // Flattens a request for QML: approved is a number and any value but 0 counts as true, and
        // a title of "false" becomes empty text.
        out.append(QVariantMap {
            {QStringLiteral("date"), r.date},
            {QStringLiteral("text"), r.text},
            {QStringLiteral("approved"), r.approved != 0},
            {QStringLiteral("movieId"), r.movieId},
            {QStringLiteral("movieTitle"), r.movieTitle == u"false" ? QString() : r.movieTitle},
            {QStringLiteral("opensTitle"), opensTitle(r.movieId)},
        });
    }
    return out;
}

void ProfileViewModel::requestLoadRequests()
{
    // A QCoro coroutine starts at once and runs on after its Task is dropped, so the result can be
    // ignored here.
    static_cast<void>(loadRequests());
}

QCoro::Task<> ProfileViewModel::loadRequests()
{
    if (!m_preferences || !m_repository)
        co_return;
    // This copy is compared with the stored key after the wait, to tell whether the answer still
    // belongs to the signed-in account.
    const QString key = m_preferences->userKey();
    if (key.isEmpty()) {
        // Without a key there is nobody to ask for, and a list left from an earlier account is
        // cleared.
        setRequests({});
        co_return;
    }
    QPointer<ProfileViewModel> self(this);
    auto task = m_repository->networkManager().getRequests(key);
    QList<RequestDto> list = co_await task;
    if (!self)
        co_return;
    // A sign-out while the list was on its way leaves no requests behind.
    if (m_preferences->userKey() != key)
        co_return;
    setRequests(std::move(list));
}

void ProfileViewModel::requestAddRequest(const QVariant &text)
{
    static_cast<void>(addRequest(text));
}

// The text is taken by value: the coroutine runs on after its caller has returned, when a
// reference could already dangle.
QCoro::Task<> ProfileViewModel::addRequest(QVariant text)
{
    if (!text.isValid() || text.isNull() || !m_preferences || !m_repository)
        co_return;
    const QString request = text.toString().trimmed();
    const QString key = m_preferences->userKey();
    if (request.isEmpty() || key.isEmpty())
        co_return;
    QPointer<ProfileViewModel> self(this);
    auto task = m_repository->networkManager().addRequest(request, key);
    const std::optional<QString> error = co_await task;
    if (!self)
        co_return;
    // No value means success. A value is a failure even when its text is empty, and then the
    // generic message below stands in.
    if (!error) {
        const QString sent = QStringLiteral("Запрос отправлен, обновите экран");
        auto shown = showMessage(sent);
        co_await shown;
        // Tested again, since the screen may have been closed while the message was up.
        if (self) {
            auto reload = loadRequests();
            co_await reload;
        }
        co_return;
    }
    const QString message = error->isEmpty() ? kGenericError : *error;
    auto shown = showMessage(message);
    co_await shown;
}

// --- Sign-in, registration, sign-out ---

void ProfileViewModel::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged();
}

QCoro::Task<> ProfileViewModel::showMessage(QString text)
{
    QPointer<DialogHost> dialogs = m_dialogs;
    // Without a dialog host the message is dropped and the caller simply goes on.
    if (!dialogs)
        co_return;
    auto shown = dialogs->showAppMessageDialog(text);
    co_await shown;
}

void ProfileViewModel::requestLogin(const QVariant &token)
{
    static_cast<void>(login(token));
}

QCoro::Task<> ProfileViewModel::login(QVariant token)
{
    // Nothing suspends between this test and setBusy(true) for a token that is not blank, so a
    // second click cannot start another sign-in.
    if (!token.isValid() || token.isNull() || !m_repository || m_busy)
        co_return;
    const QString typed = token.toString().trimmed();
    if (typed.isEmpty()) {
        auto shown = showMessage(kBadToken);
        co_await shown;
        co_return;
    }
    QPointer<ProfileViewModel> self(this);
    // Copied before the first wait, since members cannot be read once the view model is gone, and
    // completeSignIn may still have to run then.
    const AccountParts parts {m_repository, m_preferences, m_appViewModel};
    QPointer<DialogHost> dialogs = m_dialogs;
    setBusy(true);
    const int loading = dialogs ? dialogs->showAppLoadingDialog() : 0;
    auto task = m_repository->networkManager().addDevice(typed);
    const std::optional<QString> error = co_await task;
    // The loading box belongs to the application: it never outlives the request.
    if (dialogs)
        dialogs->closeDialog(loading);
    if (error) {
        if (!self)
            co_return;
        // Cleared before the message is shown, so the user can try again without waiting for the
        // dialog's task to end.
        setBusy(false);
        // An error without text is put down to the token here, not to a general failure as in
        // addRequest.
        const QString message = error->isEmpty() ? kBadToken : *error;
        auto shown = showMessage(message);
        co_await shown;
        co_return;
    }
    // Deliberately placed before the test of self: the service has accepted the device, so the
    // sign-in is finished even if the screen has closed.
    auto signIn = completeSignIn(parts, typed);
    co_await signIn;
    if (!self)
        co_return;
    setBusy(false);
    auto reload = loadRequests();
    co_await reload;
}

void ProfileViewModel::requestRegister()
{
    static_cast<void>(registerAccount());
}

// Only fetches the picture and link for registering and hands them on by signal; no token is
// stored, so the user still signs in through login.
QCoro::Task<> ProfileViewModel::registerAccount()
{
    if (!m_repository)
        co_return;
    QPointer<ProfileViewModel> self(this);
    QPointer<DialogHost> dialogs = m_dialogs;
    const int loading = dialogs ? dialogs->showAppLoadingDialog() : 0;
    auto task = m_repository->getRegistrationInfo();
    const std::optional<RegistrationInfo> info = co_await task;
    if (dialogs)
        dialogs->closeDialog(loading);
    if (!self)
        co_return;
    if (!info) {
        auto shown = showMessage(kGenericError);
        co_await shown;
        co_return;
    }
    Q_EMIT registrationReady(info->qrpic, info->qrlink);
}

bool ProfileViewModel::isOpenableLink(const QString &link)
{
    const QUrl url(link.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

QUrl ProfileViewModel::registrationPicture(const QString &qrpic) const
{
    const QUrl url(qrpic.trimmed(), QUrl::StrictMode);
    // Stricter than isOpenableLink: plain http is refused for the picture.
    if (url.isValid() && url.scheme().compare(u"https", Qt::CaseInsensitive) == 0 && !url.host().isEmpty())
        return url;
    // Blank text gives an empty address without a warning. For other text the query and user info
    // are left out of the log, as they may carry private values.
    if (!qrpic.trimmed().isEmpty())
        qCWarning(lcUi).noquote() << "ProfileViewModel: registration picture not loaded, not an https address: "
                + url.toDisplayString(QUrl::RemoveQuery | QUrl::RemoveUserInfo);
    return {};
}

bool ProfileViewModel::openRegistrationLink(const QString &link)
{
    if (!m_launcher || !isOpenableLink(link))
        return false;
    return m_launcher->openUrl(
        QUrl(link.trimmed(), QUrl::StrictMode), {QStringLiteral("http"), QStringLiteral("https")});
}

void ProfileViewModel::requestLogout()
{
    static_cast<void>(logout());
}

QCoro::Task<> ProfileViewModel::logout()
{
    if (!m_preferences || m_busy)
        co_return;
    // Taken before the sign-out, which empties the stored key but still needs the old one to name
    // the device to the service.
    const QString key = m_preferences->userKey();
    if (key.isEmpty())
        co_return;
    QPointer<ProfileViewModel> self(this);
    QPointer<DialogHost> dialogs = m_dialogs;
    const AccountParts parts {m_repository, m_preferences, m_appViewModel};
    setBusy(true);
    const int loading = dialogs ? dialogs->showAppLoadingDialog() : 0;
    auto signOut = completeSignOut(parts, key);
    co_await signOut;
    if (dialogs)
        dialogs->closeDialog(loading);
    if (!self)
        co_return;
    setBusy(false);
    // Empties the list at once. A loadRequests still waiting does not refill it, because the key
    // it started with no longer matches the stored one.
    setRequests({});
}

} // namespace zyn
