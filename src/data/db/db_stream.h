#pragma once

#include "core/logging.h"

#include <QFutureWatcher>
#include <QList>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>

namespace zyn {

// A list that screens follow: the query runs as soon as the stream exists (on the next turn of the
// event loop, so the listener can connect first) and again at every tick; each result is delivered
// whole, on the stream's own thread. Given a change probe (a number that moves whenever the list's
// tables change), a tick that finds the number where the last good query left it runs no query and
// delivers nothing: the list is as delivered. A failing query delivers its error instead
// (error(), errorText()); the stream keeps polling, and the last good list stays in value(). Given a pool, the query
// runs there (the database's reader thread), so a long list never stalls the UI. Destroying the stream stops it;
// nothing is delivered afterwards, also not the result of a query still running.
class DbStreamBase : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kInterval {2000};

    explicit DbStreamBase(QObject *parent = nullptr);

    using ChangeProbe = std::function<quint64()>;

    [[nodiscard]] bool hasValue() const { return m_hasValue; }
    [[nodiscard]] int deliveries() const { return m_deliveries; }
    // Why the latest query failed; empty once one succeeds again.
    [[nodiscard]] const QString &errorText() const { return m_errorText; }
    // A tick now, outside the timer's rhythm (the benchmark times single ticks with it).
    void pollNow() { poll(); }
    void setChangeProbe(ChangeProbe probe) { m_probe = std::move(probe); }

Q_SIGNALS:
    void updated();
    // A query failed; `message` is the database's own text.
    void error(const QString &message);

protected:
    virtual void poll() = 0;
    void delivered();
    void failed(const QString &message);

    // The probe's number now, and whether the list is known to be as it was at `generation`
    // (nothing to query).
    [[nodiscard]] std::optional<quint64> probe() const { return m_probe ? std::optional(m_probe()) : std::nullopt; }
    [[nodiscard]] bool unchangedSince(const std::optional<quint64> &generation) const
    {
        return generation && m_hasValue && m_errorText.isEmpty() && m_readAt == generation;
    }

    bool m_hasValue = false;
    std::optional<quint64> m_readAt; // the probe's number the delivered list was read at

private:
    ChangeProbe m_probe;
    QTimer m_timer;
    int m_deliveries = 0;
    QString m_errorText;
};

template<class T> class DbStream final : public DbStreamBase
{
public:
    using Query = std::function<QList<T>()>;

    explicit DbStream(Query query, QThreadPool *pool = nullptr, QObject *parent = nullptr)
        : DbStreamBase(parent)
        , m_query(std::move(query))
        , m_pool(pool)
    { }

    // The latest delivered list (empty before the first delivery).
    [[nodiscard]] const QList<T> &value() const { return m_value; }

private:
    void poll() override
    {
        // One query per stream at a time: a list slower than a tick would otherwise pile up
        // queries behind the single reader thread. The tick that finds one running is skipped.
        if (m_running)
            return;
        // Read before the query: a change made while it runs moves the number again.
        const std::optional<quint64> generation = probe();
        if (unchangedSince(generation))
            return;
        if (!m_pool) {
            take([this] { return m_query(); }, generation);
            return;
        }
        m_running = true;
        // The watcher belongs to the stream: destroying the stream drops a result still on its way.
        // The query's error is caught on the reader thread: a future keeps only Qt's own exceptions
        // and would hand over a bare std::exception without its text.
        auto *watcher = new QFutureWatcher<Outcome>(this);
        connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
            watcher->deleteLater();
            m_running = false;
            const Outcome outcome = watcher->future().result();
            if (outcome.error)
                failed(*outcome.error);
            else
                take([&outcome] { return outcome.value; }, generation);
        });
        watcher->setFuture(QtConcurrent::run(m_pool, [query = m_query]() -> Outcome {
            try {
                return {query(), std::nullopt};
            } catch (const std::exception &e) {
                return {{}, QString::fromUtf8(e.what())};
            } catch (...) {
                return {{}, QString()};
            }
        }));
    }

    struct Outcome
    {
        QList<T> value;
        std::optional<QString> error; // empty text: not a std::exception
    };

    template<class Get> void take(Get &&get, const std::optional<quint64> &generation)
    {
        // A failing query delivers its error for this tick; the next tick tries again.
        try {
            m_value = get();
        } catch (const std::exception &e) {
            failed(QString::fromUtf8(e.what()));
            return;
        } catch (...) {
            failed(QString());
            return;
        }
        m_hasValue = true;
        m_readAt = generation;
        delivered();
    }

    Query m_query;
    QThreadPool *m_pool;
    bool m_running = false;
    QList<T> m_value;
};

} // namespace zyn
