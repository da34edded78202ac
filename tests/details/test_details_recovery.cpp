// The details screen after a failed load, in the real root view against the stand-in: a record the
// service could not give shows the failure in the page's place with "Повторить" and comes by
// itself once the service answers; player links, torrents or comments that did not come show the
// failure in their tab, the rest of the title kept, and "Повторить" loads them; a record the
// service does not have is no failure.
#include "app_fixture.h"

#include "navigation/app_router.h"
#include "ui/screens/details/details_view_model.h"

#include <QAccessible>
#include <QQuickItem>
#include <QTest>

using namespace zyn;
using namespace std::chrono_literals;

namespace {

constexpr int kTimeout = 15000;
constexpr auto kNever = std::chrono::hours(1);
const QString kFailed = QString::fromUtf8(DetailsViewModel::kLoadFailedMessage);

demo::FaultRule fault(demo::Role host, const std::string &path)
{
    demo::FaultRule rule;
    rule.pathPrefix = path;
    rule.host = demo::roleName(host);
    rule.status = 503;
    return rule;
}

struct RecoveryApp : AppFixture
{
    explicit RecoveryApp(std::chrono::milliseconds first, std::chrono::milliseconds last = 0ms)
        : AppFixture({.firstRetryDelay = first, .lastRetryDelay = std::max(first, last)})
    { }

    DetailsViewModel *vm() const { return vmOf<DetailsViewModel>(QStringLiteral("detailsScreen")); }

    // The root view with the title `id` opened from its card, as a partial record.
    bool openTitle(const QString &id)
    {
        if (!run())
            return false;
        app->router()->openMovie(QVariant::fromValue(MovieDto::fromId(id)));
        return QTest::qWaitFor([this] { return vm() != nullptr; }, kTimeout);
    }
    // A title with player links, a torrent list and trailers.
    QString fullTitle() const
    {
        for (const demo::Title &t : demo.service->catalogue().titles)
            if (!t.collapseId.empty() && t.id % 11 != 0 && t.id % 13 != 0 && t.id % 5 != 0 && t.id % 7 != 0
                && !t.torrents.empty() && !t.trailers.empty())
                return QString::number(t.id);
        return {};
    }
    qsizetype requestsTo(const std::string &host, const std::string &prefix) const
    {
        qsizetype n = 0;
        for (const auto &r : demo.requestsTo(host))
            if (r.path.rfind(prefix, 0) == 0)
                ++n;
        return n;
    }

    // The failure shown in `panelName`, with its text and its button.
    [[nodiscard]] bool showsTheFailure(const QString &panelName) const
    {
        QQuickItem *panel = named(panelName);
        if (!panel || !panel->isVisible())
            return false;
        QQuickItem *text = findNamed(panel, QStringLiteral("loadFailedText"));
        QQuickItem *button = findNamed(panel, QStringLiteral("retryButton"));
        return text && text->isVisible() && text->property("text").toString() == kFailed && button
            && button->isVisible();
    }
    [[nodiscard]] QQuickItem *retryButton(const QString &panelName) const
    {
        return findNamed(named(panelName), QStringLiteral("retryButton"));
    }
    [[nodiscard]] bool recordShown() const
    {
        return vm() && !vm()->isLoading() && !vm()->recordFailed() && vm()->hasMovie()
            && !vm()->movie()->title.isEmpty() && shows(QStringLiteral("detailsPage"))
            && !shows(QStringLiteral("detailsLoadFailed"));
    }
};

// Found by assistive technology as the user sees it.
bool announcedAsRetry(QQuickItem *button)
{
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(button);
    return a && a->role() == QAccessible::Button && a->text(QAccessible::Name) == QStringLiteral("Повторить");
}

} // namespace

class TestDetailsRecovery : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }

    void aRecordThatDidNotComeShowsInPlaceAndComesByItself()
    {
        RecoveryApp h(50ms, 200ms);
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        const QString id = h.fullTitle();
        QVERIFY(!id.isEmpty());
        const std::string record = "/api-zyn/content/" + id.toStdString() + "/";
        h.demo.service->addFault(fault(demo::Role::Service, record));
        QVERIFY(h.openTitle(id));
        QTRY_VERIFY_WITH_TIMEOUT(h.showsTheFailure(QStringLiteral("detailsLoadFailed")), kTimeout);
        // In place of the page, under the top bar that keeps the back button.
        QVERIFY(!h.shows(QStringLiteral("detailsPage")));
        QVERIFY(h.shows(QStringLiteral("detailsTopBar")));
        QVERIFY(announcedAsRetry(h.retryButton(QStringLiteral("detailsLoadFailed"))));
        h.screenshot(QStringLiteral("details_record_failed.png"));
        // Asked again without anyone asking, while it still fails.
        QTRY_VERIFY_WITH_TIMEOUT(h.requestsTo("service", record) >= 3, kTimeout);

        h.demo.service->clearFaults();
        QTRY_VERIFY_WITH_TIMEOUT(h.recordShown(), kTimeout);
        QCOMPARE(h.vm()->failuresInARow(), 0);
        QVERIFY(!h.vm()->loadFailed());
    }

    void aRecordTheServiceDoesNotHaveIsNoFailure()
    {
        RecoveryApp h(50ms);
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        QVERIFY(h.openTitle(QStringLiteral("987654")));
        QTRY_VERIFY_WITH_TIMEOUT(!h.vm()->isLoading(), kTimeout);
        QVERIFY(!h.vm()->recordFailed());
        QVERIFY(!h.vm()->loadFailed());
        QVERIFY(h.shows(QStringLiteral("detailsPage")));
        QVERIFY(!h.shows(QStringLiteral("detailsLoadFailed")));
    }

    void aPartThatDidNotComeShowsInItsTabAndRetryLoadsIt_data()
    {
        QTest::addColumn<int>("host");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("tab");
        QTest::newRow("player links") << int(demo::Role::PlayerLinks) << QStringLiteral("/franchise/details") << 1;
        QTest::newRow("torrents") << int(demo::Role::MainSite) << QStringLiteral("/t/data/") << 2;
        QTest::newRow("comments") << int(demo::Role::Service) << QStringLiteral("/api-zyn/comments/") << 4;
    }
    void aPartThatDidNotComeShowsInItsTabAndRetryLoadsIt()
    {
        QFETCH(int, host);
        QFETCH(QString, path);
        QFETCH(int, tab);
        RecoveryApp h(kNever);
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        const QString id = h.fullTitle();
        QVERIFY(!id.isEmpty());
        h.demo.service->addFault(fault(demo::Role(host), path.toStdString()));
        QVERIFY(h.openTitle(id));
        QTRY_VERIFY_WITH_TIMEOUT(!h.vm()->isLoading() && h.vm()->loadFailed(), kTimeout);
        // The record is kept on show; only the part is missing.
        QVERIFY(!h.vm()->recordFailed());
        QVERIFY(!h.vm()->movie()->title.isEmpty());
        QVERIFY(!h.shows(QStringLiteral("detailsLoadFailed")));
        QQuickItem *tabButton = h.named(QStringLiteral("tab%1").arg(tab));
        QVERIFY(tabButton && tabButton->property("enabledFlag").toBool());
        h.click(tabButton);
        QTRY_VERIFY(h.showsTheFailure(QStringLiteral("tabLoadFailed")));
        QVERIFY(announcedAsRetry(h.retryButton(QStringLiteral("tabLoadFailed"))));
        // The other parts came.
        const bool links = tab == 1, torrents = tab == 2, comments = tab == 4;
        QCOMPARE(h.vm()->linksFailed(), links);
        QCOMPARE(h.vm()->torrentsFailed(), torrents);
        QCOMPARE(h.vm()->commentsFailed(), comments);
        if (!links)
            QVERIFY(!h.vm()->videoItems().isEmpty());
        if (!torrents)
            QVERIFY(!h.vm()->torrentItems().isEmpty());
        h.screenshot(QStringLiteral("details_part_failed_%1.png")
                         .arg(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_')));
        // Nothing is tried by itself for an hour.
        QCOMPARE(h.vm()->nextRetryIn(), std::chrono::milliseconds(kNever));

        h.demo.service->clearFaults();
        h.click(h.retryButton(QStringLiteral("tabLoadFailed")));
        QTRY_VERIFY_WITH_TIMEOUT(!h.vm()->loadFailed() && !h.shows(QStringLiteral("tabFailure")), kTimeout);
        QVERIFY(!h.vm()->linksFailed() && !h.vm()->torrentsFailed() && !h.vm()->commentsFailed());
        QCOMPARE(h.vm()->failuresInARow(), 0);
        QQuickItem *body = h.named(QStringLiteral("tabBody"));
        QTRY_VERIFY(body && body->property("item").value<QQuickItem *>());
        if (links)
            QVERIFY(!h.vm()->videoItems().isEmpty() && !h.vm()->trailerItems().isEmpty());
        if (torrents)
            QVERIFY(!h.vm()->torrentItems().isEmpty());
        if (comments)
            QVERIFY(h.shows(QStringLiteral("commentsView")));
    }
};

QTEST_MAIN(TestDetailsRecovery)
#include "test_details_recovery.moc"
