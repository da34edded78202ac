#pragma once

#include "ui/components/screen_view_model.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

namespace zyn {

class DialogHost;
class MainRepository;

// The about screen's state: the build's version line, the manual update check with its message,
// and the terms of use. A newer version found by the check is offered in the update prompt
// (without "Пропустить"); "Установить" asks the screen to open the update screen. A copy that the
// system's package manager updates is told of the newer version in the message instead.
class AboutViewModel : public ScreenViewModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool checking READ checking NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(QString versionText READ versionText CONSTANT)
    Q_PROPERTY(QString termsText READ termsText CONSTANT)

public:
    using ScreenViewModel::ScreenViewModel;

    [[nodiscard]] bool checking() const { return m_checking; }
    // Empty while there is none.
    [[nodiscard]] const QString &message() const { return m_message; }
    [[nodiscard]] QString versionText() const;
    [[nodiscard]] QString termsText() const;

    // "Проверить обновления": ignored while a check runs.
    Q_INVOKABLE void checkUpdate();
    QCoro::Task<> _checkUpdate();

    // The terms of use, with the service's support address.
    [[nodiscard]] static QString termsFor(const QString &supportEmail);

Q_SIGNALS:
    void changed();
    // The user chose to install the update offered at `address`.
    void installRequested(const QString &address);

protected:
    bool attach(ZynApp &app) override;

private:
    QPointer<MainRepository> m_repository;
    QPointer<DialogHost> m_dialogs;
    QString m_versionName;
    int m_versionCode = 0;
    QString m_supportEmail;
    bool m_packageManaged = false;
    bool m_checking = false;
    QString m_message;
};

} // namespace zyn
