#pragma once

#include "data/dto/movie_dto.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

namespace zyn {

// The titles of a list screen, one row each, for grids and lists to bind to. A row's roles are the
// fields a card shows (a value the service left out is absent, undefined in QML; an empty one stays
// an empty text), `movieId` (for the card's playback progress) and `movie`, the whole record, for
// opening the title. A page appended inserts
// rows, so the rows already shown are not touched; a new list resets the model.
class TitleListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by a view model")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role
    {
        TitleRole = Qt::UserRole + 1,
        GenresRole,
        YearRole,
        PosterRole,
        RatingRole,
        CollapseQualityRole,
        SeasonRole,
        SeriesRole,
        MovieRole,
        MovieIdRole,
    };
    Q_ENUM(Role)

    using QAbstractListModel::QAbstractListModel;

    [[nodiscard]] const QList<MovieDto> &titles() const { return m_titles; }
    [[nodiscard]] int count() const { return int(m_titles.size()); }

    // A new list in place of the old one.
    void reset(QList<MovieDto> titles = {});
    // The titles of a further page, after the ones there.
    void append(const QList<MovieDto> &titles);

    // The whole record of `row`, or undefined outside the list.
    Q_INVOKABLE QVariant get(int row) const;

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    QList<MovieDto> m_titles;
};

} // namespace zyn
