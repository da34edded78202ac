#pragma once

#include "data/prefs/typed_store.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QVariantMap>

#include <optional>

class QWindow;

namespace zyn {

// The window's place as the user left it: its normal (not maximised) geometry in the virtual
// desktop's logical pixels, whether it was maximised, and the screen it was on.
struct WindowPlacement
{
    QRect geometry;
    bool maximized = false;
    QString screenName;
    QRect screenGeometry; // that screen's geometry then, to follow the screen when it moved
};

struct ScreenArea
{
    QString name;
    QRect geometry;
    QRect available; // without panels and docks
};

// Where a saved placement goes on the screens there are now (`screens` starts with the primary
// one): on its own screen when that still exists, else on the screen it overlaps most, else
// centred on the primary screen; never larger than that screen's available area and entirely on
// it. An invalid rectangle when there is nothing to place.
[[nodiscard]] QRect placeOnScreens(const WindowPlacement &saved, const QList<ScreenArea> &screens);

// Keeps the main window's placement between runs in a small file in the root folder (placement
// belongs to this computer's screens, so it stays out of the preferences). Values that are
// missing or out of range mean the default placement.
class WindowStateKeeper : public QObject
{
    Q_OBJECT

public:
    explicit WindowStateKeeper(QString file, QObject *parent = nullptr);
    ~WindowStateKeeper() override;

    [[nodiscard]] const std::optional<WindowPlacement> &saved() const { return m_saved; }
    // The root window's initial properties (x, y, width, height, visibility) that restore the
    // saved placement on today's screens; empty without one.
    [[nodiscard]] QVariantMap initialProperties() const;
    // Follows `window`: its placement is written shortly after it changes and when it closes.
    void follow(QWindow *window);
    // Takes the window's placement now and waits until it is on disk.
    bool flush();

    static constexpr int kSaveDelayMs = 1000;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Takes the window's placement into m_current; `stateChanged`: its state may have changed.
    void capture(bool stateChanged);
    void save();

    TypedStore m_store;
    std::optional<WindowPlacement> m_saved;
    WindowPlacement m_current;
    QRect m_previousGeometry; // the normal geometry before the last one taken
    QPointer<QWindow> m_window;
    QTimer m_saveTimer;
    bool m_dirty = false;
};

} // namespace zyn
