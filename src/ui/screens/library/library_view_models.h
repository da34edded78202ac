#pragma once

#include "data/db/app_database.h"
#include "data/dto/library_records.h"
#include "data/dto/movie_dto.h"
#include "ui/components/screen_view_model.h"
#include "ui/components/title_list_model.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <optional>

namespace zyn {

class DialogHost;
class MainRepository;
class Preferences;

// The title a bookmark or a subscription opens: the record's id, title, genres, poster and rating;
// the details screen loads the rest.
[[nodiscard]] MovieDto partialTitle(
    const QString &id, const QString &title, const QString &genres, const QString &poster, const QString &rating);

// The common part of the screens that follow one of the database's polling lists: the
// collaborators, and confirmations that count only while the screen is still there.
class LibraryViewModel : public ScreenViewModel
{
    Q_OBJECT
    // The latest reading of the list failed, and none has come since: the screen says so in the
    // list's place, with "Повторить" (the stream reads again by itself meanwhile).
    Q_PROPERTY(bool listFailed READ listFailed NOTIFY listFailedChanged)

public:
    using ScreenViewModel::ScreenViewModel;

    [[nodiscard]] bool listFailed() const { return m_listFailed; }

Q_SIGNALS:
    void listFailedChanged();

protected:
    bool attach(ZynApp &app) override;
    // Starts following the list; called once the collaborators are known.
    virtual void follow() = 0;
    // Asks `title`/`text` with "Отмена" and `confirmLabel`; true only for the confirming button
    // while this view model still exists (a dismissal counts as no).
    QCoro::Task<bool> confirm(QString title, QString text, QString confirmLabel);
    // Runs a change of the database; a failure is logged, and the list goes on following the
    // database whatever happened.
    static void write(const char *what, const std::function<void()> &change);
    // Reports the readings of `stream` as the loads of the screen: a failed one (said as
    // `failureText` of the database's message) is asked for again, a delivered one ends it.
    void followReadings(DbStreamBase *stream, std::function<QString(const QString &)> failureText);

    MainRepository *m_repository = nullptr;
    Preferences *m_preferences = nullptr;
    QPointer<DialogHost> m_dialogs;

private:
    void setListFailed(bool failed);

    bool m_listFailed = false;
};

// The bookmarks in their three lists ("Смотрел", "Буду смотреть", "Неинтересно"), newest first.
class FavoritesViewModel : public LibraryViewModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(zyn::TitleListModel *watched READ watched CONSTANT)
    Q_PROPERTY(zyn::TitleListModel *toWatch READ toWatch CONSTANT)
    Q_PROPERTY(zyn::TitleListModel *notInterested READ notInterested CONSTANT)

public:
    explicit FavoritesViewModel(QObject *parent = nullptr);

    [[nodiscard]] TitleListModel *watched() { return &m_lists[0]; }
    [[nodiscard]] TitleListModel *toWatch() { return &m_lists[1]; }
    [[nodiscard]] TitleListModel *notInterested() { return &m_lists[2]; }
    // The list of `listId` (1 to 3), or none.
    [[nodiscard]] TitleListModel *list(qint64 listId);

    // Asks first; on yes deletes every bookmark of the three lists.
    Q_INVOKABLE void requestClear();
    QCoro::Task<> clear();

protected:
    void follow() override;

private:
    void take(const QList<FavoriteDto> &favorites);

    TitleListModel m_lists[3];
    DbStreamPtr<FavoriteDto> m_stream;
};

// The titles marked watched, latest first, or the stream's error. Follows the list from start()
// (the screen calls it after its first frame) until it goes.
class HistoryViewModel : public LibraryViewModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(zyn::TitleListModel *titles READ titles CONSTANT)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)

public:
    explicit HistoryViewModel(QObject *parent = nullptr);

    [[nodiscard]] TitleListModel *titles() { return &m_titles; }
    [[nodiscard]] const QString &errorText() const { return m_errorText; }

    // Follows the watched titles, in place of an earlier subscription of its own.
    Q_INVOKABLE void start();
    // Asks first; on yes resets every watched mark and empties the list at once.
    Q_INVOKABLE void requestClear();
    QCoro::Task<> clear();

Q_SIGNALS:
    void changed();

protected:
    void follow() override { }

private:
    TitleListModel m_titles;
    QString m_errorText;
    DbStreamPtr<MovieDto> m_stream;
};

// The release subscriptions, in the database's order.
class SubscriptionsViewModel : public LibraryViewModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(zyn::TitleListModel *titles READ titles CONSTANT)

public:
    explicit SubscriptionsViewModel(QObject *parent = nullptr);

    [[nodiscard]] TitleListModel *titles() { return &m_titles; }

protected:
    void follow() override;

private:
    TitleListModel m_titles;
    DbStreamPtr<NotificationDto> m_stream;
};

// The playlist entries whose titles are stored, in the database's order. Each entry, for the
// screen: {id, url, title, poster, rating, detail, watched, movie, part}.
class PlaylistViewModel : public LibraryViewModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList entries READ entriesValue NOTIFY changed)
    Q_PROPERTY(int count READ count NOTIFY changed)

public:
    explicit PlaylistViewModel(QObject *parent = nullptr);

    [[nodiscard]] const QList<PlaylistItemWithData> &entries() const { return m_entries; }
    [[nodiscard]] int count() const { return int(m_entries.size()); }
    // "С2 · Э5 · voice": the parts the entry has; empty when it has none.
    [[nodiscard]] static QString detailLine(const PlaylistItem &item);

    // Asks first; on yes removes the entry at `index` when it has an id.
    Q_INVOKABLE void requestRemove(int index);
    // Asks first; on yes deletes every entry and forgets their order.
    Q_INVOKABLE void requestClear();
    QCoro::Task<> remove(int index);
    QCoro::Task<> clear();

Q_SIGNALS:
    void changed();

protected:
    void follow() override;

private:
    [[nodiscard]] QVariantList entriesValue() const;

    QList<PlaylistItemWithData> m_entries;
    DbStreamPtr<PlaylistItemWithData> m_stream;
};

} // namespace zyn
