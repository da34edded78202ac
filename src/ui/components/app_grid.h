#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace zyn {

// The wrapping grid's layout: as many columns of about 144 as fit (1 to 100), 16 between columns,
// 20 between rows, no outer padding.
class AppGridRule : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(qreal targetCellWidth READ targetCellWidth CONSTANT)
    Q_PROPERTY(qreal horizontalGap READ horizontalGap CONSTANT)
    Q_PROPERTY(qreal verticalGap READ verticalGap CONSTANT)

public:
    using QObject::QObject;
    [[nodiscard]] static qreal targetCellWidth() { return 144; }
    [[nodiscard]] static qreal horizontalGap() { return 16; }
    [[nodiscard]] static qreal verticalGap() { return 20; }
    Q_INVOKABLE static int columns(qreal width);
    Q_INVOKABLE static qreal cellWidth(qreal width);
};

} // namespace zyn

#include <QAbstractListModel>
#include <QPointer>

namespace zyn {

// The rows of a wrapping grid as a list model, so the view builds rows lazily and keeps its place
// when titles are appended (new rows are inserted, the last partial row changes).
class GridRowModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int itemCount READ itemCount WRITE setItemCount NOTIFY itemCountChanged)
    Q_PROPERTY(int columns READ columns WRITE setColumns NOTIFY columnsChanged)

public:
    enum Role
    {
        RowStartRole = Qt::UserRole + 1,
        RowCountRole,
    };

    using QAbstractListModel::QAbstractListModel;

    [[nodiscard]] int itemCount() const { return m_itemCount; }
    void setItemCount(int count);
    [[nodiscard]] int columns() const { return m_columns; }
    void setColumns(int columns);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void itemCountChanged();
    void columnsChanged();

private:
    [[nodiscard]] static int rowsFor(int items, int columns) { return (items + columns - 1) / columns; }

    int m_itemCount = 0;
    int m_columns = 1;
};

// The cards of one grid row: rows `first` .. `first + count - 1` of the grid's item model, with
// its roles, so each card binds to its own title. A title that changes changes only its card; a
// reused row moving to other titles refreshes its cards in place. Without a model the rows carry
// no roles (cards then go by their index).
class GridRowItems : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QAbstractItemModel *sourceModel READ sourceModel WRITE setSourceModel NOTIFY sourceModelChanged)
    Q_PROPERTY(int first READ first WRITE setFirst NOTIFY firstChanged)
    Q_PROPERTY(int count READ count WRITE setCount NOTIFY countChanged)

public:
    using QAbstractListModel::QAbstractListModel;

    [[nodiscard]] QAbstractItemModel *sourceModel() const { return m_source; }
    void setSourceModel(QAbstractItemModel *model);
    [[nodiscard]] int first() const { return m_first; }
    void setFirst(int first);
    [[nodiscard]] int count() const { return m_count; }
    void setCount(int count);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void sourceModelChanged();
    void firstChanged();
    void countChanged();

private:
    // Source rows from `from` on moved or changed: the cards showing them rebind.
    void refreshFrom(int from, const QList<int> &roles = {});

    QPointer<QAbstractItemModel> m_source;
    QList<QMetaObject::Connection> m_connections;
    int m_first = 0;
    int m_count = 0;
};

} // namespace zyn
