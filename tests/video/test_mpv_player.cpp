// The local video engine (MpvPlayer, libmpv) on real files made with ffmpeg: MP4 and WebM play
// with their time advancing, an exact seek lands where it was asked, audio and embedded subtitle
// tracks are listed and switched, frames come rendered at the size asked for (the picture in its
// aspect, bars around it), and what cannot be played fails with its reason, reaching nothing on the
// network meanwhile.
#include "video/mpv_player.h"

#include "media_files.h"
#include "test_artefacts.h"
#include "test_files.h"
#include "test_paths.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using namespace zyn;

namespace {

constexpr int kPlayTimeout = 20000;

QString mediaDir()
{
    return zyn::test::buildDir() + QStringLiteral("/test-media");
}

QString made(media::Kind kind)
{
    QString error;
    const QString path = media::make(kind, mediaDir(), &error);
    if (path.isEmpty())
        qWarning("%s", qPrintable(error));
    return path;
}

bool reddish(QRgb c)
{
    return qRed(c) > 180 && qGreen(c) < 80 && qBlue(c) < 80;
}

bool blackish(QRgb c)
{
    return qRed(c) < 30 && qGreen(c) < 30 && qBlue(c) < 30;
}

} // namespace

class TestMpvPlayer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Made once for every case below.
        for (const media::Kind kind : {media::Kind::Mp4, media::Kind::WebM, media::Kind::Tracks, media::Kind::Red})
            QVERIFY(!made(kind).isEmpty());
    }

    void playsWithTimeAdvancing_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<qint64>("durationMs");
        QTest::newRow("MP4, H.264 and AAC") << int(media::Kind::Mp4) << qint64(6000);
        QTest::newRow("WebM, VP9 and Opus") << int(media::Kind::WebM) << qint64(4000);
    }
    void playsWithTimeAdvancing()
    {
        QFETCH(int, kind);
        QFETCH(qint64, durationMs);
        MpvPlayer player;
        player.setFrameSize({320, 180});
        player.open(made(media::Kind(kind)));
        QTRY_COMPARE_WITH_TIMEOUT(player.state(), MpvPlayer::State::Playing, kPlayTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(player.durationMs() - durationMs) < 300, kPlayTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(player.videoSize(), QSize(320, 180), kPlayTimeout);
        const qint64 early = player.positionMs();
        QTRY_VERIFY_WITH_TIMEOUT(player.positionMs() > early + 500, kPlayTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(player.frameSerial() > 3, kPlayTimeout);
        QCOMPARE(player.frame().size(), QSize(320, 180));
        QCOMPARE(player.failure(), MpvPlayer::Failure::None);
        // Its end: the last picture stays, and playing again starts over.
        QTRY_COMPARE_WITH_TIMEOUT(player.state(), MpvPlayer::State::Ended, kPlayTimeout);
        player.setPaused(false);
        QTRY_COMPARE_WITH_TIMEOUT(player.state(), MpvPlayer::State::Playing, kPlayTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(player.positionMs() < durationMs / 2, kPlayTimeout);
    }

    // Paused, a seek shows the picture of the new place and stays paused there; a seek by an
    // offset goes from where it stands.
    void exactSeeksLandWhereAsked()
    {
        MpvPlayer player;
        player.open(made(media::Kind::Mp4), 0, true);
        QTRY_COMPARE_WITH_TIMEOUT(player.state(), MpvPlayer::State::Paused, kPlayTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(player.durationMs() > 0, kPlayTimeout);
        QSignalSpy restarted(&player, &MpvPlayer::restarted);
        QElapsedTimer clock;
        clock.start();
        player.seekTo(4300);
        QTRY_VERIFY_WITH_TIMEOUT(!restarted.isEmpty(), kPlayTimeout);
        qInfo("the seek took %lld ms", clock.elapsed());
        // Exact: to the frame (10 fps), not to a keyframe seconds away.
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(player.positionMs() - 4300) <= 100, kPlayTimeout);
        QCOMPARE(player.state(), MpvPlayer::State::Paused);
        player.seekBy(-3000);
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(player.positionMs() - 1300) <= 100, kPlayTimeout);
        // Never before the start nor past the end.
        player.seekBy(-60000);
        QTRY_VERIFY_WITH_TIMEOUT(player.positionMs() <= 100, kPlayTimeout);
    }

    // Opened at a place: it starts there.
    void opensAtAPlace()
    {
        MpvPlayer player;
        player.open(made(media::Kind::Mp4), 3000, true);
        QTRY_COMPARE_WITH_TIMEOUT(player.state(), MpvPlayer::State::Paused, kPlayTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(player.positionMs() - 3000) <= 100, kPlayTimeout);
    }

    void audioAndSubtitleTracksAreListedAndSwitched()
    {
        MpvPlayer player;
        QSignalSpy tracks(&player, &MpvPlayer::tracksChanged);
        player.open(made(media::Kind::Tracks));
        QTRY_VERIFY_WITH_TIMEOUT(player.audioTracks().size() == 2, kPlayTimeout);
        const QList<MediaTrack> audio = player.audioTracks();
        // An MP4 keeps languages, not track titles.
        QCOMPARE(audio[0].language, QStringLiteral("rus"));
        QCOMPARE(audio[1].language, QStringLiteral("eng"));
        QCOMPARE(audio[0].channels, 1);
        QVERIFY(audio[1].isDefault);
        QCOMPARE(audio[0].codec, QStringLiteral("aac"));
        // The file's default track plays first.
        QTRY_COMPARE_WITH_TIMEOUT(player.audioTrack(), audio[1].id, kPlayTimeout);
        QCOMPARE(player.subtitleTracks().size(), 1);
        QCOMPARE(player.subtitleTracks()[0].language, QStringLiteral("rus"));

        player.setAudioTrack(audio[0].id);
        QTRY_COMPARE_WITH_TIMEOUT(player.audioTrack(), audio[0].id, kPlayTimeout);
        const int sid = player.subtitleTracks()[0].id;
        player.setSubtitleTrack(sid);
        QTRY_COMPARE_WITH_TIMEOUT(player.subtitleTrack(), sid, kPlayTimeout);
        player.setSubtitleTrack(0);
        QTRY_COMPARE_WITH_TIMEOUT(player.subtitleTrack(), 0, kPlayTimeout);
        QVERIFY(!tracks.isEmpty());
    }

    // The frame is the size asked for: a 16:9 picture in a square has black bars above and below.
    void framesComeAtTheSizeAskedFor()
    {
        MpvPlayer player;
        player.setFrameSize({400, 400});
        player.open(made(media::Kind::Red), 0, true);
        QTRY_COMPARE_WITH_TIMEOUT(player.state(), MpvPlayer::State::Paused, kPlayTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(!player.frame().isNull() && player.frame().size() == QSize(400, 400), kPlayTimeout);
        QImage frame = player.frame();
        QVERIFY(zyn::test::keepArtefact(frame, QStringLiteral("mpv_frame_square.png")));
        QVERIFY2(reddish(frame.pixel(200, 200)), qPrintable(QString::number(frame.pixel(200, 200), 16)));
        QVERIFY(blackish(frame.pixel(200, 10)));
        QVERIFY(blackish(frame.pixel(200, 390)));
        // A new size: the same picture again at it, paused as it is.
        player.setFrameSize({640, 360});
        QTRY_VERIFY_WITH_TIMEOUT(player.frame().size() == QSize(640, 360), kPlayTimeout);
        frame = player.frame();
        QVERIFY(reddish(frame.pixel(320, 10)));
        QVERIFY(reddish(frame.pixel(320, 180)));
    }

    void setsItsVolumeAndMute()
    {
        MpvPlayer player;
        player.open(made(media::Kind::Mp4), 0, true);
        QTRY_COMPARE_WITH_TIMEOUT(player.state(), MpvPlayer::State::Paused, kPlayTimeout);
        player.setVolume(35);
        QTRY_COMPARE_WITH_TIMEOUT(player.volume(), 35, kPlayTimeout);
        player.setMuted(true);
        QTRY_VERIFY_WITH_TIMEOUT(player.muted(), kPlayTimeout);
        player.setVolume(140);
        QTRY_COMPARE_WITH_TIMEOUT(player.volume(), 100, kPlayTimeout);
    }

    // What cannot be played fails with its reason. A playlist or an HLS index in place of the
    // video is no video: nothing it names is opened, the loopback address it names sees no request.
    void whatCannotBePlayedFails_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("failure");
        QTest::newRow("random bytes") << "broken.mp4" << QByteArray(64 * 1024, '\x5a')
                                      << int(MpvPlayer::Failure::UnknownFormat);
        QTest::newRow("empty") << "empty.mp4" << QByteArray() << int(MpvPlayer::Failure::UnknownFormat);
        QTest::newRow("an HLS index naming a loopback segment")
            << "index.mp4"
            << QByteArray("#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2,\nhttp://127.0.0.1:%PORT%/seg.ts\n"
                          "#EXT-X-ENDLIST\n")
            << int(MpvPlayer::Failure::UnknownFormat);
        QTest::newRow("a playlist naming a loopback address")
            << "list.mp4" << QByteArray("#EXTM3U\nhttp://127.0.0.1:%PORT%/film.mp4\n")
            << int(MpvPlayer::Failure::UnknownFormat);
        QTest::newRow("missing") << "" << QByteArray() << int(MpvPlayer::Failure::Unreadable);
    }
    void whatCannotBePlayedFails()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(int, failure);
        QTcpServer outside;
        QVERIFY(outside.listen(QHostAddress::LocalHost));
        QTemporaryDir dir;
        const QString path = dir.filePath(name.isEmpty() ? QStringLiteral("absent.mp4") : name);
        if (!name.isEmpty())
            writeFile(path, QByteArray(bytes).replace("%PORT%", QByteArray::number(outside.serverPort())));
        MpvPlayer player;
        QSignalSpy states(&player, &MpvPlayer::stateChanged);
        player.open(path);
        QTRY_COMPARE_WITH_TIMEOUT(player.state(), MpvPlayer::State::Failed, kPlayTimeout);
        QCOMPARE(int(player.failure()), failure);
        QVERIFY(!player.detail().isEmpty());
        // Nothing else is opened after it (the engine would have gone on to the list's entries).
        QTest::qWait(500);
        QCOMPARE(player.state(), MpvPlayer::State::Failed);
        QVERIFY(!outside.hasPendingConnections());
        QVERIFY(!outside.waitForNewConnection(0));
    }

    // Without libmpv (not installed) the engine says so, and nothing breaks. Run in a process of
    // its own, since a loaded library stays loaded.
    void withoutTheLibraryItFailsToStart()
    {
        if (qEnvironmentVariable("ZYN_LIBMPV") == u"/nonexistent/libmpv.so.2") {
            MpvPlayer player;
            player.setFrameSize({64, 36});
            player.open(made(media::Kind::Mp4));
            QCOMPARE(player.state(), MpvPlayer::State::Failed);
            QCOMPARE(player.failure(), MpvPlayer::Failure::EngineMissing);
            QVERIFY2(player.detail().contains(QStringLiteral("libmpv is not installed")), qPrintable(player.detail()));
            player.seekTo(1000);
            player.setPaused(false);
            player.setAudioTrack(1);
            QCOMPARE(player.frame(), QImage());
            return;
        }
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZYN_LIBMPV"), QStringLiteral("/nonexistent/libmpv.so.2"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("withoutTheLibraryItFailsToStart")});
        QVERIFY(child.waitForFinished(60000));
        const QByteArray output = child.readAll();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
        QVERIFY2(output.contains("PASS   : TestMpvPlayer::withoutTheLibraryItFailsToStart()"), output.constData());
    }

    void onlyLocalFilesAreOpened_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("web address") << "https://127.0.0.1:1/film.mp4";
        QTest::newRow("file address") << "file:///tmp/film.mp4";
        QTest::newRow("relative path") << "film.mp4";
        QTest::newRow("nothing") << "";
    }
    void onlyLocalFilesAreOpened()
    {
        QFETCH(QString, address);
        MpvPlayer player;
        player.open(address);
        QCOMPARE(player.state(), MpvPlayer::State::Failed);
        QCOMPARE(player.failure(), MpvPlayer::Failure::NotLocal);
    }
};

QTEST_MAIN(TestMpvPlayer)
#include "test_mpv_player.moc"
