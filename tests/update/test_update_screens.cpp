// The about screen and the update screen in the real root view, against the stand-in service over
// real HTTPS: the manual update check and its prompt, the download of the offered package into a
// private folder, its failures, leaving during a download, and an installer failure.
#include "app_fixture.h"
#include "test_paths.h"
#include "update_test_support.h"

#include "data/percent_encoding.h"
#include "ui/screens/about/about_view_model.h"
#include "ui/screens/update/update_view_model.h"
#include "update/run_lock.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

using zyn::AboutViewModel;
using zyn::UpdateViewModel;

namespace {

// Milliseconds allowed for steps that wait for the service or the download. The QTRY macros return
// as soon as their condition holds, so the full time is spent only on a failure.
constexpr int kTimeout = 15000;

// The application's exit after an update's hand-over, as this test sees it: counted, and the run
// lock let go as the ending process would. Built before the application that calls it.
struct UpdateExit
{
    // The application reaches this through its exit hook, but the test process keeps running, so
    // the screen can still be examined after the "exit". Letting the lock go is what allows the
    // waiting helper to continue.
    void exitApplication()
    {
        ++exits;
        runLock.reset();
    }

    // A count rather than a flag, so a second exit would show as well.
    int exits = 0;
    // Null unless a test acquires it; only the full installation does.
    std::unique_ptr<zyn::update::RunLock> runLock;
};

// The order of the bases matters: UpdateExit is built first and destroyed last, so the exit hook,
// which captures this, has a valid counter and lock for the whole life of AppFixture.
struct UpdateApp : UpdateExit, AppFixture
{
    // `publisherKey`: the build's update publisher key (64 hex digits); none: the default one.
    // `maxBytes`: the update download's size cap; 0: the default one. `executableDir`: where the
    // application's executable is; none: this test's folder (a copy that updates itself).
    explicit UpdateApp(
        const QString &publisherKey = {}, qint64 maxBytes = 0, std::optional<QString> executableDir = std::nullopt)
        : AppFixture({.edges = {.exitApplication = [this] { exitApplication(); }},
            .beforeBuild =
                [publisherKey, maxBytes](AppFixture &f) {
                    // An empty key leaves the configured one in place. This hook runs before the
                    // application is built, so the settings and LOCALAPPDATA are ready when it
                    // starts.
                    if (!publisherKey.isEmpty())
                        f.config.updatePublisherKey = publisherKey;
                    // Zero or a negative number leaves the default cap alone.
                    if (maxBytes > 0)
                        f.config.updateMaxBytes = maxBytes;
                    // The installer's base folder: LOCALAPPDATA/ZYN, inside this test's home.
                    qputenv("LOCALAPPDATA", f.home().filePath(QStringLiteral("AppData/Local")).toUtf8());
                },
            .executableDir = std::move(executableDir)})
    { }

    // The service's address for the host that the fault rules call "downloads", with the port
    // taken from the running service.
    QString downloadsBase() const { return QStringLiteral("https://127.0.0.6:%1").arg(demo.service->port()); }
    // Counts requests whose path contains the given text, on whichever host, since the service
    // started or its list was last cleared. "pcversion" therefore matches "/api-zyn/pcversion".
    int requestsTo(const std::string &path) const
    {
        int n = 0;
        for (const auto &r : demo.service->requests())
            if (r.path.find(path) != std::string::npos)
                ++n;
        return n;
    }
    // The address is encoded because it has a query of its own: the "?size=500" of
    // "/files/blob?size=500" must stay inside the url parameter instead of becoming part of the
    // route. An empty result means that the screen opened, so QCOMPARE prints the reason
    // otherwise.
    QString openUpdate(const QString &address)
    {
        return open(QStringLiteral("/b?url=") + zyn::encodeFormValue(address), QStringLiteral("updateScreen"))
            ? QString()
            : QStringLiteral("the update screen did not open");
    }
};

// Returns the path, or a null string when the file cannot be opened or is written short. The file
// is closed as the function returns, so the content is complete for whoever reads it next.
QString writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return QString();
    return path;
}

} // namespace

// Each test builds its own UpdateApp, opens a screen by route, finds items by object name and
// compares what is shown with the view model and with the requests the service has recorded.
// Answers arrive through the event loop, so results are awaited with QTRY macros. The fixed waits
// have two other uses: they let the screen settle before a picture, and they give something
// unwanted the time to appear before its absence is checked.
class TestUpdateScreens : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aboutShowsTheVersionAndTheTerms()
    {
        UpdateApp h;
        // The fixture reports a failed start through this text and not by throwing, so it is
        // checked before anything uses the application.
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        QQuickWindow *w = h.open(QStringLiteral("/v"), QStringLiteral("aboutScreen"));
        QVERIFY(w);
        QCOMPARE(h.textOf(QStringLiteral("versionText")), QStringLiteral("Версия приложения: 2.5.1 (20501)"));
        const QString terms = h.textOf(QStringLiteral("termsText"));
        QVERIFY(terms.startsWith(QStringLiteral("Вся информация хранится исключительно на вашем устройстве.")));
        // The long text is checked at its start, its joins and its end. The joins show that the
        // blank lines between paragraphs survive and that the support address is inserted in its
        // place.
        QVERIFY(terms.contains(QStringLiteral("\n\nИспользуя приложение, вы подтверждаете, что:\n\n1. Контент")));
        QVERIFY(terms.contains(QStringLiteral("Правообладатели могут направлять обращения по адресу: ")
            + h.demo.config.supportEmail + QStringLiteral("\nМы оставляем за собой право")));
        QVERIFY(terms.endsWith(QStringLiteral("вы соглашаетесь с актуальной версией условий.")));
        QCOMPARE(h.named(QStringLiteral("termsText"))->width(), 400.0);
        // Before the button is pressed there is neither a result nor a sign of a running check.
        QVERIFY(!h.shows(QStringLiteral("messageText")));
        QVERIFY(!h.shows(QStringLiteral("checkingIndicator")));
        QTest::qWait(200);
        h.screenshot(QStringLiteral("about_screen.png"));
    }

    // The running application is 20501. An equal offer and the lower 20400 must both end in the
    // "latest version" message, while 20502 must open the prompt, which is then answered in three
    // ways: install, cancel and a click outside.
    void aboutChecksForUpdates_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<QString>("changelog"); // null: none in the answer
        QTest::addColumn<QString>("answer"); // the dialog's button, "outside", or "" when none shows
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("opensUpdate");

        const QString latest = QStringLiteral("Установлена последняя версия!");
        QTest::newRow("same version") << 20501 << QStringLiteral("Новое") << QString() << latest << false;
        QTest::newRow("older version") << 20400 << QString() << QString() << latest << false;
        QTest::newRow("newer, install") << 20502 << QStringLiteral("Исправления") << QStringLiteral("installButton")
                                        << QString() << true;
        QTest::newRow("newer, cancel") << 20502 << QStringLiteral("Исправления") << QStringLiteral("cancelButton")
                                       << QString() << false;
        QTest::newRow("newer without changelog, dismissed outside")
            << 20502 << QString() << QStringLiteral("outside") << QString() << false;
    }

    void aboutChecksForUpdates()
    {
        QFETCH(int, version);
        QFETCH(QString, changelog);
        QFETCH(QString, answer);
        QFETCH(QString, message);
        QFETCH(bool, opensUpdate);

        UpdateApp h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        zyn::demo::UpdateOffer offer;
        offer.version = version;
        // Null stands for an answer without a changelog, which is different from one with an empty
        // text.
        if (!changelog.isNull())
            offer.changelog = changelog.toStdString();
        QQuickWindow *w = h.open(QStringLiteral("/v"), QStringLiteral("aboutScreen"));
        QVERIFY(w);
        // The home screen under it has had its own answer (no update) before the offer changes.
        QTRY_VERIFY_WITH_TIMEOUT(h.requestsTo("pcversion") >= 1, kTimeout);
        // The count shows that the request arrived, not that its answer was handled. The pause
        // lets the home screen finish with the old answer, so the new offer does not raise its
        // prompt there.
        QTest::qWait(200);
        h.demo.service->setUpdateOffer(offer);
        h.click(h.named(QStringLiteral("checkUpdateButton")));

        if (answer.isEmpty()) {
            QTRY_COMPARE_WITH_TIMEOUT(h.textOf(QStringLiteral("messageText")), message, kTimeout);
            QTest::qWait(200);
            // No prompt may follow the message. The install button must be missing altogether,
            // since the dialog that owns it was not created.
            QVERIFY(h.app->dialogs()->openDialogs().isEmpty());
            QVERIFY(!h.named(QStringLiteral("installButton")));
            return;
        }
        // The lookup gives null until the dialog exists, so it is repeated inside the awaited
        // condition and the item is kept once it is visible.
        QQuickItem *install = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (install = h.named(QStringLiteral("installButton"))) && install->isVisible(), kTimeout);
        // The prompt of the about screen has no "Пропустить"; it names the offered version.
        QVERIFY(h.named(QStringLiteral("cancelButton"))->isVisible());
        // Unlike the install button in the rows without a prompt, this one exists in the dialog
        // and is merely hidden.
        QVERIFY(!h.named(QStringLiteral("skipButton"))->isVisible());
        QCOMPARE(h.textOf(QStringLiteral("offeredVersionText")), QStringLiteral("Новая версия: 20502"));
        QVERIFY(!h.shows(QStringLiteral("packageManagerText")));
        // The changelog text is shown exactly when the answer had one, so a missing changelog
        // leaves no empty block.
        QCOMPARE(h.shows(QStringLiteral("changelogText")), !changelog.isNull());
        if (!changelog.isNull())
            QCOMPARE(h.textOf(QStringLiteral("changelogText")), changelog);
        if (answer == u"installButton") {
            QTest::qWait(250);
            h.screenshot(QStringLiteral("about_update_prompt.png"));
        }
        // The point lies inside the window but beside the dialog, so the click closes the prompt
        // without pressing a button of it.
        if (answer == u"outside")
            QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(20, 780));
        else
            h.click(h.named(answer));
        // Every answer closes the prompt and leaves no message behind; the rows differ in where
        // the user ends up.
        QTRY_VERIFY(h.app->dialogs()->openDialogs().isEmpty());
        QCOMPARE(h.textOf(QStringLiteral("messageText")), QString());
        if (opensUpdate) {
            QTRY_COMPARE(h.app->router()->currentPage().screen, QStringLiteral("UpdateScreen"));
            // The address from the service's answer must reach the update screen unchanged.
            QCOMPARE(h.app->router()->currentPage().params.value(QStringLiteral("address")).toString(),
                h.downloadsBase() + QStringLiteral("/updates/ZYN_20502.exe"));
        } else {
            // Time for a wrong navigation to happen. After a refusal the user stays on the about
            // screen and can check again.
            QTest::qWait(300);
            QCOMPARE(h.app->router()->currentPage().screen, QStringLiteral("AboutScreen"));
            QVERIFY(h.named(QStringLiteral("checkUpdateButton"))->isEnabled());
        }
    }

    void aboutReportsAFailedCheckAndRefusesASecondPress()
    {
        UpdateApp h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        QQuickWindow *w = h.open(QStringLiteral("/v"), QStringLiteral("aboutScreen"));
        QVERIFY(w);
        // The home screen under it has made its own check by now.
        QTRY_VERIFY_WITH_TIMEOUT(h.requestsTo("pcversion") >= 1, kTimeout);
        QTest::qWait(200);
        // Drops the home screen's request, so the counts below belong to this screen alone.
        h.demo.service->clearRequests();
        // The fault has to hold the answer back long enough for the indicator, the disabled button
        // and the second press to be checked while the first request is still running.
        h.demo.service->addFault(serviceFault("/api-zyn/pcversion", 500, 1500, 0));
        QQuickItem *button = h.named(QStringLiteral("checkUpdateButton"));
        h.click(button);
        QTRY_VERIFY(h.shows(QStringLiteral("checkingIndicator")));
        QVERIFY(!button->isEnabled());
        // The second press while the first check runs does nothing.
        QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, centerOf(button));
        // A disabled button swallows the click above, so the view model is also called directly:
        // it has to refuse a second check by itself.
        h.vm<AboutViewModel>()->checkUpdate();
        QTest::qWait(100);
        h.screenshot(QStringLiteral("about_checking.png"));
        QTRY_COMPARE_WITH_TIMEOUT(h.textOf(QStringLiteral("messageText")),
            QStringLiteral("Не удалось проверить обновления (pcversion/). Проверьте API."), kTimeout);
        // Counted after the failure message has arrived: still one request, so neither the second
        // click nor the direct call sent another.
        QCOMPARE(h.requestsTo("pcversion"), 1);
        QVERIFY(button->isEnabled());
        QVERIFY(!h.shows(QStringLiteral("checkingIndicator")));
        QTest::qWait(100);
        h.screenshot(QStringLiteral("about_check_failed.png"));

        // Usable again: the next check answers.
        h.demo.service->clearFaults();
        h.click(button);
        QTRY_COMPARE_WITH_TIMEOUT(
            h.textOf(QStringLiteral("messageText")), QStringLiteral("Установлена последняя версия!"), kTimeout);
        // The failed check and this one make two.
        QCOMPARE(h.requestsTo("pcversion"), 2);
    }

    // The last part of "/files/blob" has no dot and so gives no usable file name; the download is
    // stored as zyn_update.exe. "ZYN_20502.exe" is kept as it is.
    void updateDownloadsIntoAPrivateFolder_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("name without a dot")
            << QStringLiteral("/files/blob?size=4096") << QStringLiteral("zyn_update.exe");
        QTest::newRow("package name") << QStringLiteral("/updates/ZYN_20502.exe") << QStringLiteral("ZYN_20502.exe");
    }

    void updateDownloadsIntoAPrivateFolder()
    {
        QFETCH(QString, path);
        QFETCH(QString, fileName);
        UpdateApp h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        // 3000 bytes are enough to pass the check for files that are too small, and they differ
        // from the 4096 of the other row, so the size shows which content was delivered.
        const QByteArray package = QByteArray(3000, 'p');
        const QString packagePath = writeBytes(h.demo.home->filePath(QStringLiteral("offered.exe")), package);
        QVERIFY(!packagePath.isEmpty());
        // The package file serves the "/updates" row; the "/files/blob" row gets its size from the
        // query.
        h.demo.service->setUpdateOffer({.version = 20502, .changelog = {}, .packagePath = packagePath.toStdString()});
        QCOMPARE(h.openUpdate(h.downloadsBase() + path), QString());
        auto *vm = h.vm<UpdateViewModel>();
        QVERIFY(vm);
        QTRY_COMPARE_WITH_TIMEOUT(vm->phase(), int(UpdateViewModel::Downloaded), kTimeout);
        QCOMPARE(h.textOf(QStringLiteral("phaseText")), QStringLiteral("Обновление загружено!"));
        QVERIFY(h.shows(QStringLiteral("installUpdateButton")));
        // After a success the screen offers to install, not to retry.
        QVERIFY(!h.shows(QStringLiteral("retryButton")));

        const QFileInfo file(vm->downloadedPath());
        QCOMPARE(file.fileName(), fileName);
        QCOMPARE(file.size(), path.startsWith(u"/files") ? 4096 : package.size());
        // A folder of its own under the temporary folder, for this user alone.
        const QFileInfo folder(file.path());
        // The file must lie directly in the folder that the view model reports, and that folder
        // directly in the temporary folder.
        QCOMPARE(folder.absoluteFilePath(), QFileInfo(vm->downloadFolder()).absoluteFilePath());
        QCOMPARE(QFileInfo(folder.path()).absoluteFilePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
        // Only the group and other bits are kept, and none of them may be set. The owner's bits
        // are left out of the comparison.
        QCOMPARE(folder.permissions()
                & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther
                    | QFile::ExeOther),
            QFile::Permissions());
        const auto requests = h.demo.requestsTo("downloads");
        QVERIFY(!requests.empty());
        // The last request on the downloads host is the package itself; it must carry the
        // updater's own headers.
        QCOMPARE(requests.back().header("User-Agent"), std::string("ZYN-Updater"));
        QCOMPARE(requests.back().header("Accept"), std::string("*/*"));
        if (path.startsWith(u"/updates")) {
            QTest::qWait(100);
            h.screenshot(QStringLiteral("update_downloaded.png"));
        }

        // Leaving the screen takes the private folder with it.
        const QString folderPath = vm->downloadFolder();
        h.app->router()->pop();
        QTRY_VERIFY(!QFileInfo::exists(folderPath));
    }

    // The placeholders {base}, {http} and {closed} are filled in by the test, because the ports
    // are not known until the service and the probe socket are running.
    void updateDownloadFailures_data()
    {
        QTest::addColumn<QString>("address"); // "{base}" stands for the stand-in's download host
        QTest::addColumn<QString>("errorText");
        QTest::addColumn<QString>("fault"); // "redirect to http", "endless body" or none
        QTest::newRow("500-byte body") << QStringLiteral("{base}/files/blob?size=500")
                                       << QStringLiteral("Bad state: Файл слишком маленький (500 байт)") << QString();
        QTest::newRow("empty body") << QStringLiteral("{base}/files/blob?size=0")
                                    << QStringLiteral("Bad state: Файл слишком маленький (0 байт)") << QString();
        QTest::newRow("not http") << QStringLiteral("ftp://example.test/ZYN.exe")
                                  << QStringLiteral("Некорректный URL обновления: \"ftp://example.test/ZYN.exe\"")
                                  << QString();
        // The two blanks are trimmed away, so the message quotes an empty address.
        QTest::newRow("empty address") << QStringLiteral("  ") << QStringLiteral("Некорректный URL обновления: \"\"")
                                       << QString();
        // Qt's "Connection refused" reads as a sentence.
        QTest::newRow("nobody listening")
            << QStringLiteral("{closed}/ZYN.exe") << QStringLiteral("Нет соединения с сервером") << QString();
        // Only https: plain http is refused before any request, and so is a redirect away from https.
        QTest::newRow("http address") << QStringLiteral("{http}/files/blob?size=4096")
                                      << QStringLiteral(
                                             "Обновление загружается только по https: \"{http}/files/blob?size=4096\"")
                                      << QString();
        QTest::newRow("redirect to http")
            << QStringLiteral("{base}/files/blob?size=4096")
            << QStringLiteral("Сервер перенаправил загрузку обновления на адрес не по https: загрузка остановлена")
            << QStringLiteral("redirect to http");
        // The cap (100 000 bytes here): announced larger, or a body that never ends.
        QTest::newRow("over the size cap")
            << QStringLiteral("{base}/files/blob?size=100001")
            << QStringLiteral("Файл обновления слишком большой (больше 97.7 KB)") << QString();
        QTest::newRow("endless body") << QStringLiteral("{base}/files/blob?size=4096")
                                      << QStringLiteral("Файл обновления слишком большой (больше 97.7 KB)")
                                      << QStringLiteral("endless body");
    }

    void updateDownloadFailures()
    {
        QFETCH(QString, address);
        QFETCH(QString, errorText);
        QFETCH(QString, fault);
        // Caps the download at 100000 bytes, which the message shows as 97.7 KB: 100000 / 1024 =
        // 97.66. The announced 100001 is one byte over; the other rows stay below the cap unless a
        // body does not end.
        UpdateApp h({}, 100000);
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        const QString http = QStringLiteral("http://127.0.0.6:%1").arg(h.demo.service->port());
        address.replace(QStringLiteral("{http}"), http);
        // The refusal quotes the address, so the expected text gets the same port filled in.
        errorText.replace(QStringLiteral("{http}"), http);
        if (!fault.isEmpty()) {
            zyn::demo::FaultRule rule;
            // Limited to the downloads host and this path, so the application's other requests are
            // answered normally.
            rule.pathPrefix = "/files/blob";
            rule.host = "downloads";
            if (fault == u"redirect to http")
                rule.redirectTo = (http + QStringLiteral("/files/blob?size=4096")).toStdString();
            else
                rule.endlessBody = true;
            h.demo.service->addFault(rule);
        }
        if (address.contains(u"{closed}")) {
            // A loopback port that was just free: nothing listens there.
            QTcpServer probe;
            // Listening without a port lets the system choose a free one. The probe is closed
            // again before the screen opens, so the connection is refused at once instead of
            // running into a timeout.
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            address.replace(QStringLiteral("{closed}"), QStringLiteral("https://127.0.0.1:%1").arg(probe.serverPort()));
            probe.close();
        }
        // replace() changes address in place, so the checks further down see the final address and
        // no longer the placeholder.
        QCOMPARE(h.openUpdate(address.replace(QStringLiteral("{base}"), h.downloadsBase())), QString());
        auto *vm = h.vm<UpdateViewModel>();
        QTRY_COMPARE_WITH_TIMEOUT(vm->phase(), int(UpdateViewModel::Failed), kTimeout);
        QCOMPARE(h.textOf(QStringLiteral("phaseText")), QStringLiteral("Ошибка!"));
        QCOMPARE(h.textOf(QStringLiteral("errorText")), errorText);
        QVERIFY(h.shows(QStringLiteral("retryButton")));
        // Without a complete file there is nothing to install, so retry is the one way on, and the
        // reported path must be empty too.
        QVERIFY(!h.shows(QStringLiteral("installUpdateButton")));
        QVERIFY(vm->downloadedPath().isEmpty());
        // A failed download leaves no file behind.
        if (!vm->downloadFolder().isEmpty())
            QCOMPARE(QDir(vm->downloadFolder()).entryList(QDir::Files | QDir::Hidden), QStringList());
        if (address.contains(u"size=500")) {
            QTest::qWait(100);
            h.screenshot(QStringLiteral("update_failed.png"));
        }
        // The plain http address must be refused before anything is sent.
        if (address.startsWith(http))
            QCOMPARE(h.requestsTo("/files/blob"), 0);
        if (fault == u"redirect to http") {
            // The one request is the one that was answered with the redirect. Its target has the
            // same path, so a second served request would have raised this count.
            QCOMPARE(h.requestsTo("/files/blob"), 1);
            QTest::qWait(100);
            h.screenshot(QStringLiteral("update_redirect_refused.png"));
        }
    }

    void httpFailureAndRetry()
    {
        UpdateApp h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        zyn::demo::FaultRule rule;
        rule.pathPrefix = "/files/blob";
        rule.host = "downloads";
        rule.status = 503;
        // The fault is used up by the first request, so the retry below gets a normal answer.
        rule.times = 1;
        h.demo.service->addFault(rule);
        QCOMPARE(h.openUpdate(h.downloadsBase() + QStringLiteral("/files/blob?size=2048")), QString());
        auto *vm = h.vm<UpdateViewModel>();
        QTRY_COMPARE_WITH_TIMEOUT(vm->phase(), int(UpdateViewModel::Failed), kTimeout);
        // Qt's "Error transferring ... server replied: Service Unavailable" goes to the log only.
        QCOMPARE(h.textOf(QStringLiteral("errorText")), QStringLiteral("Сервер временно недоступен (ошибка 503)"));
        // "Заново" downloads again.
        h.click(h.named(QStringLiteral("retryButton")));
        QTRY_COMPARE_WITH_TIMEOUT(vm->phase(), int(UpdateViewModel::Downloaded), kTimeout);
        // The retry runs in the same view model and must end with the complete 2048 bytes, with
        // nothing left over from the failed attempt.
        QCOMPARE(QFileInfo(vm->downloadedPath()).size(), 2048);
        QCOMPARE(QFileInfo(vm->downloadedPath()).fileName(), QStringLiteral("zyn_update.exe"));
    }

    void leavingDuringTheDownloadCancelsIt()
    {
        UpdateApp h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        zyn::demo::FaultRule rule;
        rule.pathPrefix = "/files/blob";
        rule.host = "downloads";
        // At 400000 bytes a second the 4000000 bytes need about ten seconds. Progress passes 0.15
        // after 600000 bytes, roughly a second and a half, which leaves plenty of time to go back
        // during the download.
        rule.trickleBytesPerSecond = 400000;
        h.demo.service->addFault(rule);
        // Opened first so that the back button has a screen to return to, one that could also show
        // a stray message.
        QQuickWindow *w = h.open(QStringLiteral("/v"), QStringLiteral("aboutScreen"));
        QVERIFY(w);
        QCOMPARE(h.openUpdate(h.downloadsBase() + QStringLiteral("/files/blob?size=4000000")), QString());
        auto *vm = h.vm<UpdateViewModel>();
        QTRY_VERIFY_WITH_TIMEOUT(vm->progress() > 0.15, kTimeout);
        QCOMPARE(vm->phase(), int(UpdateViewModel::Downloading));
        QCOMPARE(h.textOf(QStringLiteral("phaseText")), QStringLiteral("Загрузка обновления…"));
        QVERIFY(h.shows(QStringLiteral("progressFill")));
        h.screenshot(QStringLiteral("update_downloading.png"));
        // Noted now, because leaving the screen ends the view model. The partial file must exist
        // at this point, or its later absence would prove nothing.
        const QString folder = vm->downloadFolder();
        QVERIFY(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("zyn_update.exe"))));

        h.click(h.named(QStringLiteral("backButton")));
        QTRY_COMPARE(h.app->router()->currentPage().screen, QStringLiteral("AboutScreen"));
        // No message anywhere, and the partial file is gone.
        QTRY_VERIFY(!QFileInfo::exists(folder));
        // Time for a late error from the aborted request to surface, as a dialog or as a message
        // on the about screen.
        QTest::qWait(500);
        QVERIFY(h.app->dialogs()->openDialogs().isEmpty());
        QVERIFY(!h.shows(QStringLiteral("messageText")));
        // Leaving a download is not an update, so the application must not have been asked to
        // exit.
        QCOMPARE(h.exits, 0);
    }

    // "Отменить" stops the download, shown with its size and speed, and removes what it had written;
    // "Заново" starts it again.
    void cancelButtonStopsTheDownload()
    {
        UpdateApp h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        zyn::demo::FaultRule rule;
        rule.pathPrefix = "/files/blob";
        rule.host = "downloads";
        rule.trickleBytesPerSecond = 400000;
        // Only the first download is slowed down; the retry at the end runs at full speed.
        rule.times = 1;
        h.demo.service->addFault(rule);
        QCOMPARE(h.openUpdate(h.downloadsBase() + QStringLiteral("/files/blob?size=4000000")), QString());
        auto *vm = h.vm<UpdateViewModel>();
        QVERIFY(h.shows(QStringLiteral("cancelDownloadButton")));
        QCOMPARE(
            h.named(QStringLiteral("cancelDownloadButton"))->property("label").toString(), QStringLiteral("Отменить"));
        // The downloads screen's figures: received / total · speed, once a speed is measured.
        static const QRegularExpression line(QStringLiteral(R"(^\d+(\.\d)? (B|KB|MB) / 3\.8 MB · \d+\.\d (KB|MB)/с$)"));
        // The total reads 3.8 MB because 4000000 / 1048576 = 3.81. The text does not match until a
        // speed has been measured, hence the wait.
        QTRY_VERIFY_WITH_TIMEOUT(line.match(h.textOf(QStringLiteral("downloadStatusText"))).hasMatch(), kTimeout);
        // The label must show the view model's line as it is. No events run between the two reads,
        // so both show the same moment.
        QCOMPARE(vm->statusLine(), h.textOf(QStringLiteral("downloadStatusText")));
        QTest::qWait(100);
        h.screenshot(QStringLiteral("update_downloading_status.png"));
        const QString folder = vm->downloadFolder();
        QVERIFY(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("zyn_update.exe"))));

        h.click(h.named(QStringLiteral("cancelDownloadButton")));
        // Cancelling has a phase of its own, apart from Failed: the screen shows no error text but
        // still offers a retry.
        QTRY_COMPARE(vm->phase(), int(UpdateViewModel::Cancelled));
        QCOMPARE(h.textOf(QStringLiteral("phaseText")), QStringLiteral("Загрузка отменена"));
        QVERIFY(!h.shows(QStringLiteral("cancelDownloadButton")));
        QVERIFY(!h.shows(QStringLiteral("downloadStatusText")));
        QVERIFY(!h.shows(QStringLiteral("errorText")));
        QVERIFY(h.shows(QStringLiteral("retryButton")));
        // The partial file is removed on cancelling already, not just when the screen is left.
        // Hidden files are listed too, so a renamed remainder would be found.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());
        // The stopped download stays stopped: nothing more arrives, the screen stays as it is.
        QTest::qWait(500);
        QCOMPARE(vm->phase(), int(UpdateViewModel::Cancelled));
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());
        QCOMPARE(h.app->router()->currentPage().screen, QStringLiteral("UpdateScreen"));

        h.click(h.named(QStringLiteral("retryButton")));
        QTRY_COMPARE_WITH_TIMEOUT(vm->phase(), int(UpdateViewModel::Downloaded), kTimeout);
        // The full size shows that the retry fetched the whole file.
        QCOMPARE(QFileInfo(vm->downloadedPath()).size(), 4000000);
    }

    // A copy that the system's package manager updates (here: the install step's marker beside its
    // executable) is told of a newer version, with the version, and offered nothing to install: in
    // the home screen's prompt, on the about screen, and on the update screen if it is reached.
    void packageManagedCopyOnlyTellsOfTheUpdate()
    {
        // Built like an installation prefix: the executable's folder is bin, and the marker lies
        // under share/zyn beside it. It is declared before the application, so it is removed after
        // it.
        QTemporaryDir prefix;
        QVERIFY(prefix.isValid());
        QVERIFY(QDir().mkpath(prefix.filePath(QStringLiteral("bin"))));
        QVERIFY(testpkg::writeFile(prefix.filePath(QStringLiteral("share/zyn/package-managed")), "\n"));
        // The empty key and the zero keep the defaults; only the executable's folder differs.
        UpdateApp h({}, 0, prefix.filePath(QStringLiteral("bin")));
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        QVERIFY(h.app->packageManaged());
        // Set before run(), so that the home screen's first check already gets the offer.
        h.demo.service->setUpdateOffer({.version = 20502, .changelog = "Исправления", .packagePath = {}});
        QQuickWindow *w = h.run();
        QVERIFY(w);
        // Looked up again on each try, because the note does not exist until the prompt is built.
        QQuickItem *note = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((note = h.named(QStringLiteral("packageManagerText"))) && note->isVisible(), kTimeout);
        QCOMPARE(h.textOf(QStringLiteral("packageManagerText")),
            QStringLiteral("Обновление устанавливается через менеджер пакетов"));
        QCOMPARE(h.textOf(QStringLiteral("offeredVersionText")), QStringLiteral("Новая версия: 20502"));
        QCOMPARE(h.textOf(QStringLiteral("changelogText")), QStringLiteral("Исправления"));
        // Install and skip exist in the prompt but are hidden; cancel is the way to close it.
        QVERIFY(!h.named(QStringLiteral("installButton"))->isVisible());
        QVERIFY(!h.named(QStringLiteral("skipButton"))->isVisible());
        QTest::qWait(250);
        h.screenshot(QStringLiteral("home_update_prompt_package_managed.png"));
        h.click(h.named(QStringLiteral("cancelButton")));
        QTRY_VERIFY(h.app->dialogs()->openDialogs().isEmpty());
        // The home screen is still the only page, so closing the prompt led nowhere.
        QCOMPARE(h.app->router()->depth(), 1);

        QVERIFY(h.open(QStringLiteral("/v"), QStringLiteral("aboutScreen")));
        h.click(h.named(QStringLiteral("checkUpdateButton")));
        QTRY_COMPARE_WITH_TIMEOUT(h.textOf(QStringLiteral("messageText")),
            QStringLiteral("Доступна новая версия: 20502. Обновление устанавливается через менеджер пакетов"),
            kTimeout);
        // On the about screen a plain message replaces the prompt. The pause gives a dialog time
        // to appear before its absence is checked.
        QTest::qWait(300);
        QVERIFY(h.app->dialogs()->openDialogs().isEmpty());
        QVERIFY(!h.named(QStringLiteral("installButton")));
        h.screenshot(QStringLiteral("about_package_managed.png"));

        // Opens the update screen directly by its route, which the prompts of such a copy do not
        // do.
        QCOMPARE(h.openUpdate(h.downloadsBase() + QStringLiteral("/files/blob?size=4096")), QString());
        auto *vm = h.vm<UpdateViewModel>();
        QTRY_COMPARE(vm->phase(), int(UpdateViewModel::Failed));
        QCOMPARE(
            h.textOf(QStringLiteral("errorText")), QStringLiteral("Обновление устанавливается через менеджер пакетов"));
        // The refusal comes before the download: the service has seen no request for the file.
        QCOMPARE(h.requestsTo("/files/blob"), 0);
    }

    // From the about screen to the new version running: the package builder's signed package is
    // offered by the stand-in, installed through the interface, and the real helper waits for this
    // application to end, swaps the installation and starts the new build, which reports its
    // version. Its twin: a new version that dies at once is rolled back.
    void installsThroughTheInterface_data()
    {
        QTest::addColumn<bool>("newVersionDies");
        QTest::newRow("new version runs") << false;
        QTest::newRow("new version dies at once") << true;
    }

    void installsThroughTheInterface()
    {
        QFETCH(bool, newVersionDies);
        // Holds the key, the release folder and the package. It is declared before the
        // application, so these files outlive it.
        QTemporaryDir work;
        QVERIFY(work.isValid());
        const QString tool = zyn::test::makePackageBinary();
        const QString secretKey = work.filePath(QStringLiteral("publisher.key"));
        // keygen prints the public half, which becomes the application's publisher key further
        // down.
        QByteArray publicKey;
        QCOMPARE(
            testpkg::runTool(tool, {QStringLiteral("keygen"), QStringLiteral("--secret-key"), secretKey}, &publicKey),
            0);
        // Creates the target folder first, because QFile::copy does not, and sets the source's
        // permissions so that the copy can be run.
        const auto copyExecutable = [](const QString &from, const QString &to) {
            QDir().mkpath(QFileInfo(to).path());
            return QFile::copy(from, to) && QFile::setPermissions(to, QFile::permissions(from));
        };
        const QString input = work.filePath(QStringLiteral("release"));
        // The same program plays the old and the new zyn.exe. The two are told apart by the stamp
        // that comes with the package and by new.txt and old.txt.
        QVERIFY(copyExecutable(zyn::test::standinBinary(), QDir(input).filePath(QStringLiteral("zyn.exe"))));
        // The real helper this time, so the waiting, the swap and the rollback are really carried
        // out.
        QVERIFY(copyExecutable(zyn::test::helperBinary(), QDir(input).filePath(QStringLiteral("ZYNApplyUpdate.exe"))));
        QVERIFY(testpkg::writeFile(QDir(input).filePath(QStringLiteral("data/new.txt")), "new version"));
        // The file travels in the package, so it affects the new version alone. The old one has no
        // such file and can run again after the rollback.
        if (newVersionDies)
            QVERIFY(testpkg::writeFile(QDir(input).filePath(QStringLiteral("exit-at-once")), "dies at start"));
        const QString package = work.filePath(QStringLiteral("ZYN_2.5.2.exe"));
        QCOMPARE(testpkg::runTool(tool,
                     {QStringLiteral("build"), QStringLiteral("--input"), input, QStringLiteral("--output"), package,
                         QStringLiteral("--stamp"), QStringLiteral("2.5.2 (20502)"), QStringLiteral("--sign-key"),
                         secretKey, QStringLiteral("--version-code"), QStringLiteral("20502")}),
            0);

        // The application trusts the key made above, so the package passes the real signature
        // check.
        UpdateApp h(QString::fromLatin1(publicKey.trimmed()));
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        // Read only now, because the constructor of UpdateApp is what points LOCALAPPDATA into the
        // test's home.
        const QString base = qEnvironmentVariable("LOCALAPPDATA") + QStringLiteral("/ZYN");
        const QString runtime = base + QStringLiteral("/runtime");
        const QString marker = h.demo.home->filePath(QStringLiteral("started.jsonl"));
        // These variables are inherited by the helper and then by the zyn.exe it starts, which is
        // how settings reach a process that the test does not start itself.
        qputenv("ZYN_STANDIN_MARKER", marker.toUtf8());
        qputenv("ZYN_STANDIN_LOCK_BASE", base.toUtf8());
        // Long enough for the helper to find the new program running, and well within the 15
        // seconds allowed at the end for the lock to become free.
        qputenv("ZYN_STANDIN_RUN_MS", "3000");
        // The installed version, and this application running from it.
        QVERIFY(copyExecutable(zyn::test::standinBinary(), runtime + QStringLiteral("/zyn.exe")));
        QVERIFY(testpkg::writeFile(runtime + QStringLiteral("/old.txt"), "old version"));
        // Holds the run lock in shared mode, as the running application would. The helper cannot
        // swap the folders until exitApplication() lets it go.
        h.runLock = zyn::update::RunLock::acquire(base, zyn::update::RunLock::Mode::Shared, std::chrono::seconds(5));
        QVERIFY(h.runLock);

        QQuickWindow *w = h.open(QStringLiteral("/v"), QStringLiteral("aboutScreen"));
        QVERIFY(w);
        QTRY_VERIFY_WITH_TIMEOUT(h.requestsTo("pcversion") >= 1, kTimeout);
        QTest::qWait(200);
        h.demo.service->setUpdateOffer({.version = 20502, .changelog = "2.5.2", .packagePath = package.toStdString()});
        h.click(h.named(QStringLiteral("checkUpdateButton")));
        QQuickItem *install = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (install = h.named(QStringLiteral("installButton"))) && install->isVisible(), kTimeout);
        h.click(install);
        // The view model exists only once the update screen is up, so its appearance is awaited
        // before it is used.
        QTRY_VERIFY_WITH_TIMEOUT(h.vm<UpdateViewModel>(), kTimeout);
        auto *vm = h.vm<UpdateViewModel>();
        QTRY_COMPARE_WITH_TIMEOUT(vm->phase(), int(UpdateViewModel::Downloaded), kTimeout);
        h.click(h.named(QStringLiteral("installUpdateButton")));
        // The exit is requested once, after the hand-over to the helper. As the process stays
        // alive here, the phase is still Installing and the screen can be examined.
        QTRY_COMPARE_WITH_TIMEOUT(h.exits, 1, kTimeout);
        QCOMPARE(vm->phase(), int(UpdateViewModel::Installing));
        QCOMPARE(vm->progress(), 1.0);
        // The screen cannot be left while it installs: the back arrow is inactive.
        QQuickItem *back = h.named(QStringLiteral("backButton"));
        QVERIFY(back->isVisible());
        QVERIFY(!back->isEnabled());
        // Both ways back are tried, the arrow by mouse and the Escape key; neither may leave the
        // screen.
        QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, centerOf(back));
        h.press(Qt::Key_Escape);
        QTest::qWait(200);
        QCOMPARE(h.app->router()->currentPage().screen, QStringLiteral("UpdateScreen"));

        // Each start appends one line that ends in a newline, so the last piece after splitting is
        // empty or unfinished and the one before it is the last whole line. "a\nb\n" gives "a",
        // "b" and "", and index 3 - 2 = 1 picks "b". With no whole line yet the result is an empty
        // object.
        const auto lastStart = [&] {
            const QList<QByteArray> lines = testpkg::readFile(marker).split('\n');
            return lines.size() >= 2 ? QJsonDocument::fromJson(lines.at(lines.size() - 2)).object() : QJsonObject();
        };
        const QString log = base + QStringLiteral("/update.log");
        // Compares the whole text after the "] " that closes the line's prefix, so changing
        // prefixes do not matter and a longer message with the same beginning does not match.
        const auto logHas = [&](const QString &text) {
            for (const QString &line : testpkg::logLines(log))
                if (line.endsWith(QStringLiteral("] ") + text))
                    return true;
            return false;
        };
        if (!newVersionDies) {
            QTRY_VERIFY_WITH_TIMEOUT(logHas(QStringLiteral("update finished")), 30000);
            // The new build runs from the installation folder and reports its version.
            const QJsonObject started = lastStart();
            // The path alone would fit the old build too; the stamp shows that the packaged one is
            // running.
            QCOMPARE(started.value(QStringLiteral("exe")).toString(), runtime + QStringLiteral("/zyn.exe"));
            QCOMPARE(started.value(QStringLiteral("stamp")).toString(), QStringLiteral("2.5.2 (20502)"));
            QVERIFY(logHas(QStringLiteral("the new zyn.exe is running")));
            QCOMPARE(testpkg::readFile(runtime + QStringLiteral("/data/new.txt")), QByteArray("new version"));
            // The folder was replaced and not merged, or the old file would still be there.
            QVERIFY(!QFileInfo::exists(runtime + QStringLiteral("/old.txt")));
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(logHas(QStringLiteral("rolled back to the previous version")), 30000);
            QVERIFY(logHas(QStringLiteral("the new zyn.exe exited before it started running")));
            QVERIFY(!logHas(QStringLiteral("update finished")));
            // The restored build has no stamp, and its start may come after the log line, so it is
            // awaited. An empty object has an empty stamp as well, which is why the path is
            // checked with it.
            QTRY_VERIFY_WITH_TIMEOUT(lastStart().value(QStringLiteral("stamp")).toString().isEmpty()
                    && lastStart().value(QStringLiteral("exe")).toString() == runtime + QStringLiteral("/zyn.exe"),
                10000);
            // The old content is back where the new version had been put.
            QCOMPARE(testpkg::readFile(runtime + QStringLiteral("/old.txt")), QByteArray("old version"));
        }
        // Whatever runs now ends before the folders go.
        QVERIFY(zyn::update::RunLock::acquire(base, zyn::update::RunLock::Mode::Exclusive, std::chrono::seconds(15)));
        // The environment belongs to the whole test process, so programs started by later tests
        // would otherwise take this folder over.
        qunsetenv("ZYN_STANDIN_LOCK_BASE");
    }

    void installerFailureShowsAsBadState()
    {
        UpdateApp h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        QByteArray bytes(4096, Qt::Uninitialized);
        // The fixed seed gives the same bytes on every run. 4096 of them pass the download's size
        // check, so the failure comes from the installer reading the package.
        QRandomGenerator gen(7);
        for (char &c : bytes)
            c = char(gen.generate() & 0xFF);
        const QString packagePath = writeBytes(h.demo.home->filePath(QStringLiteral("broken.exe")), bytes);
        h.demo.service->setUpdateOffer({.version = 20502, .changelog = {}, .packagePath = packagePath.toStdString()});
        QCOMPARE(h.openUpdate(h.downloadsBase() + QStringLiteral("/updates/ZYN_20502.exe")), QString());
        auto *vm = h.vm<UpdateViewModel>();
        // The download does not look into the package, so the damage is not noticed before
        // installing.
        QTRY_COMPARE_WITH_TIMEOUT(vm->phase(), int(UpdateViewModel::Downloaded), kTimeout);
        h.click(h.named(QStringLiteral("installUpdateButton")));
        QTRY_COMPARE_WITH_TIMEOUT(vm->phase(), int(UpdateViewModel::Failed), kTimeout);
        QCOMPARE(h.textOf(QStringLiteral("errorText")),
            QStringLiteral("Bad state: Пакет обновления повреждён (нет маркера ZYNPKG1)"));
        QVERIFY(h.shows(QStringLiteral("retryButton")));
        // The back button is inactive during an installation and must work again once that has
        // failed.
        QVERIFY(h.named(QStringLiteral("backButton"))->isEnabled());
        QTest::qWait(300);
        // A failed installation must not close the application, even after a short wait.
        QCOMPARE(h.exits, 0);
        // "Заново" after an installation failure downloads again.
        h.click(h.named(QStringLiteral("retryButton")));
        QTRY_COMPARE_WITH_TIMEOUT(vm->phase(), int(UpdateViewModel::Downloaded), kTimeout);
    }
};

// Qt Quick windows need a GUI application object, which this macro creates. The moc include below
// is required because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestUpdateScreens)
#include "test_update_screens.moc"
