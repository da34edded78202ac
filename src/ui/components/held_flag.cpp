/*
 * Delays the rise of a flag and passes its fall on at once: update() either settles the held state
 * directly or restarts a single-shot timer whose timeout settles it.
 */
#include "ui/components/held_flag.h"

namespace zyn {

HeldFlag::HeldFlag(QObject *parent)
    : QObject(parent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { setHeld(m_value); });
}

void HeldFlag::setValue(bool value)
{
    if (value == m_value)
        return;
    m_value = value;
    Q_EMIT valueChanged();
    update();
}

void HeldFlag::setDelay(int ms)
{
    if (ms == m_delay)
        return;
    m_delay = ms;
    Q_EMIT delayChanged();
    // A wait under way keeps the time it started with.
    if (!m_timer.isActive())
        update();
}

void HeldFlag::componentComplete()
{
    m_building = false;
    update();
}

void HeldFlag::update()
{
    if (m_building)
        return;
    m_timer.stop();
    if (!m_value || m_delay <= 0) {
        setHeld(m_value);
        return;
    }
    // Matters when held is already true: raising the delay from 0 to 500 drops it and waits 500
    // ms.
    setHeld(false);
    m_timer.start(m_delay);
}

void HeldFlag::setHeld(bool held)
{
    if (held == m_held)
        return;
    m_held = held;
    Q_EMIT heldChanged();
}

} // namespace zyn
