#include "platform/save_dialog.h"

#include "core/waiters.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QWindow>

#include <memory>

namespace zyn {

namespace {

// What one open dialog reports back. Its wake-up is posted through `context`, which lives as long
// as the asking step holds this: the step resumes from the event loop, after the dialog has
// finished emitting, and is then free to delete it.
struct Answer
{
    QObject context;
    Waiters waiters;
    bool finished = false;
    std::optional<QString> path;
};

} // namespace

DesktopSaveDialog::DesktopSaveDialog(std::function<QWindow *()> window)
    : m_window(std::move(window))
{ }

QString DesktopSaveDialog::startFolder()
{
    // The platform names a download folder even when it was never made; the working directory,
    // where a dialog without a folder would open, is never one the user meant.
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (!downloads.isEmpty() && QFileInfo(downloads).isDir())
        return downloads;
    return QDir::homePath();
}

QWindow *DesktopSaveDialog::ownerWindow() const
{
    if (m_window)
        if (QWindow *w = m_window())
            return w;
    if (QWindow *w = QGuiApplication::focusWindow())
        return w;
    for (QWindow *w : QGuiApplication::topLevelWindows())
        if (w->isVisible() && w->type() != Qt::Dialog)
            return w;
    return nullptr;
}

QCoro::Task<std::optional<QString>> DesktopSaveDialog::askSavePath(QString suggestedFileName, QString confirmText)
{
    // Owned here, not deleted on close: the answer is read from it after it has finished.
    std::unique_ptr<QFileDialog> dialog(
        new QFileDialog(nullptr, QStringLiteral("Сохранить файл"), QDir(startFolder()).filePath(suggestedFileName)));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // The desktop's own dialog would speak the desktop's language; the application speaks Russian.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setLabelText(QFileDialog::Accept, confirmText);
    dialog->setWindowModality(Qt::ApplicationModal);
    // The application's window is not a widget, so it cannot be the dialog's parent: the dialog's
    // own window is tied to it instead, which keeps the dialog above it and centred on it.
    if (QWindow *owner = ownerWindow()) {
        dialog->winId();
        if (QWindow *handle = dialog->windowHandle())
            handle->setTransientParent(owner);
    }

    auto answer = std::make_shared<Answer>();
    QObject::connect(dialog.get(), &QDialog::finished, &answer->context, [answer, d = dialog.get()](int result) {
        if (result == QDialog::Accepted && !d->selectedFiles().isEmpty())
            answer->path = d->selectedFiles().constFirst();
        answer->finished = true;
        QMetaObject::invokeMethod(
            &answer->context, [answer] { answer->waiters.wakeAll(); }, Qt::QueuedConnection);
    });
    dialog->show();
    while (!answer->finished)
        co_await answer->waiters.next();
    co_return answer->path;
}

} // namespace zyn
