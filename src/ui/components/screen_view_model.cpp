#include "ui/components/screen_view_model.h"

#include "app.h"
#include "core/logging.h"

#include <QQmlEngine>

#include <algorithm>

namespace zyn {

ScreenViewModel::ScreenViewModel(QObject *parent)
    : QObject(parent)
{
    m_retryTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, &ScreenViewModel::again);
}

ScreenViewModel::~ScreenViewModel() = default;

void ScreenViewModel::classBegin()
{
    ZynApp *app = ZynApp::ofEngine(qmlEngine(this));
    if (!app) {
        qCWarning(lcUi).noquote() << QStringLiteral("%1: made outside the application's engine")
                                         .arg(QString::fromLatin1(metaObject()->className()));
        return;
    }
    follow(*app);
    m_attached = attach(*app);
}

void ScreenViewModel::follow(ZynApp &app)
{
    m_app = &app;
    setRetryDelays(app.firstRetryDelay(), app.lastRetryDelay());
    connect(&app, &ZynApp::offlineChanged, this, [this] {
        if (offline()) {
            m_retryTimer.stop();
            return;
        }
        // Back online: what failed meanwhile is asked for at once.
        if (m_failed && m_current)
            again();
    });
}

bool ScreenViewModel::offline() const
{
    return m_app && m_app->offline();
}

void ScreenViewModel::setRetryDelays(Delay first, Delay last)
{
    m_firstDelay = std::max(first, Delay {1});
    m_lastDelay = std::max(last, m_firstDelay);
}

void ScreenViewModel::setCurrent(bool value)
{
    if (m_current == value)
        return;
    m_current = value;
    Q_EMIT currentChanged();
    // Back on show with a failure: asked again now; hidden: nobody waits for it.
    if (m_current && m_failed)
        again();
    else if (!m_current)
        m_retryTimer.stop();
}

ScreenViewModel::Delay ScreenViewModel::nextRetryIn() const
{
    if (!m_retryTimer.isActive())
        return Delay {0};
    return Delay {m_retryTimer.interval()};
}

void ScreenViewModel::setLoadFailed(const QString &text, std::function<void()> again)
{
    ++m_failures;
    m_again = std::move(again);
    const bool changed = !m_failed || text != m_failureText;
    m_failed = true;
    m_failureText = text;
    // A failure is when the connectivity service is worth asking: the next change is then known.
    if (m_app)
        static_cast<void>(m_app->checkOffline());
    schedule();
    if (changed)
        Q_EMIT loadFailedChanged();
}

void ScreenViewModel::setLoadStarted()
{
    m_retryTimer.stop();
    m_again = nullptr;
    if (!m_failed)
        return;
    m_failed = false;
    Q_EMIT loadFailedChanged();
}

void ScreenViewModel::setLoadSucceeded()
{
    m_failures = 0;
    setLoadStarted();
}

void ScreenViewModel::stopLoadRetries()
{
    m_stopped = true;
    m_retryTimer.stop();
    m_again = nullptr;
}

void ScreenViewModel::schedule()
{
    m_retryTimer.stop();
    if (m_stopped || !m_failed || !m_current || offline())
        return;
    // Doubled per failure in a row, from the first delay up to the last.
    Delay delay = m_firstDelay;
    for (int i = 1; i < m_failures && delay < m_lastDelay; ++i)
        delay *= 2;
    m_retryTimer.start(std::min(delay, m_lastDelay));
}

void ScreenViewModel::retryLoad()
{
    if (m_failed)
        again();
}

void ScreenViewModel::again()
{
    m_retryTimer.stop();
    if (m_stopped || !m_failed || !m_again)
        return;
    // Taken first: the load reports its outcome through setLoad*, which replace it.
    const std::function<void()> load = std::move(m_again);
    m_again = nullptr;
    m_failed = false;
    Q_EMIT loadFailedChanged();
    load();
}

} // namespace zyn
