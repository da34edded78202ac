/*
 * Fetches one list page by page with coroutines and decides, when an answer comes back, whether it
 * still belongs to the list on show. A reload and a load of the following page both send through
 * one step that counts open requests, and both hand the answer to one step that fills the list.
 * The generation, copied before a wait and compared after it, marks stale answers. The count per
 * list holds a reload back until earlier requests for the same list have ended.
 */
#include "ui/components/title_pager.h"

#include "core/logging.h"

#include <QPointer>

#include <exception>

namespace zyn {

TitlePager::TitlePager(QObject *parent)
    : QObject(parent)
    , m_titles(this)
{ }

TitlePager::~TitlePager()
{
    // A reload that resumes while this destructor runs still finds its QPointer set, so the raised
    // generation is what ends it. That is why it comes before the wake.
    ++m_generation;
    m_waiters.wakeAll();
}

void TitlePager::setLoading(bool loading)
{
    if (loading == m_loading)
        return;
    m_loading = loading;
    Q_EMIT loadingChanged();
}

QCoro::Task<std::optional<MoviesPage>> TitlePager::ask(int list, Fetch fetch)
{
    QPointer<TitlePager> self(this);
    ++m_onItsWay[list];
    std::optional<MoviesPage> page;
    try {
        page = co_await fetch();
    } catch (const std::exception &e) {
        // The repository turns service failures into none; anything else ends up here.
        qCWarning(lcUi).noquote() << "TitlePager: page request failed: " + QString::fromUtf8(e.what());
    }
    if (!self)
        co_return std::nullopt;
    // Two requests for list 3 count 2; the first answer leaves 1 and the second removes the key. A
    // zero left behind would still read as on its way, since the tests look for the key.
    if (--m_onItsWay[list] <= 0)
        m_onItsWay.remove(list);
    Q_EMIT requestEnded();
    // Waiting reloads go on from the event loop, after this answer has reached its own asker.
    QMetaObject::invokeMethod(
        this, [this] { m_waiters.wakeAll(); }, Qt::QueuedConnection);
    co_return page;
}

QCoro::Task<TitlePager::Outcome> TitlePager::reload(int list, Fetch first)
{
    const quint64 generation = ++m_generation;
    m_list = list;
    m_nextPage.reset();
    m_titles.reset();
    setLoading(true);
    QPointer<TitlePager> self(this);
    // A wake reaches waiters of every list, so each reload looks again at its own list before
    // sending.
    while (m_onItsWay.contains(list)) {
        co_await m_waiters.next();
        if (!self || generation != m_generation)
            co_return Outcome::NotSent;
    }
    const std::optional<MoviesPage> page = co_await ask(list, std::move(first));
    if (!self || generation != m_generation)
        co_return Outcome::Dropped;
    co_return land(page);
}

QCoro::Task<TitlePager::Outcome> TitlePager::loadMore(FetchNext next)
{
    if (m_loading)
        co_return Outcome::NotSent;
    setLoading(true);
    if (!m_nextPage || m_nextPage->isEmpty())
        co_return Outcome::NotSent;
    // Copied, not raised: a later reload makes this page stale, but this page never makes a reload
    // stale.
    const quint64 generation = m_generation;
    const QString address = *m_nextPage;
    QPointer<TitlePager> self(this);
    // Named, not a temporary of the co_await expression: g++ 12 destroys those twice.
    Fetch fetch = [next = std::move(next), address] { return next(address); };
    const std::optional<MoviesPage> page = co_await ask(m_list, std::move(fetch));
    if (!self || generation != m_generation)
        co_return Outcome::Dropped;
    co_return land(page);
}

TitlePager::Outcome TitlePager::land(const std::optional<MoviesPage> &page)
{
    // The titles are in before the list stops counting as loading.
    if (page) {
        m_nextPage = page->nextPage.isNull() ? std::nullopt : std::optional<QString>(page->nextPage);
        m_titles.append(page->items);
    }
    setLoading(false);
    return page ? Outcome::Shown : Outcome::Failed;
}

void TitlePager::stop()
{
    ++m_generation;
}

} // namespace zyn
