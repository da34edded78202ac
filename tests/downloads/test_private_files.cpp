// What the application keeps in its root folder is its user's alone: every file 0600 and every
// folder 0700, from the first start on and for what an earlier version left readable to others. The
// videos the user saves to a folder of their own keep the modes the user's system gives them.
#include "app_fixture.h"
#include "core/async.h"
#include "data/db/sqlite_db.h"
#include "data/downloads/movie_download_manager.h"
#include "platform/save_dialog.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <sys/stat.h>

namespace {

class AnsweringDialog : public zyn::SaveDialog
{
public:
    std::optional<QString> answer;
    QCoro::Task<std::optional<QString>> askSavePath(QString, QString) override
    {
        co_return std::optional<QString>(answer);
    }
};

mode_t modeOf(const QString &path)
{
    struct stat st
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : mode_t(07777);
}

void setMode(const QString &path, mode_t mode)
{
    QVERIFY2(::chmod(QFile::encodeName(path).constData(), mode) == 0, qPrintable(path));
}

// The process's umask: what a file made without an explicit mode gets taken off.
mode_t processUmask()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

struct Tree
{
    QStringList wrong; // "path mode" of every entry that is not owner-only
    int files = 0;
    int folders = 0;
};

// `root` and everything under it; symbolic links are not followed.
Tree walk(const QString &root)
{
    Tree t;
    const auto check = [&t](const QString &path) {
        struct stat st
        {
        };
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || S_ISLNK(st.st_mode))
            return;
        const mode_t mode = st.st_mode & 07777;
        const bool dir = S_ISDIR(st.st_mode);
        (dir ? t.folders : t.files)++;
        if (mode != (dir ? 0700 : 0600))
            t.wrong << QStringLiteral("%1 %2").arg(path).arg(mode, 4, 8, QLatin1Char('0'));
    };
    check(root);
    QDirIterator it(
        root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        check(it.next());
    return t;
}

QString blobUrl(const AppFixture &f, int size)
{
    return QString::fromStdString(f.demo.service->hosts().base(zyn::demo::Role::Downloads))
        + QStringLiteral("/files/blob?size=%1").arg(size);
}

} // namespace

class TestPrivateFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A signed-in first start that shows the catalogue's posters and saves a video to the user's
    // folder: the database, the download list, the credential key, the picture cache, the browser
    // profile and the window state are all owner-only; the video and its folder are the user's.
    void firstStartKeepsTheRootFolderOwnerOnly()
    {
        AnsweringDialog dialog;
        AppFixture::Options o;
        o.userKey = QStringLiteral("premiumdemo2024key");
        o.edges.saveDialog = &dialog;
        AppFixture f(o);
        QVERIFY2(f.error.isEmpty(), qPrintable(f.error));
        const QString videos = f.home().filePath(QStringLiteral("Видео"));
        QVERIFY(QDir().mkpath(videos));
        setMode(videos, 0755);
        dialog.answer = videos + QStringLiteral("/film.mp4");

        QVERIFY(f.run());
        QVERIFY(QTest::qWaitFor(
            [&] {
                QQuickItem *s = f.named(QStringLiteral("splash"));
                return s && !s->isVisible();
            },
            15000));
        QVERIFY(settlePictures(f.window()->contentItem()));

        zyn::MovieDownloadManager::StartRequest request;
        request.movieId = QStringLiteral("1001");
        request.movieTitle = QStringLiteral("Фильм");
        request.url = blobUrl(f, 200000);
        const auto started = zyn::waitFor(f.composition->downloads()->startWithSaveDialog(request));
        QVERIFY(started);
        QTRY_VERIFY_WITH_TIMEOUT(
            f.composition->downloads()->findById(started->id)->status == zyn::DownloadStatus::completed, 30000);
        // The run ends: what is written on the way out (the window's place) is written too.
        f.composition.reset();
        f.app = nullptr;

        const QString root = f.rootDir();
        for (const char *name : {"storage105_6", "downloads.json", "credentials.key", "window_state.json"})
            QVERIFY2(QFileInfo::exists(QDir(root).filePath(QLatin1String(name))), name);
        QVERIFY(QFileInfo(QDir(root).filePath(QStringLiteral("webview"))).isDir());
        const Tree cache = walk(QDir(root).filePath(QStringLiteral("image_cache")));
        QVERIFY2(cache.files > 0, "no picture was cached");
        const Tree tree = walk(root);
        QVERIFY2(tree.wrong.isEmpty(), qPrintable(tree.wrong.join(u'\n')));

        QCOMPARE(modeOf(videos), mode_t(0755));
        QCOMPARE(modeOf(videos + QStringLiteral("/film.mp4")), mode_t(0666 & ~processUmask()));
    }

    // Files and folders an earlier version made readable to others are owner-only after the next
    // start, before anything is opened there; a link to the user's own folder is not followed.
    void anEarlierVersionsFilesAreMadeOwnerOnly()
    {
        QString userFolder;
        AppFixture::Options o;
        o.beforeBuild = [&userFolder](AppFixture &f) {
            const QDir root(f.rootDir());
            QVERIFY(root.mkpath(QStringLiteral("image_cache/data8/3")));
            QVERIFY(root.mkpath(QStringLiteral("webview/Default")));
            const auto write = [](const QString &path, const QByteArray &bytes) {
                QFile file(path);
                QVERIFY(file.open(QIODevice::WriteOnly));
                file.write(bytes);
            };
            write(root.filePath(QStringLiteral("downloads.json")), "[]");
            write(root.filePath(QStringLiteral("image_cache/data8/3/abc.d")), "old picture");
            write(root.filePath(QStringLiteral("webview/Default/Cookies")), "old cookies");
            {
                zyn::SqliteDb(root.filePath(QStringLiteral("storage105_6"))).setUserVersion(0);
            }
            const QStringList made = {root.path(), root.filePath(QStringLiteral("image_cache")),
                root.filePath(QStringLiteral("image_cache/data8")),
                root.filePath(QStringLiteral("image_cache/data8/3")), root.filePath(QStringLiteral("webview")),
                root.filePath(QStringLiteral("webview/Default"))};
            for (const QString &dir : made)
                setMode(dir, 0755);
            for (const char *file :
                {"downloads.json", "image_cache/data8/3/abc.d", "webview/Default/Cookies", "storage105_6"})
                setMode(root.filePath(QLatin1String(file)), 0644);

            userFolder = f.home().filePath(QStringLiteral("Фильмы"));
            QVERIFY(QDir().mkpath(userFolder));
            write(userFolder + QStringLiteral("/old.mp4"), "video");
            setMode(userFolder, 0755);
            setMode(userFolder + QStringLiteral("/old.mp4"), 0644);
            QVERIFY(QFile::link(userFolder, root.filePath(QStringLiteral("my films"))));
        };
        AppFixture f(o);
        QVERIFY2(f.error.isEmpty(), qPrintable(f.error));
        QVERIFY(!QTest::currentTestFailed());

        const Tree tree = walk(f.rootDir());
        QVERIFY2(tree.wrong.isEmpty(), qPrintable(tree.wrong.join(u'\n')));
        QVERIFY(tree.files >= 4);
        QCOMPARE(modeOf(userFolder), mode_t(0755));
        QCOMPARE(modeOf(userFolder + QStringLiteral("/old.mp4")), mode_t(0644));
        QVERIFY(QFileInfo(QDir(f.rootDir()).filePath(QStringLiteral("my films"))).isSymLink());
    }
};

QTEST_MAIN(TestPrivateFiles)
#include "test_private_files.moc"
