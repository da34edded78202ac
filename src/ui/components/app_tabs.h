#pragma once

#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QtQml/qqmlregistration.h>

namespace zyn {

// The mouse wheel on a tab row: the horizontal turn, or the vertical one when there is none,
// moves the row sideways at once, clamped to its ends.
class TabRowScroll : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // A wheel notch (120 angle units) moves the row by 60.
    static constexpr qreal kPixelsPerNotch = 60;

    // The new offset; `current` when the event carries no turn.
    Q_INVOKABLE static qreal offsetAfterWheel(qreal current, qreal maxOffset, QPointF pixelDelta, QPoint angleDelta);
};

} // namespace zyn
