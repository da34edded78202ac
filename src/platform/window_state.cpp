/*
 * Remembers where the window was and brings it back on a screen that exists now. The constructor
 * reads the store into m_saved, from which initialProperties() computes the opening geometry
 * through placeOnScreens(). After follow(), capture() copies the window's state into m_current and
 * marks it dirty, and save() moves that to the store, either when the timer ends or at once on
 * close, flush() and destruction. The stored geometry is meant to be the normal one, with
 * maximised kept as a separate flag.
 */
#include "platform/window_state.h"

#include "core/logging.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <algorithm>

namespace zyn {

namespace {

// Window system coordinates are 16-bit on X11; anything outside is a damaged file.
constexpr qint64 kMinCoordinate = -32768;
constexpr qint64 kMaxCoordinate = 32767;

const QString kX = QStringLiteral("x");
const QString kY = QStringLiteral("y");
const QString kWidth = QStringLiteral("width");
const QString kHeight = QStringLiteral("height");
const QString kMaximized = QStringLiteral("maximized");
const QString kScreen = QStringLiteral("screen");
const QString kScreenX = QStringLiteral("screenX");
const QString kScreenY = QStringLiteral("screenY");
const QString kScreenWidth = QStringLiteral("screenWidth");
const QString kScreenHeight = QStringLiteral("screenHeight");

// Nothing for a missing key, another stored type or a value out of range. The callers' bounds fit
// an int, so the cast loses nothing.
std::optional<int> readInt(const TypedStore &store, const QString &key, qint64 min, qint64 max)
{
    const auto *value = store.find(key);
    const auto *number = value ? std::get_if<qint64>(value) : nullptr;
    if (!number || *number < min || *number > max)
        return std::nullopt;
    return int(*number);
}

// All four values or nothing: one bad number discards the rectangle, and a width or height below 1
// counts as bad.
std::optional<QRect> readRect(
    const TypedStore &store, const QString &x, const QString &y, const QString &width, const QString &height)
{
    const auto left = readInt(store, x, kMinCoordinate, kMaxCoordinate);
    const auto top = readInt(store, y, kMinCoordinate, kMaxCoordinate);
    const auto w = readInt(store, width, 1, kMaxCoordinate);
    const auto h = readInt(store, height, 1, kMaxCoordinate);
    if (!left || !top || !w || !h)
        return std::nullopt;
    return QRect(*left, *top, *w, *h);
}

// Only the geometry is required. Without a usable screen rectangle an invalid QRect is stored,
// which makes placeOnScreens() skip the shift between screen positions.
std::optional<WindowPlacement> readPlacement(const TypedStore &store)
{
    const auto geometry = readRect(store, kX, kY, kWidth, kHeight);
    if (!geometry)
        return std::nullopt;
    WindowPlacement placement {.geometry = *geometry};
    if (const auto *value = store.find(kMaximized); value && std::holds_alternative<bool>(*value))
        placement.maximized = std::get<bool>(*value);
    if (const auto *value = store.find(kScreen); value && std::holds_alternative<QString>(*value))
        placement.screenName = std::get<QString>(*value);
    placement.screenGeometry = readRect(store, kScreenX, kScreenY, kScreenWidth, kScreenHeight).value_or(QRect());
    return placement;
}

// The primary screen comes first because placeOnScreens() falls back to the first entry and also
// prefers the earlier one when two overlap the window equally.
QList<ScreenArea> currentScreens()
{
    QList<ScreenArea> screens;
    QScreen *primary = QGuiApplication::primaryScreen();
    if (primary)
        screens.append({primary->name(), primary->geometry(), primary->availableGeometry()});
    for (QScreen *screen : QGuiApplication::screens())
        if (screen != primary)
            screens.append({screen->name(), screen->geometry(), screen->availableGeometry()});
    return screens;
}

qint64 overlapArea(const QRect &a, const QRect &b)
{
    const QRect overlap = a.intersected(b);
    return overlap.isValid() ? qint64(overlap.width()) * overlap.height() : 0;
}

} // namespace

QRect placeOnScreens(const WindowPlacement &saved, const QList<ScreenArea> &screens)
{
    if (screens.isEmpty() || !saved.geometry.isValid())
        return {};
    QRect rect = saved.geometry;
    const ScreenArea *target = nullptr;
    if (!saved.screenName.isEmpty()) {
        const auto named = std::find_if(
            screens.cbegin(), screens.cend(), [&](const ScreenArea &s) { return s.name == saved.screenName; });
        if (named != screens.cend()) {
            // Example: a window at (2000, 100) on a screen then at (1920, 0) and now at (0, 0) is
            // shifted by -1920 and lands at (80, 100).
            target = &*named;
            // The same screen moved within the desktop (another arrangement): the window goes with it.
            if (saved.screenGeometry.isValid())
                rect.translate(target->geometry.topLeft() - saved.screenGeometry.topLeft());
        }
    }
    if (!target) {
        qint64 best = 0;
        for (const ScreenArea &screen : screens) {
            // Measured against the area free of panels and taskbars where the system reports one,
            // else against the whole screen.
            const qint64 area = overlapArea(screen.available.isValid() ? screen.available : screen.geometry, rect);
            if (area > best) {
                best = area;
                target = &screen;
            }
        }
    }
    if (!target)
        target = &screens.constFirst();
    const QRect area = target->available.isValid() ? target->available : target->geometry;
    // Shrinking first also keeps the upper bounds of the clamps below from falling under the lower
    // ones, which std::clamp requires.
    const QSize size = rect.size().boundedTo(area.size());
    // Nowhere near the screen: centred, rather than stuck to whichever edge was nearest.
    if (!area.intersects(rect))
        return {area.topLeft() + QPoint((area.width() - size.width()) / 2, (area.height() - size.height()) / 2), size};
    // On an area 1920 wide starting at 0, a window 800 wide may start at 1120 at most, so a saved
    // x of 1500 becomes 1120.
    const int x = std::clamp(rect.x(), area.left(), area.left() + area.width() - size.width());
    const int y = std::clamp(rect.y(), area.top(), area.top() + area.height() - size.height());
    return {QPoint(x, y), size};
}

WindowStateKeeper::WindowStateKeeper(QString file, QObject *parent)
    : QObject(parent)
    , m_store(std::move(file))
{
    QString error;
    if (!m_store.load(&error))
        qCWarning(lcUi).noquote() << "WindowState: ignoring " + m_store.path() + ": " + error;
    m_saved = readPlacement(m_store);
    // Starting from the saved placement keeps the normal geometry known when the window opens
    // maximised and capture() gets no normal one to read.
    if (m_saved)
        m_current = *m_saved;
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(kSaveDelayMs);
    connect(&m_saveTimer, &QTimer::timeout, this, &WindowStateKeeper::save);
}

WindowStateKeeper::~WindowStateKeeper()
{
    // Picks up a change whose timer has not run out yet.
    capture(true);
    save();
}

QVariantMap WindowStateKeeper::initialProperties() const
{
    if (!m_saved)
        return {};
    const QRect rect = placeOnScreens(*m_saved, currentScreens());
    if (!rect.isValid())
        return {};
    // The store's keys double as the window's property names here, so renaming one affects both.
    QVariantMap properties {{kX, rect.x()}, {kY, rect.y()}, {kWidth, rect.width()}, {kHeight, rect.height()}};
    if (m_saved->maximized)
        properties.insert(QStringLiteral("visibility"), QVariant::fromValue(int(QWindow::Maximized)));
    return properties;
}

void WindowStateKeeper::follow(QWindow *window)
{
    if (m_window) {
        m_window->removeEventFilter(this);
        // Without this, moving the former window would go on restarting the timer.
        disconnect(m_window, nullptr, this, nullptr);
    }
    m_window = window;
    if (!window)
        return;
    window->installEventFilter(this);
    // Restarting the timer on each signal puts off the save until the window has been still for
    // kSaveDelayMs, so a drag ends in one save.
    const auto moved = [this] {
        capture(false);
        m_saveTimer.start();
    };
    connect(window, &QWindow::xChanged, this, moved);
    connect(window, &QWindow::yChanged, this, moved);
    connect(window, &QWindow::widthChanged, this, moved);
    connect(window, &QWindow::heightChanged, this, moved);
    connect(window, &QWindow::windowStateChanged, this, [this] {
        capture(true);
        m_saveTimer.start();
    });
    capture(true);
}

bool WindowStateKeeper::flush()
{
    m_saveTimer.stop();
    capture(true);
    save();
    return m_store.flush();
}

bool WindowStateKeeper::eventFilter(QObject *watched, QEvent *event)
{
    // The window is still visible when Close arrives; once it is hidden, capture() returns without
    // reading anything. The event itself is passed on.
    if (watched == m_window && event->type() == QEvent::Close) {
        m_saveTimer.stop();
        capture(true);
        save();
    }
    return QObject::eventFilter(watched, event);
}

// `stateChanged` tells a change of window state from a mere move or resize; the latter is ignored
// while the window is maximised or full screen. A hidden or minimised window leaves the last known
// placement untouched.
void WindowStateKeeper::capture(bool stateChanged)
{
    if (!m_window || !m_window->isVisible())
        return;
    const Qt::WindowStates states = m_window->windowStates();
    if (states & Qt::WindowMinimized)
        return;
    if (states & (Qt::WindowMaximized | Qt::WindowFullScreen)) {
        if (!stateChanged)
            return;
        // The window system may report the maximised or full-screen size just before the state:
        // that size was never a normal one, so the one before it is kept.
        if (m_window->geometry() == m_current.geometry && m_previousGeometry.isValid()) {
            // Example: 800x600 is current, the maximised 1920x1080 arrives as a plain resize and
            // pushes it into m_previousGeometry; the state change then finds 1920x1080 current and
            // puts 800x600 back. Clearing the previous one makes this happen once.
            m_current.geometry = m_previousGeometry;
            m_previousGeometry = {};
            m_dirty = true;
        }
        // Full screen belongs to a player: the next start opens as the window was before it.
        if (!(states & Qt::WindowFullScreen) && !m_current.maximized) {
            m_current.maximized = true;
            m_dirty = true;
        }
        return;
    }
    if (m_current.maximized) {
        m_current.maximized = false;
        m_dirty = true;
    }
    const QRect geometry = m_window->geometry();
    if (!geometry.isValid())
        return;
    if (geometry != m_current.geometry) {
        m_previousGeometry = m_current.geometry;
        m_current.geometry = geometry;
        m_dirty = true;
    }
    // Recorded in the normal state only, beside the geometry that placeOnScreens() later shifts by
    // this screen's position.
    if (const QScreen *screen = m_window->screen();
        screen && (screen->name() != m_current.screenName || screen->geometry() != m_current.screenGeometry)) {
        m_current.screenName = screen->name();
        m_current.screenGeometry = screen->geometry();
        m_dirty = true;
    }
}

void WindowStateKeeper::save()
{
    if (!m_dirty)
        return;
    m_dirty = false;
    // initialProperties() reads m_saved, so a window created later in the same run opens at the
    // latest saved placement.
    m_saved = m_current;
    const auto putRect
        = [this](const QRect &r, const QString &x, const QString &y, const QString &w, const QString &h) {
              // readInt() accepts only values stored as qint64, hence the conversions.
              m_store.set(x, qint64(r.x()));
              m_store.set(y, qint64(r.y()));
              m_store.set(w, qint64(r.width()));
              m_store.set(h, qint64(r.height()));
          };
    putRect(m_current.geometry, kX, kY, kWidth, kHeight);
    m_store.set(kMaximized, m_current.maximized);
    m_store.set(kScreen, m_current.screenName);
    if (m_current.screenGeometry.isValid())
        putRect(m_current.screenGeometry, kScreenX, kScreenY, kScreenWidth, kScreenHeight);
}

} // namespace zyn
