#pragma once

#include "platform/quit_confirmation.h"

#include <QObject>
#include <QPointer>
#include <QWindow>

#include <qcoro/qcorotask.h>

namespace zyn {

class DialogHost;
class MovieDownloadManager;

// The application's own question: the shared confirmation dialog in its window, "Выйти из ZYN?"
// with "Отмена" and "Выйти". Dismissing it is staying.
class DialogQuitConfirmation : public QuitConfirmation
{
public:
    explicit DialogQuitConfirmation(DialogHost *dialogs);
    QCoro::Task<bool> confirmQuit(QString text) override;

private:
    QPointer<DialogHost> m_dialogs;
};

// Watches the main window's close: while downloads run or wait, the window stays and the user is
// asked first ("Загрузки будут приостановлены"). On "Выйти" every transfer stops and records what
// its part file holds (the downloads go on at the next start when that setting is on), then the
// window closes as asked.
class QuitGuard : public QObject
{
    Q_OBJECT

public:
    QuitGuard(
        QWindow *window, MovieDownloadManager *downloads, QuitConfirmation *confirmation, QObject *parent = nullptr);
    ~QuitGuard() override;

    // What the question says, by whether the downloads go on at the next start.
    [[nodiscard]] static QString questionText(bool resumeOnStart);

    // The question is on show.
    [[nodiscard]] bool asking() const { return m_asking; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<> ask();

    QPointer<QWindow> m_window;
    QPointer<MovieDownloadManager> m_downloads;
    QuitConfirmation *m_confirmation;
    bool m_asking = false;
    bool m_leaving = false;
};

} // namespace zyn
