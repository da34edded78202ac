#pragma once

// What the benchmarks that show the application's screens share.

#include "platform/connectivity.h"

#include <QQuickItem>
#include <QString>

namespace zyn::bench {

// An item of the visual tree by object name (delegates and loaded items have no QObject parent).
inline QQuickItem *findNamed(QQuickItem *root, const QString &name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems())
        if (QQuickItem *found = findNamed(child, name))
            return found;
    return nullptr;
}

// Never offline: the figures are the screens', not the system's network service's.
class Online : public Connectivity
{
public:
    bool isOffline() override { return false; }
};

} // namespace zyn::bench
