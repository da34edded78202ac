#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>

namespace zyn {

// A catalogue section: one home-screen tab and the "Category" header value of a content request.
class CategoryInfo
{
    Q_GADGET
    Q_PROPERTY(int position READ position CONSTANT)
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString apiName READ apiName CONSTANT)
    Q_PROPERTY(bool isAdult READ isAdult CONSTANT)

public:
    // In the order of the home screen's tabs; the value is the position.
    enum class Category
    {
        ALL,
        MOVIES,
        SERIES,
        TOONS,
        ANIME,
        DOCUMENTARY,
        TV_SHOW,
        ADULT
    };
    Q_ENUM(Category)

    CategoryInfo() = default;
    explicit CategoryInfo(Category value)
        : m_value(value)
    { }

    [[nodiscard]] Category value() const { return m_value; }
    [[nodiscard]] int position() const { return int(m_value); }
    [[nodiscard]] QString name() const; // "ALL", "MOVIES", ...
    [[nodiscard]] QString title() const; // Russian tab title
    [[nodiscard]] QString apiName() const; // request header value
    [[nodiscard]] bool isAdult() const { return m_value == Category::ADULT; }

    bool operator==(const CategoryInfo &) const = default;

private:
    Category m_value = Category::ALL;
};

using Category = CategoryInfo::Category;

// Every section in tab order.
[[nodiscard]] const QList<Category> &allCategories();
[[nodiscard]] QString categoryTitle(Category c);
[[nodiscard]] QString categoryApiName(Category c);
[[nodiscard]] inline bool categoryIsAdult(Category c)
{
    return c == Category::ADULT;
}
// The section with that enum name ("SERIES"); none for anything else.
[[nodiscard]] std::optional<Category> categoryFromName(const QString &name);

} // namespace zyn
