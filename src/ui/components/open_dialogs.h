#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace zyn {

// The dialogs on show (AppDialogFrame reports each as it opens and closes), so that what lies
// under them can tell: a tooltip of a control under an open dialog does not show.
class OpenDialogs : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int count READ count NOTIFY changed)

public:
    using QObject::QObject;

    [[nodiscard]] int count() const { return int(m_dialogs.size()); }
    // `dialog` is the popup; its content item's parent is what it shows in the window.
    Q_INVOKABLE void opened(QObject *dialog);
    Q_INVOKABLE void closed(QObject *dialog);
    // Whether an open dialog lies over the item: the item is not inside the topmost dialog of its
    // window.
    Q_INVOKABLE bool covers(QQuickItem *item) const;

Q_SIGNALS:
    void changed();

private:
    QList<QPointer<QObject>> m_dialogs;
};

} // namespace zyn
