/*
 * Numbers every change from one rising sequence and keeps the latest number per table, so a reader
 * compares numbers to decide whether to query, and asks which title ids moved since its own.
 */
#include "data/db/db_change_log.h"

#include <algorithm>

namespace zyn {

void DbChangeLog::touch(unsigned tables)
{
    std::lock_guard lock(m_mutex);
    ++m_sequence;
    for (int i = 0; i < kTables; ++i)
        if (tables & (1u << i))
            m_tableSequence[i] = m_sequence;
    // No id is known here, so the per-id entries are dropped and readers numbered below this
    // change get nullopt.
    if (tables & Titles) {
        m_allTitlesSequence = m_sequence;
        m_titleChanges.clear();
    }
}

void DbChangeLog::touchTitle(const QString &id)
{
    std::lock_guard lock(m_mutex);
    ++m_sequence;
    m_tableSequence[0] = m_sequence;
    m_titleChanges.emplace_back(m_sequence, id);
    if (m_titleChanges.size() > kKeptTitleChanges) {
        // Forgotten changes count as changes of every title for readers that are that far behind.
        m_allTitlesSequence = std::max(m_allTitlesSequence, m_titleChanges.front().first);
        m_titleChanges.pop_front();
    }
}

quint64 DbChangeLog::generation(unsigned tables) const
{
    std::lock_guard lock(m_mutex);
    quint64 latest = 0;
    for (int i = 0; i < kTables; ++i)
        if (tables & (1u << i))
            latest = std::max(latest, m_tableSequence[i]);
    return latest;
}

std::pair<std::optional<QSet<QString>>, quint64> DbChangeLog::titlesChangedSince(quint64 since) const
{
    std::lock_guard lock(m_mutex);
    // Strictly less, as a reader at that number has seen the change. With a full change at 5 and
    // titles at 6 and 7, since 4 gives nullopt and since 6 only the title of 7.
    if (since < m_allTitlesSequence)
        return {std::nullopt, m_sequence};
    QSet<QString> ids;
    for (auto it = m_titleChanges.rbegin(); it != m_titleChanges.rend() && it->first > since; ++it)
        ids.insert(it->second);
    return {std::move(ids), m_sequence};
}

} // namespace zyn
