#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace zyn {

// The native "save file" question. Tests answer it themselves.
class SaveDialog
{
public:
    virtual ~SaveDialog() = default;
    // The chosen full path, or nothing when the user cancelled.
    virtual QCoro::Task<std::optional<QString>> askSavePath(QString suggestedFileName, QString confirmText) = 0;
};

// The desktop's own dialog, starting in the user's download folder.
class DesktopSaveDialog : public SaveDialog
{
public:
    QCoro::Task<std::optional<QString>> askSavePath(QString suggestedFileName, QString confirmText) override;
};

} // namespace zyn
