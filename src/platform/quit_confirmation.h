#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

namespace zyn {

// The question before the application quits while downloads run. Tests answer it themselves; the
// application asks in its own window (QuitGuard's DialogQuitConfirmation).
class QuitConfirmation
{
public:
    virtual ~QuitConfirmation() = default;
    // `text` says what quitting does to the downloads. True: quit; false: stay.
    virtual QCoro::Task<bool> confirmQuit(QString text) = 0;
};

} // namespace zyn
