#include "platform/connectivity.h"

#include "core/logging.h"

#include <QNetworkInformation>

namespace zyn {

bool Connectivity::isOffline()
{
    if (!QNetworkInformation::instance()
        && !QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        qCInfo(lcPlatform).noquote() << "Connectivity: no reachability backend, assuming online";
        return false;
    }
    QNetworkInformation *info = QNetworkInformation::instance();
    if (!m_following) {
        m_following = true;
        // "Unknown", "local" and "site" all count as online: only a machine with no link at all
        // is offline for sure, and a wrong "offline" would hide a working catalogue.
        connect(info, &QNetworkInformation::reachabilityChanged, this, [this](QNetworkInformation::Reachability r) {
            const bool offline = r == QNetworkInformation::Reachability::Disconnected;
            if (offline == m_offline)
                return;
            m_offline = offline;
            qCInfo(lcPlatform).noquote() << (offline ? "Connectivity: offline" : "Connectivity: online");
            Q_EMIT offlineChanged(offline);
        });
    }
    m_offline = info->reachability() == QNetworkInformation::Reachability::Disconnected;
    return m_offline;
}

} // namespace zyn
