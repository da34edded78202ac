#pragma once

#include "ui/components/screen_view_model.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTemporaryDir>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class QNetworkReply;

namespace zyn {

// The update screen's state: downloads the package named by the update check into a private
// temporary folder, over https only and within a size cap, then, on the user's command, hands it to
// the package installer and ends the application so that the update helper can replace it. The user
// may cancel the download ("Отменить"); leaving the screen cancels it without a message. A copy
// that the system's package manager updates downloads and installs nothing.
class UpdateViewModel : public ScreenViewModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int phase READ phase NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QString downloadedPath READ downloadedPath NOTIFY changed)
    // While downloading: "12.3 MB / 40.0 MB · 1.2 MB/с" (the downloads screen's figures); empty
    // before the first bytes.
    Q_PROPERTY(QString statusLine READ statusLine NOTIFY changed)

public:
    enum Phase
    {
        Downloading = 0,
        Failed = 1,
        Downloaded = 2,
        Installing = 3,
        Cancelled = 4 // by the user, with "Заново" to start again
    };
    Q_ENUM(Phase)

    using ScreenViewModel::ScreenViewModel;
    ~UpdateViewModel() override;

    [[nodiscard]] int phase() const { return m_phase; }
    [[nodiscard]] double progress() const { return m_progress; }
    [[nodiscard]] const QString &errorText() const { return m_errorText; }
    [[nodiscard]] const QString &downloadedPath() const { return m_downloadedPath; }
    [[nodiscard]] QString statusLine() const;

    // The screen opens with the update file's address: the download starts.
    Q_INVOKABLE void start(const QString &address);
    // "Заново".
    Q_INVOKABLE void retry();
    // "Установить".
    Q_INVOKABLE void install();
    // "Отменить": stops the running download and removes what it had written.
    Q_INVOKABLE void cancel();

    QCoro::Task<> _download();
    QCoro::Task<> _install();

    // The file name the download is saved under: the last part of the address's path as written,
    // or "zyn_update.exe" when that holds no dot or is not a plain file name.
    [[nodiscard]] static QString targetName(const QString &address);

    // The private folder the downloads go to (created with the first download).
    [[nodiscard]] QString downloadFolder() const;

Q_SIGNALS:
    void changed();

protected:
    bool attach(ZynApp &app) override;

private:
    struct Cancel
    {
        bool cancelled = false;
        QString reason;
    };
    void cancelRunning(const QString &reason);
    void fail(const QString &text);
    void noteProgress(qint64 received, qint64 total);

    QString m_address;
    QString m_trustedCaFile;
    QString m_publisherKey;
    int m_versionCode = 0;
    qint64 m_maxBytes = 0;
    bool m_packageManaged = false;
    std::function<void()> m_exit;

    // Shared with a running installation, which keeps the package it reads until it is done.
    std::shared_ptr<QTemporaryDir> m_folder;
    QString m_target; // the file the running download writes
    std::shared_ptr<Cancel> m_cancel;
    QPointer<QNetworkReply> m_reply;

    int m_phase = Downloading;
    double m_progress = 0;
    QString m_downloadedPath;
    QString m_errorText;
    // What the status line shows, and the speed measured over the last stretch of the download.
    qint64 m_received = 0;
    qint64 m_total = 0;
    double m_speed = 0;
    QElapsedTimer m_clock;
    qint64 m_stretchStartMs = 0;
    qint64 m_stretchStartBytes = 0;
};

} // namespace zyn
