#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include "core/waiters.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace zyn {

// The offer the update prompt shows: the offered version code, and whether this copy is one the
// system's package manager updates (then the prompt says so and offers no "Установить").
struct UpdatePromptOffer
{
    qint64 version = 0;
    bool packageManaged = false;
};

// The shared dialogs as awaitable steps for view models and controllers. A request goes out as
// dialogRequested; the QML presenter shows the dialog and reports how it was closed through
// finish(). Tests may answer the requests themselves.
class DialogHost : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Held by ZynApp")

public:
    enum Kind
    {
        Loading,
        Message,
        SuggestLogin,
        Update,
        Confirm,
    };
    Q_ENUM(Kind)

    // What the update prompt reports for "Пропустить".
    static constexpr const char *kSkipResult = "skip";

    explicit DialogHost(QObject *parent = nullptr);
    // Requests still open count as dismissed, so whoever awaits them runs to its end.
    ~DialogHost() override;

    // The spinning loading box; it stays until closeDialog() with the returned id.
    int showAppLoadingDialog();
    void closeDialog(int id);
    // "Внимание!" with the message; returns when it is closed.
    QCoro::Task<> showAppMessageDialog(QString message);
    // true for "Войти", false for "Отмена", nothing when dismissed.
    QCoro::Task<std::optional<bool>> showSuggestLoginDialog(QString featureWord = QStringLiteral("подписки"));
    // A question with two answers: true for the confirming button, false for the cancelling one,
    // nothing when dismissed.
    QCoro::Task<std::optional<bool>> showConfirmDialog(
        QString title, QString text, QString cancelLabel, QString confirmLabel);
    // true for "Установить", false for "Отмена" or "Пропустить" (which then runs onSkip), nothing
    // when dismissed. "Пропустить" is offered only with an onSkip. With an `owner` (the asking
    // screen's view model), the prompt closes when the owner goes, as a dismissal.
    QCoro::Task<std::optional<bool>> showUpdateDialog(std::optional<QString> changelog,
        std::function<void()> onSkip = {}, QObject *owner = nullptr, UpdatePromptOffer offer = {});

    // How a shown dialog closed: true, false, "skip", or undefined for a dismissal.
    Q_INVOKABLE void finish(int id, const QVariant &result);
    [[nodiscard]] QList<int> openDialogs() const { return m_open.keys(); }

Q_SIGNALS:
    void dialogRequested(int id, zyn::DialogHost::Kind kind, const QVariantMap &args);
    void closeRequested(int id);
    void dialogFinished(int id, const QVariant &result);

private:
    int request(Kind kind, const QVariantMap &args);
    QCoro::Task<QVariant> result(int id);

    int m_nextId = 1;
    QHash<int, Kind> m_open;
    QHash<int, QVariant> m_results; // finished but not yet collected
    Waiters m_waiters; // steps awaiting a result
};

} // namespace zyn
