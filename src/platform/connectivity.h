#pragma once

#include <QObject>

namespace zyn {

// Whether the computer has any network connection at all, as the system's connectivity service
// sees it, and when that changes. Tests replace it with an answer of their own.
class Connectivity : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~Connectivity() override = default;
    // True only when the service reports no connection of any kind; false when it cannot tell.
    // The first call loads the service (it takes a while) and from then on follows it.
    [[nodiscard]] virtual bool isOffline();

Q_SIGNALS:
    // The answer of isOffline() changed: emitted only once it has been asked.
    void offlineChanged(bool offline);

private:
    bool m_following = false;
    bool m_offline = false;
};

} // namespace zyn
