/*
 * Maps each catalogue section to its tab title and request name through one constant table, and to
 * its enum name through Qt's meta-object data. The CategoryInfo getters forward to the free
 * functions, so both give the same texts.
 */
#include "data/dto/category.h"

#include <QMetaEnum>

namespace zyn {

namespace {

// Rows must stay in the enum's order, since row() uses the enum value as the index: SERIES is 2
// and picks the third row.
struct Row
{
    const char16_t *title;
    const char16_t *apiName;
};

// Indexed by position.
constexpr Row kRows[] = {
    {u"Главная", u"all"},
    {u"Фильмы", u"movies"},
    {u"Сериалы", u"series"},
    {u"Мультфильмы", u"toons"},
    {u"Аниме", u"anime"},
    {u"Документальные", u"documentary"},
    {u"ТВ-Шоу", u"show"},
    {u"Для взрослых", u"adult"},
};

const Row &row(Category c)
{
    return kRows[int(c)];
}

} // namespace

const QList<Category> &allCategories()
{
    static const QList<Category> all = {Category::ALL, Category::MOVIES, Category::SERIES, Category::TOONS,
        Category::ANIME, Category::DOCUMENTARY, Category::TV_SHOW, Category::ADULT};
    return all;
}

QString categoryTitle(Category c)
{
    return QString::fromUtf16(row(c).title);
}
QString categoryApiName(Category c)
{
    return QString::fromUtf16(row(c).apiName);
}

// The match is exact and case-sensitive: "SERIES" is found, "series" is not.
std::optional<Category> categoryFromName(const QString &name)
{
    for (const Category c : allCategories()) {
        if (CategoryInfo(c).name() == name)
            return c;
    }
    return std::nullopt;
}

QString CategoryInfo::name() const
{
    return QString::fromLatin1(QMetaEnum::fromType<Category>().valueToKey(int(m_value)));
}

QString CategoryInfo::title() const
{
    return categoryTitle(m_value);
}
QString CategoryInfo::apiName() const
{
    return categoryApiName(m_value);
}

} // namespace zyn
