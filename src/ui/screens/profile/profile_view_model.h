#pragma once

#include "data/dto/account_records.h"
#include "data/dto/player_info.h"
#include "ui/components/screen_view_model.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <optional>

namespace zyn {

class AppViewModel;
class DialogHost;
class MainRepository;
class Preferences;
class UrlLauncher;

// The account and settings screen's state and rules: signing in with an API token and out,
// registration, the user's requests to the service, the TV server choice and every setting, each
// written to the preferences at once. Signing in and out finish on the long-lived objects (the
// preferences, the application state) even when the screen is closed before the service answers:
// only the screen's own state is dropped with it.
class ProfileViewModel : public ScreenViewModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY accountChanged)
    Q_PROPERTY(QString userName READ userName NOTIFY accountChanged)
    Q_PROPERTY(QString maskedToken READ maskedToken NOTIFY accountChanged)
    Q_PROPERTY(QString email READ email NOTIFY accountChanged)
    Q_PROPERTY(QString telegram READ telegram NOTIFY accountChanged)
    Q_PROPERTY(bool emailNotifications READ emailNotifications NOTIFY accountChanged)
    Q_PROPERTY(bool telegramNotifications READ telegramNotifications NOTIFY accountChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QVariantList requests READ requestsValue NOTIFY requestsChanged)
    Q_PROPERTY(bool externalTvPlayer READ externalTvPlayer NOTIFY settingsChanged)
    Q_PROPERTY(bool hideNSFW READ hideNSFW NOTIFY settingsChanged)
    Q_PROPERTY(bool hideTelesync READ hideTelesync NOTIFY settingsChanged)
    Q_PROPERTY(bool hideFunDubbing READ hideFunDubbing NOTIFY settingsChanged)
    Q_PROPERTY(bool torrentsAllowed READ torrentsAllowed NOTIFY settingsChanged)
    // Downloads: how many run at once (1 to maxConcurrentDownloadsLimit) and whether those the
    // application's end interrupted go on at the next start.
    Q_PROPERTY(int maxConcurrentDownloads READ maxConcurrentDownloads NOTIFY settingsChanged)
    Q_PROPERTY(int maxConcurrentDownloadsLimit READ maxConcurrentDownloadsLimit CONSTANT)
    Q_PROPERTY(bool resumeDownloads READ resumeDownloads NOTIFY settingsChanged)
    Q_PROPERTY(QString serverName READ serverName NOTIFY settingsChanged)
    Q_PROPERTY(QVariantList servers READ serversValue NOTIFY accountChanged)
    // What the two number fields start with; the fields own their text after that.
    Q_PROPERTY(QString initialMinYear READ initialMinYear CONSTANT)
    Q_PROPERTY(QString initialMinRating READ initialMinRating CONSTANT)

public:
    explicit ProfileViewModel(QObject *parent = nullptr);
    ~ProfileViewModel() override;

    // For tests without QML: the collaborators by hand.
    void start(AppViewModel *appViewModel, Preferences *preferences, MainRepository *repository, DialogHost *dialogs,
        UrlLauncher *launcher);

    [[nodiscard]] bool signedIn() const;
    [[nodiscard]] QString userName() const;
    [[nodiscard]] QString maskedToken() const;
    [[nodiscard]] QString email() const;
    [[nodiscard]] QString telegram() const;
    [[nodiscard]] bool emailNotifications() const;
    [[nodiscard]] bool telegramNotifications() const;
    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] const QList<RequestDto> &requests() const { return m_requests; }
    [[nodiscard]] bool externalTvPlayer() const;
    [[nodiscard]] bool hideNSFW() const;
    [[nodiscard]] bool hideTelesync() const;
    [[nodiscard]] bool hideFunDubbing() const;
    [[nodiscard]] bool torrentsAllowed() const;
    [[nodiscard]] int maxConcurrentDownloads() const;
    [[nodiscard]] static int maxConcurrentDownloadsLimit();
    [[nodiscard]] bool resumeDownloads() const;
    [[nodiscard]] QString serverName() const;
    [[nodiscard]] QList<TvServer> servers() const;
    [[nodiscard]] QString initialMinYear() const { return m_initialMinYear; }
    [[nodiscard]] QString initialMinRating() const { return m_initialMinRating; }

    // The stored token shown with every character but the last four as "•".
    [[nodiscard]] static QString maskToken(const QString &token);
    // The year field's text as stored: a whole number, or -1 when it is none (an empty field).
    [[nodiscard]] static int parseYear(const QString &text);
    // The rating field's text as stored: a comma reads as a point; not-a-number when it is none.
    [[nodiscard]] static double parseRating(const QString &text);
    // Whether a request card opens its title: a movie id that is neither empty nor "false".
    [[nodiscard]] static bool opensTitle(const QString &movieId);
    // Whether the registration link may be handed to the system: an http or https address with a host.
    [[nodiscard]] static bool isOpenableLink(const QString &link);

    Q_INVOKABLE void setExternalTvPlayer(bool value);
    Q_INVOKABLE void setHideNSFW(bool value);
    Q_INVOKABLE void setHideTelesync(bool value);
    Q_INVOKABLE void setHideFunDubbing(bool value);
    // "torrentMainSwitchEnabled": the details screen's torrent tab follows it at once.
    Q_INVOKABLE void setTorrentsAllowed(bool value);
    // Kept within 1 to maxConcurrentDownloadsLimit; waiting downloads start at once when it grows.
    Q_INVOKABLE void setMaxConcurrentDownloads(int count);
    Q_INVOKABLE void setResumeDownloads(bool value);
    Q_INVOKABLE void setMinYearText(const QString &text);
    Q_INVOKABLE void setMinRatingText(const QString &text);
    // The server dialog's choice: a server's id from `servers`, or nothing for "Отмена".
    Q_INVOKABLE void chooseServer(const QVariant &serverId);

    // The token dialog's answer: its text, or nothing for "Отмена".
    Q_INVOKABLE void requestLogin(const QVariant &token);
    Q_INVOKABLE void requestRegister();
    Q_INVOKABLE void requestLogout();
    // The new-request dialog's answer: its text, or nothing for "Отмена".
    Q_INVOKABLE void requestAddRequest(const QVariant &text);
    Q_INVOKABLE void requestLoadRequests();
    // Hands the registration address to the system when it is an http or https address.
    Q_INVOKABLE bool openRegistrationLink(const QString &link);
    // What the registration dialog loads for the service's picture address: the address when it is
    // https with a host, else nothing (logged); a picture over plain http could be swapped on the way.
    Q_INVOKABLE QUrl registrationPicture(const QString &qrpic) const;

    QCoro::Task<> login(QVariant token);
    QCoro::Task<> registerAccount();
    QCoro::Task<> logout();
    QCoro::Task<> addRequest(QVariant text);
    QCoro::Task<> loadRequests();

Q_SIGNALS:
    void accountChanged();
    void busyChanged();
    void requestsChanged();
    void settingsChanged();
    // The registration dialog's content: the picture (may be empty) and the address.
    void registrationReady(const QString &qrpic, const QString &qrlink);

protected:
    bool attach(ZynApp &app) override;

private:
    void setBusy(bool busy);
    void setRequests(QList<RequestDto> requests);
    [[nodiscard]] QVariantList requestsValue() const;
    [[nodiscard]] QVariantList serversValue() const;
    [[nodiscard]] std::optional<UserDto> user() const;
    QCoro::Task<> showMessage(QString text);

    QPointer<AppViewModel> m_appViewModel;
    QPointer<Preferences> m_preferences;
    QPointer<MainRepository> m_repository;
    QPointer<DialogHost> m_dialogs;
    UrlLauncher *m_launcher = nullptr;
    bool m_busy = false;
    QList<RequestDto> m_requests;
    std::optional<TvServer> m_chosenServer;
    QString m_initialMinYear;
    QString m_initialMinRating;
};

} // namespace zyn
