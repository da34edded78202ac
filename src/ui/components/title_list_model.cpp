/*
 * Keeps a list of movie records and serves it to Qt views row by row. Writers replace the whole
 * list or add a page at its end, and both paths wrap the change in the begin/end calls that keep
 * bound views in step. Views read single fields through roles, while get hands out a row's whole
 * record.
 */
#include "ui/components/title_list_model.h"

namespace zyn {

namespace {

// Absent stays absent: QML sees undefined, not an empty text.
QVariant text(const QString &value)
{
    return value.isNull() ? QVariant() : QVariant(value);
}

} // namespace

void TitleListModel::reset(QList<MovieDto> titles)
{
    const int before = count();
    beginResetModel();
    m_titles = std::move(titles);
    endResetModel();
    // Swapping 20 titles for 20 others resets the model but leaves the count signal silent.
    if (count() != before)
        Q_EMIT countChanged();
}

void TitleListModel::append(const QList<MovieDto> &titles)
{
    // An empty page would make the last row smaller than the first, a range beginInsertRows does
    // not accept.
    if (titles.isEmpty())
        return;
    const int first = count();
    // The last row is inclusive: 10 titles added to 20 announce rows 20 to 29.
    beginInsertRows({}, first, first + int(titles.size()) - 1);
    m_titles.append(titles);
    endInsertRows();
    Q_EMIT countChanged();
}

QVariant TitleListModel::get(int row) const
{
    if (row < 0 || row >= count())
        return {};
    return QVariant::fromValue(m_titles.at(row));
}

int TitleListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: rows have no children of their own.
    return parent.isValid() ? 0 : count();
}

QVariant TitleListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= count())
        return {};
    const MovieDto &m = m_titles.at(index.row());
    switch (role) {
    case TitleRole:
        return text(m.title);
    case GenresRole:
        return text(m.genres);
    case YearRole:
        return text(m.year);
    case PosterRole:
        return text(m.poster);
    case RatingRole:
        return text(m.rating);
    case CollapseQualityRole:
        return text(m.collapseQuality);
    case SeasonRole:
        return text(m.season);
    case SeriesRole:
        return text(m.series);
    case MovieRole:
        return QVariant::fromValue(m);
    case MovieIdRole:
        return m.id;
    default:
        return {};
    }
}

QHash<int, QByteArray> TitleListModel::roleNames() const
{
    return {
        {TitleRole, "title"},
        {GenresRole, "genres"},
        {YearRole, "year"},
        {PosterRole, "poster"},
        {RatingRole, "rating"},
        {CollapseQualityRole, "collapseQuality"},
        {SeasonRole, "season"},
        {SeriesRole, "series"},
        {MovieRole, "movie"},
        {MovieIdRole, "movieId"},
    };
}

} // namespace zyn
