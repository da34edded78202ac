#pragma once

// What the download manager's own files share about a running transfer; no one else includes it.

#include "data/downloads/curl_transfer.h"
#include "data/downloads/movie_download_manager.h"

#include <QPointer>
#include <QString>

namespace zyn {

// What the UI thread knows of one transfer; the bytes themselves move on the transfer's worker.
struct MovieDownloadManager::Transfer
{
    QString id;
    QString savePath;
    QPointer<CurlTransfer> job;
    // Why it was stopped: its end then only records what the part file holds, the entry's state
    // being the one the stop gave it (or a newer one).
    enum class Halt
    {
        none,
        cancel,
        pause,
        suspend // the application quits: the entry stays started
    } halt
        = Halt::none;
};

} // namespace zyn
