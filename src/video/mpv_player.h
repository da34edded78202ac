#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QSize>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

struct mpv_handle;
struct mpv_render_context;
struct mpv_node;

namespace zyn {

struct MpvLibrary;

// One audio or subtitle track of a file, as the engine lists it.
struct MediaTrack
{
    int id = 0; // the engine's id within its kind; what setAudioTrack / setSubtitleTrack take
    QString title; // as the file names it; empty when it does not
    QString language; // as the file tags it ("rus", "eng"); empty when untagged
    QString codec;
    int channels = 0; // audio: the channel count the file gives; 0 when unknown
    bool isDefault = false;
    bool external = false; // a subtitle file beside the video
    bool operator==(const MediaTrack &) const = default;
};

// Plays one local video file with libmpv (Debian's libmpv2, the engine of mpv itself): decoding,
// audio output, audio and subtitle tracks, exact seeking, and the picture rendered by the engine's
// software renderer into memory at the size the view asks for, so that any Qt Quick scene graph
// (OpenGL, or the software one of headless runs) can show it.
//
// Why libmpv and not the browser engine: in Qt WebEngine 6.4 a <video> of a local MP4 or WebM
// plays, but its embedded subtitles are never exposed as text tracks (a file with a mov_text track
// reports none), and its audio tracks only behind an experimental Blink switch of the whole
// process (AudioVideoTracks); libmpv lists and switches both. Its OpenGL render API works too,
// but with no GPU (Mesa's llvmpipe under Xvfb) its shader pipeline took 1.7 times the CPU of the
// mpv program; the software render API draws anywhere, and the application playing a 1080p H.264
// file that way took no more CPU than mpv on the same display (bench/bench_local_player.cpp).
//
// The render thread: the engine says a new frame is due (its update callback); a thread of this
// object renders it into a buffer of its own and publishes it (frame(), frameReady), so neither
// the GUI thread nor the scene graph's thread waits for scaling and colour conversion.
//
// Everything the engine reports arrives as events on the GUI thread and becomes the state below.
// Nothing here reaches the network: only local paths are opened, and the demuxer may open nothing
// but files (a playlist or an HLS index inside a file cannot pull anything from outside).
class MpvPlayer : public QObject
{
    Q_OBJECT

public:
    enum class State
    {
        Idle, // nothing opened
        Loading, // opened, not playing yet
        Playing,
        Paused,
        Ended, // at the end of the file (it stays open: a seek plays it again)
        Failed, // it could not be played (failure(), detail())
    };
    Q_ENUM(State)

    enum class Failure
    {
        None,
        EngineMissing, // the engine did not start
        NotLocal, // not a local file
        Unreadable, // missing, or could not be opened
        UnknownFormat, // the engine recognised no format in it
        NothingToPlay, // no stream in it that can be decoded
        Other,
    };
    Q_ENUM(Failure)

    explicit MpvPlayer(QObject *parent = nullptr);
    ~MpvPlayer() override;

    // Opens the local file at `path` and starts it at `startMs` (0: its beginning), held paused
    // when `paused`.
    void open(const QString &path, qint64 startMs = 0, bool paused = false);
    [[nodiscard]] const QString &path() const { return m_path; }

    void setPaused(bool paused);
    // Exact seeks: to `positionMs` within the file, and by `offsetMs` from where it is.
    void seekTo(qint64 positionMs);
    void seekBy(qint64 offsetMs);
    void setVolume(int percent);
    void setMuted(bool muted);
    void setAudioTrack(int id);
    // 0: no subtitles.
    void setSubtitleTrack(int id);

    [[nodiscard]] State state() const { return m_state; }
    [[nodiscard]] Failure failure() const { return m_failure; }
    // What the engine said about a failure (English), for the log.
    [[nodiscard]] const QString &detail() const { return m_detail; }
    [[nodiscard]] qint64 positionMs() const { return m_positionMs; }
    [[nodiscard]] qint64 durationMs() const { return m_durationMs; }
    [[nodiscard]] bool paused() const { return m_paused; }
    [[nodiscard]] bool seeking() const { return m_seeking; }
    [[nodiscard]] int volume() const { return m_volume; }
    [[nodiscard]] bool muted() const { return m_muted; }
    [[nodiscard]] const QList<MediaTrack> &audioTracks() const { return m_audioTracks; }
    [[nodiscard]] const QList<MediaTrack> &subtitleTracks() const { return m_subtitleTracks; }
    // The selected tracks' ids; 0: none.
    [[nodiscard]] int audioTrack() const { return m_audioTrack; }
    [[nodiscard]] int subtitleTrack() const { return m_subtitleTrack; }
    // The picture's size as shown (aspect applied); empty before it is known and without video.
    [[nodiscard]] QSize videoSize() const { return m_videoSize; }

    // The size, in device pixels, that frames are rendered at from now on (the view's); an empty
    // size renders a small frame, so the engine's timing goes on with no view.
    void setFrameSize(QSize size);
    // The frame rendered last (null before the first), and a number that grows with each one
    // (with it when `serial` is given).
    [[nodiscard]] QImage frame(quint64 *serial = nullptr) const;
    [[nodiscard]] quint64 frameSerial() const;

Q_SIGNALS:
    void stateChanged();
    void positionChanged();
    void durationChanged();
    void tracksChanged();
    void audioChanged();
    void videoSizeChanged();
    // A seek has landed, or the file started to play: the picture shows the new place.
    void restarted();
    void frameReady();

private:
    void drainEvents();
    void handleEvent(const void *event);
    void onProperty(quint64 id, const void *property);
    void readTracks(const mpv_node &list);
    void setState(State state);
    void fail(Failure failure, const QString &detail);
    // Playing, Paused or Ended, as the engine's flags say now.
    void settleState();
    void command(std::initializer_list<const char *> args);
    void setProperty(const char *name, const QString &value);
    void renderLoop();
    void stopRenderThread();

    const MpvLibrary *m_mpv = nullptr; // none: libmpv could not be loaded
    QString m_engineError; // why the engine is not there
    mpv_handle *m_handle = nullptr;
    mpv_render_context *m_render = nullptr;
    std::atomic<bool> m_wakePending {false};

    QString m_path;
    State m_state = State::Idle;
    Failure m_failure = Failure::None;
    QString m_detail;
    qint64 m_positionMs = 0;
    qint64 m_durationMs = 0;
    bool m_paused = false;
    bool m_seeking = false;
    bool m_eof = false;
    bool m_loaded = false;
    int m_volume = 100;
    bool m_muted = false;
    QList<MediaTrack> m_audioTracks;
    QList<MediaTrack> m_subtitleTracks;
    int m_audioTrack = 0;
    int m_subtitleTrack = 0;
    QSize m_videoSize;
    qint64 m_displayWidth = 0;
    qint64 m_displayHeight = 0;

    // Shared with the render thread.
    std::thread m_renderThread;
    std::mutex m_renderMutex;
    std::condition_variable m_renderWake;
    bool m_updatePending = false;
    bool m_sizeChanged = false;
    bool m_stopRendering = false;
    QSize m_frameSize;
    mutable std::mutex m_frameMutex;
    QImage m_frame;
    quint64 m_frameSerial = 0;
    std::atomic<bool> m_frameSignalPending {false};
};

} // namespace zyn
