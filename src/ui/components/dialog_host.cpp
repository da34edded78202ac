#include "ui/components/dialog_host.h"

#include <QPointer>

namespace zyn {

DialogHost::DialogHost(QObject *parent)
    : QObject(parent)
{ }

// The rounds are limited so that a caller asking again after every dismissal cannot keep the
// destructor running.
DialogHost::~DialogHost()
{
    // Whoever still waits hears a dismissal now; one that asks again as it goes on is answered the
    // same way in the next round.
    for (int round = 0; round < 8 && !(m_open.isEmpty() && m_waiters.empty()); ++round) {
        for (const int id : m_open.keys())
            finish(id, QVariant());
        // Woken directly, since the wake-up that finish queues on this object would be discarded
        // with it.
        m_waiters.wakeAll();
    }
}

int DialogHost::request(Kind kind, const QVariantMap &args)
{
    const int id = m_nextId++;
    // Entered before the signal goes out, so a handler that answers at once finds the id open.
    m_open.insert(id, kind);
    Q_EMIT dialogRequested(id, kind, args);
    return id;
}

void DialogHost::finish(int id, const QVariant &result)
{
    // An unknown id or a second answer stops here, so the first answer stands.
    if (!m_open.remove(id))
        return;
    m_results.insert(id, result);
    Q_EMIT dialogFinished(id, result);
    // The waiting step goes on from the event loop, not inside the presenter's handler.
    QMetaObject::invokeMethod(
        this, [this] { m_waiters.wakeAll(); }, Qt::QueuedConnection);
}

QCoro::Task<QVariant> DialogHost::result(int id)
{
    QPointer<DialogHost> self(this);
    // The presenter (or a test) may have answered while the request was being emitted.
    while (!m_results.contains(id)) {
        co_await m_waiters.next();
        if (!self)
            co_return QVariant();
    }
    // Taking the answer removes it, so an id is to be awaited only once.
    co_return m_results.take(id);
}

int DialogHost::showAppLoadingDialog()
{
    return request(Loading, {});
}

void DialogHost::closeDialog(int id)
{
    // This only asks the presenter to close; the id stays open until finish is called.
    if (m_open.contains(id))
        Q_EMIT closeRequested(id);
}

QCoro::Task<> DialogHost::showAppMessageDialog(QString message)
{
    const int id = request(Message, {{QStringLiteral("message"), message}});
    co_await result(id);
}

namespace {

std::optional<bool> asChoice(const QVariant &value)
{
    // A dismissal's invalid value is not a Bool, so it stays distinct from an explicit no.
    if (value.metaType().id() == QMetaType::Bool)
        return value.toBool();
    return std::nullopt;
}

} // namespace

QCoro::Task<std::optional<bool>> DialogHost::showSuggestLoginDialog(QString featureWord)
{
    const int id = request(SuggestLogin, {{QStringLiteral("featureWord"), featureWord}});
    const QVariant value = co_await result(id);
    co_return asChoice(value);
}

QCoro::Task<std::optional<bool>> DialogHost::showConfirmDialog(
    QString title, QString text, QString cancelLabel, QString confirmLabel)
{
    const int id = request(Confirm,
        {{QStringLiteral("title"), title}, {QStringLiteral("text"), text}, {QStringLiteral("cancelLabel"), cancelLabel},
            {QStringLiteral("confirmLabel"), confirmLabel}});
    const QVariant value = co_await result(id);
    co_return asChoice(value);
}

QCoro::Task<std::optional<bool>> DialogHost::showUpdateDialog(
    std::optional<QString> changelog, std::function<void()> onSkip, QObject *owner, UpdatePromptOffer offer)
{
    // Nothing to skip or install where the package manager updates: the prompt only informs.
    QVariantMap args {{QStringLiteral("canSkip"), bool(onSkip) && !offer.packageManaged},
        {QStringLiteral("version"), offer.version}, {QStringLiteral("packageManaged"), offer.packageManaged}};
    if (changelog)
        args.insert(QStringLiteral("changelog"), *changelog);
    const int id = request(Update, args);
    QMetaObject::Connection ownerGone;
    if (owner)
        ownerGone = connect(owner, &QObject::destroyed, this, [this, id] { closeDialog(id); });
    QPointer<DialogHost> self(this);
    const QVariant value = co_await result(id);
    if (self)
        disconnect(ownerGone);
    if (value.metaType().id() == QMetaType::QString && value.toString() == QLatin1String(kSkipResult)) {
        if (onSkip)
            onSkip();
        co_return false;
    }
    co_return asChoice(value);
}

} // namespace zyn
