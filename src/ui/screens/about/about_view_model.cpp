/*
 * Runs the manual update check and turns its outcome into a message or an update prompt. Attaching
 * copies the build's facts from the application, and checkUpdate starts a coroutine that asks the
 * repository and compares version codes. An equal or older version, a failure and a
 * package-managed copy end in a message; otherwise the dialog host asks the user, and a yes is
 * passed on as a signal.
 */
#include "about_view_model.h"

#include "app.h"
#include "core/logging.h"
#include "data/repository/main_repository.h"
#include "ui/components/dialog_host.h"

#include <optional>

namespace zyn {

bool AboutViewModel::attach(ZynApp &app)
{
    // Filled while the view model is being made, before bindings read the version and terms texts:
    // those properties are constant and have no change signal.
    m_repository = app.repository();
    m_dialogs = app.dialogs();
    m_versionName = app.versionName();
    m_versionCode = app.versionCode();
    m_supportEmail = app.supportEmail();
    m_packageManaged = app.packageManaged();
    return m_repository && m_dialogs;
}

QString AboutViewModel::versionText() const
{
    // Both values go into one arg call, so a percent sign with a digit inside the version name is
    // not taken for a placeholder. Name 1.4 and code 14 give "1.4 (14)" at the end.
    return QStringLiteral("Версия приложения: %1 (%2)").arg(m_versionName, QString::number(m_versionCode));
}

QString AboutViewModel::termsFor(const QString &supportEmail)
{
    return QStringLiteral(
               "Вся информация хранится исключительно на вашем устройстве. Мы не собираем персональные данные, "
               "включая данные для аналитики. Сервис не хранит и не распространяет медиафайлы; используется только "
               "информация из открытых источников.\n\n"
               "Используя приложение, вы подтверждаете, что:\n\n"
               "1. Контент может содержать материалы 18+;\n"
               "2. Вы достигли совершеннолетия в соответствии с законодательством вашей страны;\n"
               "3. Вы используете приложение на свой страх и риск;\n"
               "4. Любое распространение материалов приложения запрещено без согласия правообладателей.\n\n"
               "Правообладатели могут направлять обращения по адресу: ")
        + supportEmail
        + QStringLiteral("\nМы оставляем за собой право изменять условия использования и содержание приложения без "
                         "предварительного уведомления. Продолжая использовать приложение, вы соглашаетесь с "
                         "актуальной версией условий.");
}

QString AboutViewModel::termsText() const
{
    return termsFor(m_supportEmail);
}

void AboutViewModel::checkUpdate()
{
    if (m_checking || !attached())
        return;
    // Dropping the task does not cancel it: the coroutine runs on by itself, and its result comes
    // through the members and signals.
    static_cast<void>(_checkUpdate());
}

QCoro::Task<> AboutViewModel::_checkUpdate()
{
    // The screen can close during a wait and take this object with it; after each co_await this
    // pointer tells whether members may still be touched.
    QPointer<AboutViewModel> self(this);
    MainRepository *repository = m_repository;
    if (!repository)
        co_return;
    // Set before the first wait, so a second press meanwhile is turned away by checkUpdate.
    m_checking = true;
    m_message.clear();
    Q_EMIT changed();

    std::optional<UpdateCheckResult> result;
    try {
        result = co_await repository->checkUpdate();
    } catch (const std::exception &e) {
        // A failed check reads as no result.
        qCWarning(lcUpdate).noquote() << QStringLiteral("About: update check failed: ") + QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    m_checking = false;
    if (!result) {
        m_message = QStringLiteral("Не удалось проверить обновления (pcversion/). Проверьте API.");
        Q_EMIT changed();
        co_return;
    }
    qCDebug(lcUpdate).noquote() << QStringLiteral("About: server=") + QString::number(result->version)
            + QStringLiteral(" local=") + QString::number(m_versionCode) + QStringLiteral(" url=") + result->url;
    // Codes are compared, not names: with 14 installed, a server answer of 14 or 13 counts as up
    // to date and 15 goes on.
    if (result->version <= m_versionCode) {
        m_message = QStringLiteral("Установлена последняя версия!");
        Q_EMIT changed();
        co_return;
    }
    if (m_packageManaged) {
        // The system's package manager brings the new version: this screen tells of it, no more.
        m_message = QStringLiteral("Доступна новая версия: %1. Обновление устанавливается через менеджер пакетов")
                        .arg(result->version);
        Q_EMIT changed();
        co_return;
    }
    // Reports the end of the check, with the message still empty, before the wait for the user's
    // answer.
    Q_EMIT changed();

    DialogHost *dialogs = m_dialogs;
    if (!dialogs)
        co_return;
    const QString address = result->url;
    const std::optional<QString> changelog
        = result->changelog.isEmpty() ? std::nullopt : std::optional<QString>(result->changelog);
    // No "Пропустить" here; the prompt closes with the screen.
    std::function<void()> noSkip;
    const std::optional<bool> answer
        = co_await dialogs->showUpdateDialog(changelog, std::move(noSkip), this, {.version = result->version});
    // An answer that is absent compares unequal to true, so only an explicit yes asks for the
    // install.
    if (self && answer == true)
        Q_EMIT installRequested(address);
}

} // namespace zyn
