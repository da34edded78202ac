#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QWindow;

namespace zyn {

// The native "save file" question. Tests answer it themselves.
class SaveDialog
{
public:
    virtual ~SaveDialog() = default;
    // The chosen full path, or nothing when the user cancelled.
    virtual QCoro::Task<std::optional<QString>> askSavePath(QString suggestedFileName, QString confirmText) = 0;
};

// The toolkit's own file dialog (Russian whatever the desktop's language), starting in the user's
// download folder, or the home folder when there is none. It stays above the application's window
// and blocks the application until it is answered, without blocking the event loop.
class DesktopSaveDialog : public SaveDialog
{
public:
    // `window`: the window the dialog belongs to, asked for each time a dialog opens; none, or
    // null from it: the window that has the focus, else the first one shown.
    explicit DesktopSaveDialog(std::function<QWindow *()> window = {});

    QCoro::Task<std::optional<QString>> askSavePath(QString suggestedFileName, QString confirmText) override;

    // The folder a dialog opens in now.
    [[nodiscard]] static QString startFolder();

private:
    [[nodiscard]] QWindow *ownerWindow() const;

    std::function<QWindow *()> m_window;
};

} // namespace zyn
