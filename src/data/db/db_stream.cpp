#include "data/db/db_stream.h"

namespace zyn {

DbStreamBase::DbStreamBase(QObject *parent)
    : QObject(parent)
{
    m_timer.setInterval(kInterval);
    connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
    m_timer.start();
    QTimer::singleShot(0, this, [this] { poll(); });
}

void DbStreamBase::delivered()
{
    ++m_deliveries;
    Q_EMIT updated();
}

} // namespace zyn
