#include "ui/components/app_grid.h"

#include <algorithm>
#include <cmath>

namespace zyn {

int AppGridRule::columns(qreal width)
{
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
