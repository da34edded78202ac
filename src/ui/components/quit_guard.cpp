/*
 * Holds back a window's close while downloads are active. The event filter swallows the close and
 * starts ask(), a coroutine that awaits the user's answer, then the suspension of the downloads,
 * and finally closes the window itself with a flag set that lets this second close through.
 */
#include "ui/components/quit_guard.h"

#include "data/downloads/movie_download_manager.h"
#include "ui/components/dialog_host.h"

#include <QCloseEvent>
#include <QEvent>

namespace zyn {

DialogQuitConfirmation::DialogQuitConfirmation(DialogHost *dialogs)
    : m_dialogs(dialogs)
{ }

QCoro::Task<bool> DialogQuitConfirmation::confirmQuit(QString text)
{
    if (!m_dialogs)
        co_return true; // nobody to ask: the window closes as asked
    const std::optional<bool> answer = co_await m_dialogs->showConfirmDialog(
        QStringLiteral("Выйти из ZYN?"), text, QStringLiteral("Отмена"), QStringLiteral("Выйти"));
    co_return answer.value_or(false);
}

QuitGuard::QuitGuard(QWindow *window, MovieDownloadManager *downloads, QuitConfirmation *confirmation, QObject *parent)
    : QObject(parent)
    , m_window(window)
    , m_downloads(downloads)
    , m_confirmation(confirmation)
{
    if (m_window)
        m_window->installEventFilter(this);
}

QuitGuard::~QuitGuard()
{
    if (m_window)
        m_window->removeEventFilter(this);
}

QString QuitGuard::questionText(bool resumeOnStart)
{
    return resumeOnStart ? QStringLiteral("Загрузки будут приостановлены и продолжатся при следующем запуске.")
                         : QStringLiteral("Загрузки будут приостановлены. Продолжить их можно будет на экране "
                                          "«Загрузки».");
}

bool QuitGuard::eventFilter(QObject *watched, QEvent *event)
{
    // Without a confirmation or a download manager the close passes unasked.
    if (watched != m_window || event->type() != QEvent::Close || m_leaving || !m_confirmation || !m_downloads
        || m_downloads->activeCount() == 0)
        return false;
    // The window stays until the answer; a second close meanwhile asks nothing more.
    event->ignore();
    if (!m_asking)
        ask();
    return true;
}

QCoro::Task<> QuitGuard::ask()
{
    // The guard may be destroyed during either await, so members are touched again only after this
    // pointer is checked.
    QPointer<QuitGuard> self(this);
    m_asking = true;
    const bool quit = co_await m_confirmation->confirmQuit(questionText(m_downloads->resumesOnStart()));
    if (!self)
        co_return;
    m_asking = false;
    if (!quit)
        co_return;
    // The manager is checked anew, as it may have gone while the question was open.
    if (m_downloads)
        co_await m_downloads->suspendAll();
    if (!self)
        co_return;
    // Must precede close(), whose event comes back through eventFilter() and could otherwise raise
    // the question again.
    m_leaving = true;
    if (m_window)
        m_window->close();
}

} // namespace zyn
