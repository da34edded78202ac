/*
 * While QML creates the object, before its properties are set, finds the application owning the
 * engine and keeps whether the subclass could attach to it.
 */
#include "ui/components/screen_view_model.h"

#include "app.h"
#include "core/logging.h"

#include <QQmlEngine>

namespace zyn {

void ScreenViewModel::classBegin()
{
    ZynApp *app = ZynApp::ofEngine(qmlEngine(this));
    if (!app) {
        qCWarning(lcUi).noquote() << QStringLiteral("%1: made outside the application's engine")
                                         .arg(QString::fromLatin1(metaObject()->className()));
        return;
    }
    m_attached = attach(*app);
}

} // namespace zyn
