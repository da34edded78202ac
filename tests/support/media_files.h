#pragma once

// Small video files made with ffmpeg (a build tool of the project, scripts/setup-debian.sh) for
// the tests that play local files: each is made once per folder and kept there.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace media {

enum class Kind
{
    // 6 s, 320x180, 10 fps, H.264 + AAC, moov first.
    Mp4,
    // 4 s, 320x180, VP9 + Opus.
    WebM,
    // 6 s of H.264 in MP4 with two mono AAC tracks (rus at 440 Hz, eng at 880 Hz, the second
    // marked default) and an embedded mov_text subtitle track in Russian. MP4 keeps no track
    // titles, only languages.
    Tracks,
    // 3 s of a plain red picture, 16:9 (for what the frames show).
    Red,
    // 40 s, 160x90 at 5 fps, long enough for a kept playback position.
    Long,
};

inline QString fileName(Kind kind)
{
    switch (kind) {
    case Kind::Mp4:
        return QStringLiteral("clip.mp4");
    case Kind::WebM:
        return QStringLiteral("clip.webm");
    case Kind::Tracks:
        return QStringLiteral("tracks.mp4");
    case Kind::Red:
        return QStringLiteral("red.mp4");
    case Kind::Long:
        return QStringLiteral("long.mp4");
    }
    return {};
}

// The ffmpeg arguments after the common ones, writing `out`.
inline QStringList recipe(Kind kind, const QString &out, const QString &subtitles)
{
    const QStringList h264 {QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
        QStringLiteral("veryfast"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")};
    switch (kind) {
    case Kind::Mp4:
        return QStringList {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                   QStringLiteral("testsrc2=size=320x180:rate=10:duration=6"), QStringLiteral("-f"),
                   QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=frequency=440:duration=6")}
        + h264
            + QStringList {QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("32k"),
                QStringLiteral("-movflags"), QStringLiteral("+faststart"), QStringLiteral("-shortest"), out};
    case Kind::WebM:
        return {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("testsrc2=size=320x180:rate=10:duration=4"), QStringLiteral("-f"), QStringLiteral("lavfi"),
            QStringLiteral("-i"), QStringLiteral("sine=frequency=440:duration=4"), QStringLiteral("-c:v"),
            QStringLiteral("libvpx-vp9"), QStringLiteral("-deadline"), QStringLiteral("realtime"),
            QStringLiteral("-b:v"), QStringLiteral("100k"), QStringLiteral("-c:a"), QStringLiteral("libopus"),
            QStringLiteral("-shortest"), out};
    case Kind::Tracks:
        return QStringList {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                   QStringLiteral("testsrc=size=320x180:rate=10:duration=6"), QStringLiteral("-f"),
                   QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=frequency=440:duration=6"),
                   QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                   QStringLiteral("sine=frequency=880:duration=6"), QStringLiteral("-i"), subtitles,
                   QStringLiteral("-map"), QStringLiteral("0"), QStringLiteral("-map"), QStringLiteral("1"),
                   QStringLiteral("-map"), QStringLiteral("2"), QStringLiteral("-map"), QStringLiteral("3")}
        + h264
            + QStringList {QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("32k"),
                QStringLiteral("-c:s"), QStringLiteral("mov_text"), QStringLiteral("-metadata:s:a:0"),
                QStringLiteral("language=rus"), QStringLiteral("-metadata:s:a:1"), QStringLiteral("language=eng"),
                QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-disposition:a:0"), QStringLiteral("0"),
                QStringLiteral("-disposition:a:1"), QStringLiteral("default"), QStringLiteral("-metadata:s:s:0"),
                QStringLiteral("language=rus"), QStringLiteral("-shortest"), out};
    case Kind::Red:
        return QStringList {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                   QStringLiteral("color=c=red:size=320x180:rate=10:duration=3")}
        + h264 + QStringList {QStringLiteral("-an"), out};
    case Kind::Long:
        return QStringList {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                   QStringLiteral("testsrc=size=160x90:rate=5:duration=40"), QStringLiteral("-f"),
                   QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=frequency=330:duration=40")}
        + h264
            + QStringList {QStringLiteral("-g"), QStringLiteral("10"), QStringLiteral("-c:a"), QStringLiteral("aac"),
                QStringLiteral("-b:a"), QStringLiteral("16k"), QStringLiteral("-ac"), QStringLiteral("1"),
                QStringLiteral("-movflags"), QStringLiteral("+faststart"), QStringLiteral("-shortest"), out};
    }
    return {};
}

// The file of `kind` in `dir`, made when it is not there yet; empty (with `error` set) when
// ffmpeg could not make it.
inline QString make(Kind kind, const QString &dir, QString *error = nullptr)
{
    QDir().mkpath(dir);
    const QString out = QDir(dir).filePath(fileName(kind));
    if (QFile::exists(out))
        return out;
    // Suites running side by side may make the same file: each writes its own, the first to
    // finish puts it in place.
    const QString partial
        = QStringLiteral("%1.%2.%3").arg(out).arg(QCoreApplication::applicationPid()).arg(QFileInfo(out).suffix());
    const QString subtitles = partial + QStringLiteral(".srt");
    if (kind == Kind::Tracks) {
        QFile srt(subtitles);
        if (srt.open(QIODevice::WriteOnly))
            srt.write("1\n00:00:00,000 --> 00:00:06,000\nПервые субтитры\n");
    }
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start(QStringLiteral("ffmpeg"),
        QStringList {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
            QStringLiteral("-nostdin"), QStringLiteral("-y")}
            + recipe(kind, partial, subtitles));
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0) {
        if (error)
            *error = QStringLiteral("ffmpeg could not make %1: %2")
                         .arg(fileName(kind), QString::fromLocal8Bit(ffmpeg.readAll()) + ffmpeg.errorString());
        QFile::remove(partial);
        QFile::remove(subtitles);
        return {};
    }
    QFile::remove(subtitles);
    if (!QFile::rename(partial, out))
        QFile::remove(partial);
    return out;
}

} // namespace media
