#include "ui/components/app_tabs.h"

#include <algorithm>

namespace zyn {

qreal TabRowScroll::offsetAfterWheel(qreal current, qreal maxOffset, QPointF pixelDelta, QPoint angleDelta)
{
    // Trackpads report pixels; wheels report angles. Turning away from the user (positive) moves
    // the row back towards its start.
    const QPointF turn = !pixelDelta.isNull() ? pixelDelta : QPointF(angleDelta) * (kPixelsPerNotch / 120.0);
    qreal delta = -turn.x();
    if (delta == 0)
        delta = -turn.y();
    if (delta == 0)
        return current;
    return std::clamp(current + delta, qreal(0), std::max(qreal(0), maxOffset));
}

} // namespace zyn
