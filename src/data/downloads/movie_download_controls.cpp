// The download manager's controls beyond a start: the queue of downloads waiting for a transfer
// slot, pause and resume, starting one at once, clearing finished entries, and stopping everything
// for the application's end.
#include "data/downloads/movie_download_manager.h"

#include "data/downloads/movie_download_transfer.h"
#include "data/prefs/preferences.h"

#include <QPointer>

namespace zyn {

int MovieDownloadManager::maxConcurrent() const
{
    return m_services.preferences ? m_services.preferences->maxConcurrentDownloads()
                                  : Preferences::kDefaultMaxConcurrentDownloads;
}

bool MovieDownloadManager::resumesOnStart() const
{
    return m_services.preferences ? m_services.preferences->resumeDownloadsOnStart() : true;
}

// Counts waiting downloads as well as running ones, so the result may exceed maxConcurrent().
// Slots are counted by m_transfers instead.
int MovieDownloadManager::activeCount() const
{
    int n = 0;
    for (const DownloadEntry &e : m_entries)
        if (e.status == DownloadStatus::downloading || e.status == DownloadStatus::queued)
            ++n;
    return n;
}

bool MovieDownloadManager::slotFree() const
{
    // Those already waiting go first.
    return !m_suspended && m_queue.isEmpty() && int(m_transfers.size()) < maxConcurrent();
}

void MovieDownloadManager::release(const QString &id, const std::shared_ptr<Transfer> &transfer)
{
    // Compares the transfer as well as the id: after a pause and a quick resume the id may belong
    // to a newer transfer, whose slot the old one's late end must not free.
    if (m_transfers.value(id) == transfer) {
        m_transfers.remove(id);
        schedulePump();
    }
}

// Several calls before the event loop turns lead to a single pass. The pass is queued so that it
// does not start downloads in the middle of the caller's own changes.
void MovieDownloadManager::schedulePump()
{
    if (m_pumpScheduled)
        return;
    m_pumpScheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the pass, so a slot freed during it can schedule another.
            m_pumpScheduled = false;
            pumpQueue();
        },
        Qt::QueuedConnection);
}

void MovieDownloadManager::pumpQueue()
{
    // With a limit of 3, two transfers running and four ids waiting, one is started and three
    // stay. The loop depends on start() filling the slot before it returns.
    while (!m_suspended && !m_queue.isEmpty() && int(m_transfers.size()) < maxConcurrent()) {
        const QString id = m_queue.takeFirst();
        const auto entry = findById(id);
        // An id whose entry is gone or no longer queued is dropped without using a slot.
        if (entry && entry->status == DownloadStatus::queued)
            start(id); // takes its slot at once
    }
}

// Does not check the limit itself; pumpQueue and resume do so beforehand, and startNow relies on
// its absence.
void MovieDownloadManager::start(const QString &id)
{
    const auto entry = findById(id);
    if (!entry || m_suspended)
        return;
    // startNow arrives with the id still waiting; left there, it would make slotFree() say no to
    // others.
    m_queue.removeAll(id);
    update(id, entry->copyWith({.status = DownloadStatus::downloading, .speedBps = 0, .clearError = true}));
    runDownload(id, entry->bytesReceived); // runs on by itself
}

void MovieDownloadManager::pause(const QString &id)
{
    const auto entry = findById(id);
    if (!entry || (entry->status != DownloadStatus::downloading && entry->status != DownloadStatus::queued))
        return;
    m_queue.removeAll(id);
    // Taken out of the map before the abort, so the slot counts as free at once and a later
    // release() of this transfer finds nothing to remove.
    if (auto t = m_transfers.take(id)) {
        t->halt = Transfer::Halt::pause;
        if (t->job)
            t->job->abort(); // its end records what the part file holds
        schedulePump();
    }
    update(id, entry->copyWith({.status = DownloadStatus::paused, .speedBps = 0, .clearError = true}));
}

void MovieDownloadManager::resume(const QString &id)
{
    const auto entry = findById(id);
    if (!entry
        || (entry->status != DownloadStatus::paused && entry->status != DownloadStatus::failed
            && entry->status != DownloadStatus::canceled))
        return;
    // False while others wait, even with a slot open, so a resumed download joins the end of the
    // queue instead of overtaking them.
    if (slotFree()) {
        start(id);
        return;
    }
    update(id, entry->copyWith({.status = DownloadStatus::queued, .speedBps = 0, .clearError = true}));
    m_queue.removeAll(id);
    m_queue.append(id);
    schedulePump();
}

// May go over the limit: with 3 of 3 running this makes a fourth, and the queue then waits until
// fewer than 3 remain.
void MovieDownloadManager::startNow(const QString &id)
{
    const auto entry = findById(id);
    if (entry && entry->status == DownloadStatus::queued)
        start(id);
}

void MovieDownloadManager::clearFinished()
{
    const qsizetype before = m_entries.size();
    m_entries.removeIf([](const DownloadEntry &e) { return e.status == DownloadStatus::completed; });
    // Nothing was removed, so neither the signal nor a write is needed.
    if (m_entries.size() == before)
        return;
    Q_EMIT changed();
    persist();
}

QCoro::Task<> MovieDownloadManager::suspendAll()
{
    // The manager may be destroyed during an await below; members may be touched afterwards only
    // while this pointer is still set.
    QPointer<MovieDownloadManager> self(this);
    // Set before the aborts, so that freed slots are not filled again by start() or the queue.
    m_suspended = true;
    QStringList stopping;
    for (auto it = m_transfers.cbegin(); it != m_transfers.cend(); ++it) {
        it.value()->halt = Transfer::Halt::suspend;
        if (it.value()->job)
            it.value()->job->abort();
        stopping << it.key();
    }
    m_transfers.clear();
    // Every transfer has been told to stop by now, so they wind down side by side and the waits
    // overlap.
    for (const QString &id : std::as_const(stopping)) {
        co_await stopped(id);
        if (!self)
            co_return;
    }
    // The entries stay started (waiting ones too): the list says so for the next start.
    persist();
}

} // namespace zyn
