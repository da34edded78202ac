/*
 * Reads Qt's network reachability, loading a backend when none is active yet.
 */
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
    // Unknown, Local and Site count as online here, just as Online does.
    return QNetworkInformation::instance()->reachability() == QNetworkInformation::Reachability::Disconnected;
}

} // namespace zyn
