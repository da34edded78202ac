#pragma once

#include "data/dto/tv_records.h"

#include <QAbstractListModel>
#include <QList>
#include <QSet>
#include <QtQml/qqmlregistration.h>

namespace zyn {

// The channels a grid or strip shows, one row each, with whether the user pinned them. Roles: the
// whole record (`channel`, for opening it), its `channelId`, `name`, `logo`, `hasTvProgram`,
// `timeshift` and `pinned`. A new list resets the model; the lists are a few dozen channels.
class TvChannelListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by a view model")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role
    {
        ChannelRole = Qt::UserRole + 1,
        ChannelIdRole,
        NameRole,
        LogoRole,
        HasTvProgramRole,
        TimeshiftRole,
        PinnedRole,
    };
    Q_ENUM(Role)

    using QAbstractListModel::QAbstractListModel;

    [[nodiscard]] const QList<TvChannel> &channels() const { return m_channels; }
    [[nodiscard]] int count() const { return int(m_channels.size()); }
    [[nodiscard]] const QSet<qint64> &pinned() const { return m_pinned; }
    // The row of a channel id, or -1.
    Q_INVOKABLE int indexOfId(qint64 channelId) const;

    void reset(QList<TvChannel> channels, QSet<qint64> pinned);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    QList<TvChannel> m_channels;
    QSet<qint64> m_pinned;
};

} // namespace zyn
