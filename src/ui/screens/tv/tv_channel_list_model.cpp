/*
 * Keeps the channel rows and the set of pinned ids side by side and serves both to the view by
 * role. The two are replaced together through reset, so a row's pinned flag is looked up in the
 * set that came with the list instead of being stored in the record. Views reach the values by the
 * names that roleNames gives to the roles.
 */
#include "ui/screens/tv/tv_channel_list_model.h"

namespace zyn {

int TvChannelListModel::indexOfId(qint64 channelId) const
{
    for (qsizetype i = 0; i < m_channels.size(); ++i)
        if (m_channels.at(i).id == channelId)
            return int(i);
    return -1;
}

void TvChannelListModel::reset(QList<TvChannel> channels, QSet<qint64> pinned)
{
    // Taken before the swap, so countChanged goes out only when the number of rows differs, not
    // for a new order.
    const int before = count();
    beginResetModel();
    m_channels = std::move(channels);
    m_pinned = std::move(pinned);
    endResetModel();
    if (count() != before)
        Q_EMIT countChanged();
}

int TvChannelListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is itself a row, and rows have no children.
    return parent.isValid() ? 0 : count();
}

QVariant TvChannelListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= count())
        return {};
    const TvChannel &channel = m_channels.at(index.row());
    switch (role) {
    case ChannelRole:
        return QVariant::fromValue(channel);
    case ChannelIdRole:
        return channel.id;
    case NameRole:
        return channel.name;
    case LogoRole:
        return channel.logo;
    case HasTvProgramRole:
        return channel.hasTvProgram();
    case TimeshiftRole:
        return channel.timeshift;
    case PinnedRole:
        return m_pinned.contains(channel.id);
    default:
        return {};
    }
}

QHash<int, QByteArray> TvChannelListModel::roleNames() const
{
    return {
        {ChannelRole, "channel"},
        {ChannelIdRole, "channelId"},
        {NameRole, "name"},
        {LogoRole, "logo"},
        {HasTvProgramRole, "hasTvProgram"},
        {TimeshiftRole, "timeshift"},
        {PinnedRole, "pinned"},
    };
}

} // namespace zyn
