/*
 * Lays out a wrapping grid in three steps: the width gives a column count, the item count and
 * columns give a list of rows, and each row shows its slice of the item model as a small list of
 * cards. With 10 items in 4 columns the rows start at 0, 4 and 8 and hold 4, 4 and 2 cards. The
 * slice keeps the source's roles and shifts row numbers between its own and the source's.
 */
#include "ui/components/app_grid.h"

#include <algorithm>
#include <cmath>

namespace zyn {

int AppGridRule::columns(qreal width)
{
    // The gaps are left out of this division, so cells can end up narrower than the target: a
    // width of 600 gives floor(600 / 144) = 4 columns, each (600 - 3 * 16) / 4 = 138 wide. A zero
    // or negative width still gives one column, which keeps cellWidth from dividing by zero.
    const qreal n = std::floor(std::max<qreal>(width, 0) / targetCellWidth());
    return int(std::clamp<qreal>(n, 1, 100));
}

qreal AppGridRule::cellWidth(qreal width)
{
    const int n = columns(width);
    return (width - (n - 1) * horizontalGap()) / n;
}

} // namespace zyn

namespace zyn {

void GridRowModel::setItemCount(int count)
{
    count = std::max(count, 0);
    if (count == m_itemCount)
        return;
    const int oldRows = rowsFor(m_itemCount, m_columns);
    const int newRows = rowsFor(count, m_columns);
    if (count < m_itemCount) {
        // Titles removed (a new list): start over.
        beginResetModel();
        m_itemCount = count;
        endResetModel();
    } else {
        // Growing from 10 to 15 items in 4 columns, row 2 goes from 2 cards to 4 and is reported
        // as changed, then row 3 is inserted. With 8 items the last row is full and needs no
        // change signal.
        const bool lastRowGrows = oldRows > 0 && m_itemCount % m_columns != 0;
        m_itemCount = count;
        if (lastRowGrows)
            Q_EMIT dataChanged(index(oldRows - 1), index(oldRows - 1), {RowCountRole});
        if (newRows > oldRows) {
            beginInsertRows({}, oldRows, newRows - 1);
            endInsertRows();
        }
    }
    Q_EMIT itemCountChanged();
}

void GridRowModel::setColumns(int columns)
{
    columns = std::max(columns, 1);
    if (columns == m_columns)
        return;
    // Another column count moves the start of the rows after the first, so the list is reset
    // rather than patched.
    beginResetModel();
    m_columns = columns;
    endResetModel();
    Q_EMIT columnsChanged();
}

int GridRowModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : rowsFor(m_itemCount, m_columns);
}

QVariant GridRowModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const int start = index.row() * m_columns;
    switch (role) {
    case RowStartRole:
        return start;
    case RowCountRole:
        return std::min(m_columns, m_itemCount - start);
    default:
        return {};
    }
}

QHash<int, QByteArray> GridRowModel::roleNames() const
{
    return {{RowStartRole, "rowStart"}, {RowCountRole, "cardsInRow"}};
}

} // namespace zyn

namespace zyn {

void GridRowItems::setSourceModel(QAbstractItemModel *model)
{
    if (model == m_source)
        return;
    for (const auto &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    // The role names come from the source and views look them up again on a reset, so a swap needs
    // one even though the row count stays the same.
    beginResetModel();
    m_source = model;
    endResetModel();
    if (model) {
        m_connections = {
            connect(model, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles) {
                    // Clips the changed range to this row's slice and shifts it to local rows:
                    // with first 8 and count 4, source rows 6 to 9 become local rows 0 to 1. A
                    // range wholly outside leaves from above to, and nothing is emitted.
                    const int from = std::max(topLeft.row(), m_first);
                    const int to = std::min(bottomRight.row(), m_first + m_count - 1);
                    if (from <= to)
                        Q_EMIT dataChanged(index(from - m_first), index(to - m_first), roles);
                }),
            // Rows before the end of this row moved: the titles shown here from there on are others.
            connect(model, &QAbstractItemModel::rowsInserted, this,
                [this](const QModelIndex &, int start, int) { refreshFrom(start); }),
            connect(model, &QAbstractItemModel::rowsRemoved, this,
                [this](const QModelIndex &, int start, int) { refreshFrom(start); }),
            connect(model, &QAbstractItemModel::rowsMoved, this, [this] { refreshFrom(0); }),
            connect(model, &QAbstractItemModel::layoutChanged, this, [this] { refreshFrom(0); }),
            connect(model, &QAbstractItemModel::modelReset, this, [this] { refreshFrom(0); }),
            // The roles of a model that goes are gone too.
            connect(model, &QObject::destroyed, this, [this] { setSourceModel(nullptr); }),
        };
    }
    Q_EMIT sourceModelChanged();
}

void GridRowItems::setFirst(int first)
{
    first = std::max(first, 0);
    if (first == m_first)
        return;
    m_first = first;
    // Same cards, other titles: rebound in place rather than built again.
    refreshFrom(m_first);
    Q_EMIT firstChanged();
}

void GridRowItems::setCount(int count)
{
    count = std::max(count, 0);
    if (count == m_count)
        return;
    // Cards come and go at the end only, so those that remain keep their rows and their titles.
    if (count > m_count) {
        beginInsertRows({}, m_count, count - 1);
        m_count = count;
        endInsertRows();
    } else {
        beginRemoveRows({}, count, m_count - 1);
        m_count = count;
        endRemoveRows();
    }
    Q_EMIT countChanged();
}

void GridRowItems::refreshFrom(int from, const QList<int> &roles)
{
    // A position before the slice refreshes the whole row, one inside it the cards from there on,
    // and one past its end none. With first 8 and count 4, position 10 refreshes local rows 2 to
    // 3. An empty role list stands for all roles.
    const int start = std::max(from, m_first) - m_first;
    if (start < m_count)
        Q_EMIT dataChanged(index(start), index(m_count - 1), roles);
}

int GridRowItems::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_count;
}

QVariant GridRowItems::data(const QModelIndex &index, int role) const
{
    if (!m_source || !index.isValid() || index.row() >= m_count)
        return {};
    return m_source->data(m_source->index(m_first + index.row(), 0), role);
}

QHash<int, QByteArray> GridRowItems::roleNames() const
{
    return m_source ? m_source->roleNames() : QHash<int, QByteArray> {};
}

} // namespace zyn
