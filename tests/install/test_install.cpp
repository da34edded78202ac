// The installed copy: `cmake --install` into a temporary prefix, then what a packager and a user
// rely on: every piece in place, a launcher entry and metainfo that name what is installed, icons
// rendered at their sizes, no tie back to the build tree, and the installed executable starting
// from there and showing the home screen's catalogue from the stand-in service.
#include "config/app_config.h"
#include "demo_service.h"
#include "test_paths.h"
#include "update/install_kind.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <algorithm>

namespace {

const QString kAppId = QStringLiteral(ZYN_APP_ID);

// Runs a program to its end; the output (standard output and error together) goes to `output`.
bool run(const QString &program, const QStringList &arguments, QByteArray *output, int timeoutMs = 120000)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        *output = "timed out: " + process.readAll();
        return false;
    }
    *output = process.readAll();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// The value of `key` in the [Desktop Entry] group (untranslated), or empty.
QString desktopValue(const QString &file, const QString &key)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    bool inEntry = false;
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('[')))
            inEntry = line == u"[Desktop Entry]";
        else if (inEntry && line.startsWith(key + QLatin1Char('=')))
            return line.mid(key.size() + 1);
    }
    return {};
}

} // namespace

class TestInstall : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_prefix;
    QTemporaryDir m_work; // the stand-in's certificates, the client configuration, the user's home

    [[nodiscard]] QString installed(const QString &relative) const { return m_prefix.filePath(relative); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_prefix.isValid() && m_work.isValid());
        QByteArray output;
        QVERIFY2(run(QStringLiteral(ZYN_CMAKE_COMMAND),
                     {QStringLiteral("--install"), zyn::test::buildDir(), QStringLiteral("--prefix"), m_prefix.path()},
                     &output),
            output.constData());
    }

    void piecesInPlace_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("executable");
        QTest::newRow("application") << QStringLiteral("bin/zyn") << true;
        QTest::newRow("update helper") << QStringLiteral("libexec/zyn/ZYNApplyUpdate.exe") << true;
        QTest::newRow("launcher entry") << QStringLiteral("share/applications/%1.desktop").arg(kAppId) << false;
        QTest::newRow("metainfo") << QStringLiteral("share/metainfo/%1.metainfo.xml").arg(kAppId) << false;
        QTest::newRow("scalable icon") << QStringLiteral("share/icons/hicolor/scalable/apps/%1.svg").arg(kAppId)
                                       << false;
        QTest::newRow("notices") << QStringLiteral("share/doc/zyn/THIRD-PARTY-NOTICES.md") << false;
        QTest::newRow("package manager's marker") << QStringLiteral("share/zyn/package-managed") << false;
        QTest::newRow("font licence") << QStringLiteral("share/doc/zyn/OFL.txt") << false;
        QTest::newRow("Cyrillic font licence") << QStringLiteral("share/doc/zyn/Manrope-OFL.txt") << false;
        QTest::newRow("icon font licence") << QStringLiteral("share/doc/zyn/MaterialIcons-LICENSE.txt") << false;
#ifdef ZYN_BUNDLE_HLSJS
        QTest::newRow("hls.js licence") << QStringLiteral("share/doc/zyn/hls.js.LICENSE") << false;
#endif
    }
    void piecesInPlace()
    {
        QFETCH(QString, path);
        QFETCH(bool, executable);
        const QFileInfo info(installed(path));
        QVERIFY2(info.isFile() && info.size() > 0, qPrintable(path));
        QCOMPARE(info.isExecutable(), executable);
    }

    // The installed copy knows it does not update itself; the build it came from does.
    void installedCopyIsPackageManaged()
    {
        QVERIFY(zyn::update::isPackageManaged(installed(QStringLiteral("bin"))));
        QVERIFY(!zyn::update::isPackageManaged(
            QFileInfo(zyn::test::buildDir() + QStringLiteral("/bin")).absoluteFilePath()));
    }

    // Each hicolor size is a real picture of that size, drawn from the SVG (not an empty canvas).
    void iconsRendered_data()
    {
        QTest::addColumn<int>("size");
        for (const int size : {16, 22, 24, 32, 48, 64, 128, 256, 512})
            QTest::addRow("%dpx", size) << size;
    }
    void iconsRendered()
    {
        QFETCH(int, size);
        const QString file = installed(QStringLiteral("share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(kAppId));
        const QImage image(file);
        QVERIFY2(!image.isNull(), qPrintable(file));
        QCOMPARE(image.size(), QSize(size, size));
        // The tile's centre is opaque and its corner transparent (rounded).
        QCOMPARE(qAlpha(image.pixel(size / 2, size / 2)), 255);
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    }

    // The entry starts the installed executable, and its icon and the metainfo's launchable resolve.
    void entryAndMetainfoNameWhatIsInstalled()
    {
        const QString entry = installed(QStringLiteral("share/applications/%1.desktop").arg(kAppId));
        const QString exec = desktopValue(entry, QStringLiteral("Exec")).section(QLatin1Char(' '), 0, 0);
        QVERIFY(!exec.isEmpty());
        QVERIFY2(QFileInfo(installed(QStringLiteral("bin/") + exec)).isExecutable(), qPrintable(exec));
        const QString icon = desktopValue(entry, QStringLiteral("Icon"));
        QVERIFY(QFileInfo::exists(installed(QStringLiteral("share/icons/hicolor/scalable/apps/%1.svg").arg(icon))));
        QCOMPARE(desktopValue(entry, QStringLiteral("StartupWMClass")), QStringLiteral("zyn"));

        QFile metainfo(installed(QStringLiteral("share/metainfo/%1.metainfo.xml").arg(kAppId)));
        QVERIFY(metainfo.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&metainfo);
        QStringList launchables;
        QStringList screenshots;
        QString id;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == u"id")
                id = xml.readElementText();
            else if (xml.name() == u"launchable")
                launchables << xml.readElementText();
            else if (xml.name() == u"image")
                screenshots << xml.readElementText();
        }
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QCOMPARE(id, kAppId);
        QCOMPARE(launchables, QStringList {kAppId + QStringLiteral(".desktop")});
        // Every screenshot the metainfo shows is a picture committed under docs/screenshots/.
        QVERIFY(!screenshots.isEmpty());
        for (const QString &address : std::as_const(screenshots)) {
            const QString name = address.section(QLatin1Char('/'), -1);
            const QString file = zyn::test::sourceDir() + QStringLiteral("/docs/screenshots/") + name;
            QVERIFY2(!QImage(file).isNull(), qPrintable(file));
        }
    }

    // Nothing ties the installed executables to the build or source tree: no run path, and no
    // file name of either compiled into them (debugging information aside).
    void noTieToTheBuildTree_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("application") << QStringLiteral("bin/zyn");
        QTest::newRow("update helper") << QStringLiteral("libexec/zyn/ZYNApplyUpdate.exe");
    }
    void noTieToTheBuildTree()
    {
        QFETCH(QString, path);
        QByteArray dynamic;
        QVERIFY2(
            run(QStringLiteral("readelf"), {QStringLiteral("-d"), installed(path)}, &dynamic), dynamic.constData());
        QVERIFY2(!dynamic.contains("RPATH") && !dynamic.contains("RUNPATH"), dynamic.constData());
#ifdef ZYN_SANITIZED
        // GCC's AddressSanitizer names every object file's module by its full source path, whatever the
        // prefix maps say; the ordinary build answers for this.
        QSKIP("a sanitizer build names its sources in full");
#endif

        const QString stripped = m_work.filePath(QFileInfo(path).fileName() + QStringLiteral(".stripped"));
        QByteArray output;
        QVERIFY2(run(QStringLiteral("objcopy"), {QStringLiteral("--strip-debug"), installed(path), stripped}, &output),
            output.constData());
        QFile file(stripped);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(!bytes.contains((zyn::test::buildDir() + u'/').toUtf8()));
        QVERIFY(!bytes.contains((zyn::test::sourceDir() + u'/').toUtf8()));
    }

    void versionFromTheInstalledCopy()
    {
        QByteArray output;
        QVERIFY2(run(installed(QStringLiteral("bin/zyn")), {QStringLiteral("--version")}, &output), output.constData());
        const zyn::AppConfig defaults = zyn::AppConfig::defaults();
        QCOMPARE(QString::fromUtf8(output).trimmed(),
            QStringLiteral("%1 (%2)").arg(defaults.versionName).arg(defaults.versionCode));
    }

    // Started from the prefix with a bare environment (no library, plugin or QML paths, working in
    // a folder of its own), it loads the catalogue from the stand-in and builds its cards.
    void homeScreenFromTheInstalledCopy()
    {
        zyn::demo::Options options;
        options.certDir = m_work.filePath(QStringLiteral("certs")).toStdString();
        zyn::demo::DemoService service(options);
        std::string error;
        QVERIFY2(service.start(&error), error.c_str());
        const QString config = m_work.filePath(QStringLiteral("client.json"));
        QVERIFY2(service.writeClientConfig(config.toStdString(), &error), error.c_str());

        const QDir home(m_work.filePath(QStringLiteral("home")));
        QVERIFY(home.mkpath(QStringLiteral(".")));
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".local/share")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral(".cache")));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("ZYN_KEYRING"), QStringLiteral("0"));
        environment.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QStringLiteral("--no-sandbox"));

        QProcess app;
        app.setProcessEnvironment(environment);
        app.setWorkingDirectory(home.path());
        app.setProcessChannelMode(QProcess::MergedChannels);
        app.start(installed(QStringLiteral("bin/zyn")), {QStringLiteral("--config"), config});
        QVERIFY2(app.waitForStarted(), qPrintable(app.errorString()));
        const auto stop = qScopeGuard([&app] {
            app.terminate();
            if (!app.waitForFinished(10000)) {
                app.kill();
                app.waitForFinished();
            }
        });

        const auto requested = [&service](const std::string &host, const std::string &prefix) {
            const auto requests = service.requests();
            return std::any_of(requests.begin(), requests.end(),
                [&](const zyn::demo::RecordedRequest &r) { return r.host == host && r.path.rfind(prefix, 0) == 0; });
        };
        // The first catalogue page, then the posters of the cards built from it.
        QTRY_VERIFY2_WITH_TIMEOUT(
            requested("main-site", "/img/poster/") || app.state() == QProcess::NotRunning, "no poster asked", 45000);
        QVERIFY2(app.state() == QProcess::Running, app.readAll().constData());
        QVERIFY(requested("service", "/api-zyn/content/"));
    }
};

QTEST_GUILESS_MAIN(TestInstall)
#include "test_install.moc"
