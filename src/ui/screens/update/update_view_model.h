#pragma once

#include "ui/components/screen_view_model.h"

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
// temporary folder, then, on the user's command, hands it to the package installer and ends the
// application so that the update helper can replace it. Leaving the screen cancels a running
// download without a message.
class UpdateViewModel : public ScreenViewModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int phase READ phase NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QString downloadedPath READ downloadedPath NOTIFY changed)

public:
    enum Phase
    {
        Downloading = 0,
        Failed = 1,
        Downloaded = 2,
        Installing = 3
    };
    Q_ENUM(Phase)

    using ScreenViewModel::ScreenViewModel;
    ~UpdateViewModel() override;

    [[nodiscard]] int phase() const { return m_phase; }
    [[nodiscard]] double progress() const { return m_progress; }
    [[nodiscard]] const QString &errorText() const { return m_errorText; }
    [[nodiscard]] const QString &downloadedPath() const { return m_downloadedPath; }

    // The screen opens with the update file's address: the download starts.
    Q_INVOKABLE void start(const QString &address);
    // "Заново".
    Q_INVOKABLE void retry();
    // "Установить".
    Q_INVOKABLE void install();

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

    QString m_address;
    QString m_trustedCaFile;
    QString m_publisherKey;
    int m_versionCode = 0;
    std::function<void()> m_exit;

    std::unique_ptr<QTemporaryDir> m_folder;
    std::shared_ptr<Cancel> m_cancel;
    QPointer<QNetworkReply> m_reply;

    int m_phase = Downloading;
    double m_progress = 0;
    QString m_downloadedPath;
    QString m_errorText;
};

} // namespace zyn
