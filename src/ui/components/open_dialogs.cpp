#include "ui/components/open_dialogs.h"

namespace zyn {

namespace {

QQuickItem *shownItem(QObject *dialog)
{
    auto *content = dialog ? dialog->property("contentItem").value<QQuickItem *>() : nullptr;
    return content ? content->parentItem() : nullptr;
}

} // namespace

void OpenDialogs::opened(QObject *dialog)
{
    if (!dialog || m_dialogs.contains(dialog))
        return;
    m_dialogs.append(dialog);
    // A dialog destroyed while open (its screen went) counts as closed.
    connect(dialog, &QObject::destroyed, this, [this] {
        m_dialogs.removeIf([](const QPointer<QObject> &d) { return d.isNull(); });
        Q_EMIT changed();
    });
    Q_EMIT changed();
}

void OpenDialogs::closed(QObject *dialog)
{
    if (!dialog || !m_dialogs.removeOne(dialog))
        return;
    disconnect(dialog, &QObject::destroyed, this, nullptr);
    Q_EMIT changed();
}

bool OpenDialogs::covers(QQuickItem *item) const
{
    if (!item)
        return false;
    // The last one opened in the item's window is on top: the item is covered unless it is in it.
    for (auto it = m_dialogs.crbegin(); it != m_dialogs.crend(); ++it) {
        QQuickItem *shown = shownItem(*it);
        if (shown && shown->window() == item->window())
            return !shown->isAncestorOf(item);
    }
    return false;
}

} // namespace zyn
