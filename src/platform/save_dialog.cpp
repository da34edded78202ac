/*
 * Asks for a save path without blocking the event loop: the coroutine opens the dialog, suspends
 * until its finished signal and then returns the first chosen file.
 */
#include "platform/save_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QPointer>
#include <QStandardPaths>

#include <qcoro/qcorosignal.h>

namespace zyn {

QCoro::Task<std::optional<QString>> DesktopSaveDialog::askSavePath(QString suggestedFileName, QString confirmText)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    QPointer<QFileDialog> dialog = new QFileDialog(nullptr, QString(), QDir(folder).filePath(suggestedFileName));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setLabelText(QFileDialog::Accept, confirmText);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QFileDialog::finished);
    // The dialog deletes itself on closing, so the guarded pointer is tested before the dialog is
    // asked for its files.
    if (!dialog || result != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        co_return std::nullopt;
    co_return dialog->selectedFiles().constFirst();
}

} // namespace zyn
