/*
 * Turns a tapped entry's code into close and navigate signals. The two special entries return
 * early, and the sign-in question runs on as a coroutine after the drawer has been told to close.
 */
#include "ui/components/app_drawer_controller.h"

#include "app.h"
#include "ui/components/dialog_host.h"

namespace zyn {

void AppDrawerController::select(int code)
{
    if (code == Destination::Subscriptions && !m_signedIn) {
        Q_EMIT closeDrawer();
        static_cast<void>(askToSignIn());
        return;
    }
    if (code == Destination::Help) {
        Q_EMIT closeDrawer();
        if (m_app)
            m_app->openHelpPage();
        return;
    }
    if (code != m_selectedCode)
        Q_EMIT navigate(code);
    Q_EMIT closeDrawer();
}

QCoro::Task<> AppDrawerController::askToSignIn()
{
    if (!m_app)
        co_return;
    QPointer<AppDrawerController> self(this);
    // A dialog closed without a choice counts as a no.
    const auto answer = co_await m_app->dialogs()->showSuggestLoginDialog();
    // The drawer (and its screen) may be gone by now.
    if (self && answer.value_or(false))
        Q_EMIT navigate(Destination::Profile);
}

} // namespace zyn
