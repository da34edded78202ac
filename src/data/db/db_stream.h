#pragma once

#include "core/logging.h"

#include <QList>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <exception>
#include <functional>

namespace zyn {

// A list that screens follow: the query runs as soon as the stream exists (on the next turn of the
// event loop, so the listener can connect first) and again at every tick; each result is delivered
// whole, changed or not. Destroying the stream stops it; nothing is delivered afterwards.
class DbStreamBase : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kInterval{2000};

    explicit DbStreamBase(QObject *parent = nullptr);

    [[nodiscard]] bool hasValue() const { return m_hasValue; }
    [[nodiscard]] int deliveries() const { return m_deliveries; }

Q_SIGNALS:
    void updated();

protected:
    virtual void poll() = 0;
    void delivered();

    bool m_hasValue = false;

private:
    QTimer m_timer;
    int m_deliveries = 0;
};

template<class T>
class DbStream final : public DbStreamBase
{
public:
    using Query = std::function<QList<T>()>;

    explicit DbStream(Query query, QObject *parent = nullptr)
        : DbStreamBase(parent)
        , m_query(std::move(query))
    {
    }

    // The latest delivered list (empty before the first delivery).
    [[nodiscard]] const QList<T> &value() const { return m_value; }

private:
    void poll() override
    {
        // A failing query delivers nothing for this tick; the next tick tries again.
        try {
            m_value = m_query();
        } catch (const std::exception &e) {
            qCWarning(lcDb).noquote() << "AppDatabase: stream query failed: " + QString::fromUtf8(e.what());
            return;
        }
        m_hasValue = true;
        delivered();
    }

    Query m_query;
    QList<T> m_value;
};

} // namespace zyn
