/*
 * Runs a stream's polling: the timer and one initial shot call the subclass's poll(), which
 * reports through delivered() or failed().
 */
#include "data/db/db_stream.h"

namespace zyn {

DbStreamBase::DbStreamBase(QObject *parent)
    : QObject(parent)
{
    m_timer.setInterval(kInterval);
    connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
    m_timer.start();
    // Deferred because poll() is still pure virtual while this constructor runs.
    QTimer::singleShot(0, this, [this] { poll(); });
}

void DbStreamBase::delivered()
{
    ++m_deliveries;
    // Cleared before the signal; unchangedSince() skips no query while an error stands.
    m_errorText.clear();
    Q_EMIT updated();
}

void DbStreamBase::failed(const QString &message)
{
    if (message.isEmpty())
        qCWarning(lcDb).noquote() << "AppDatabase: stream query failed";
    else
        qCWarning(lcDb).noquote() << "AppDatabase: stream query failed: " + message;
    // Never empty, so a listener can tell a failure from none.
    m_errorText = message.isEmpty() ? QStringLiteral("unknown error") : message;
    Q_EMIT error(m_errorText);
}

} // namespace zyn
