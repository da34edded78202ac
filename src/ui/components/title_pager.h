#pragma once

#include "core/waiters.h"
#include "data/dto/movie_dto.h"
#include "ui/components/title_list_model.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace zyn {

// The paging of one list screen, in one place: its titles, whether a page is on its way, where the
// next page is, and which answers are still wanted. Each page comes back to the call that asked
// for it; an answer for a list the screen has since replaced (another tab, another search) is
// dropped. A list screen owns one and hands it the requests to make.
class TitlePager : public QObject
{
    Q_OBJECT

public:
    // Asks for a first page, or for the page at a next-page address; none on failure.
    using Fetch = std::function<QCoro::Task<std::optional<MoviesPage>>()>;
    using FetchNext = std::function<QCoro::Task<std::optional<MoviesPage>>(QString address)>;

    enum class Outcome
    {
        Shown, // the page's titles are in the list
        Failed, // the page did not come; the list is as it was
        Dropped, // the page came for a list that has been replaced since
        NotSent, // nothing was asked: already loading, no further page, or replaced before it went
    };

    explicit TitlePager(QObject *parent = nullptr);
    // A reload still waiting ends as not sent.
    ~TitlePager() override;

    [[nodiscard]] TitleListModel *titles() { return &m_titles; }
    [[nodiscard]] const TitleListModel *titles() const { return &m_titles; }
    [[nodiscard]] bool isLoading() const { return m_loading; }
    [[nodiscard]] const std::optional<QString> &nextPage() const { return m_nextPage; }
    // Whether any request is still on its way, wanted or not.
    [[nodiscard]] bool hasRequestOnItsWay() const { return !m_onItsWay.isEmpty(); }

    // Starts list `list` (the screen's own key, e.g. its tab) over from the page `first` brings.
    // A page of the same list still on its way is waited for, and dropped, before asking: that
    // list's requests then reach the service in the order they were made. Another list's is not.
    QCoro::Task<Outcome> reload(int list, Fetch first);
    // The list's following page. While a page is on its way this asks nothing; after the last
    // page it asks nothing either and stays loading until the next reload, so a view stops asking.
    // A failed page leaves the next-page address as it was, to be asked again.
    QCoro::Task<Outcome> loadMore(FetchNext next);
    // Drops every answer still to come; the list stays as it is.
    void stop();

Q_SIGNALS:
    void loadingChanged();
    // A request has come back (wanted or not).
    void requestEnded();

private:
    // A page that came back to the current list: shown, or the failure reported.
    Outcome land(const std::optional<MoviesPage> &page);
    void setLoading(bool loading);
    QCoro::Task<std::optional<MoviesPage>> ask(int list, Fetch fetch);

    TitleListModel m_titles;
    bool m_loading = false;
    std::optional<QString> m_nextPage;
    int m_list = 0;
    // Raised by every reload and stop: an answer asked for under an older one is not wanted.
    quint64 m_generation = 0;
    // Requests on their way, per list.
    QHash<int, int> m_onItsWay;
    // Reloads waiting for a request of their list to end.
    Waiters m_waiters;
};

} // namespace zyn
