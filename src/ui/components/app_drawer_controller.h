#pragma once

#include "app.h"
#include "navigation/destination.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

namespace zyn {

// What tapping a drawer entry does (the drawer's _closeDrawerAndSelect): the subscriptions entry
// asks a signed-out user to sign in first, the help entry opens the help page in the browser,
// every other entry navigates unless it is the current screen's. The drawer closes in every case.
class AppDrawerController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(zyn::ZynApp *app MEMBER m_app NOTIFY appChanged)
    Q_PROPERTY(int selectedCode MEMBER m_selectedCode NOTIFY selectedCodeChanged)
    Q_PROPERTY(bool signedIn MEMBER m_signedIn NOTIFY signedInChanged)

public:
    using QObject::QObject;

    Q_INVOKABLE void select(int code);

Q_SIGNALS:
    void closeDrawer();
    void navigate(int code);
    void appChanged();
    void selectedCodeChanged();
    void signedInChanged();

private:
    QCoro::Task<> askToSignIn();

    QPointer<ZynApp> m_app;
    int m_selectedCode = 0;
    bool m_signedIn = false;
};

} // namespace zyn
