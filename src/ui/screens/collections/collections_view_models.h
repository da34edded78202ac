#pragma once

#include "data/dto/movie_dto.h"
#include "data/dto/people_records.h"
#include "ui/components/screen_view_model.h"
#include "ui/components/title_list_model.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace zyn {

class MainRepository;

// The service's curated collections, loaded once when the screen opens. A failed load shows as an
// empty list: the screen then says "Список пуст".
class CollectionsViewModel : public ScreenViewModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList collections READ collectionsValue NOTIFY changed)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)

public:
    explicit CollectionsViewModel(QObject *parent = nullptr);

    [[nodiscard]] const QList<CollectionOverview> &collections() const { return m_collections; }
    [[nodiscard]] bool isLoading() const { return m_loading; }

Q_SIGNALS:
    void changed();

protected:
    bool attach(ZynApp &app) override;

private:
    QCoro::Task<> load();
    [[nodiscard]] QVariantList collectionsValue() const;

    MainRepository *m_repository = nullptr;
    QList<CollectionOverview> m_collections;
    bool m_loading = true;
};

// The titles of one collection. The screen hands over the route's id after its first frame; a
// negative id (the route's "no usable id") ends with "Некорректная коллекция" and asks nothing.
class CollectionViewModel : public ScreenViewModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(zyn::TitleListModel *titles READ titles CONSTANT)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)

public:
    static constexpr auto kInvalidId = "Некорректная коллекция";
    static constexpr auto kLoadFailed = "Не удалось загрузить коллекцию";
    static constexpr auto kLoadError = "Ошибка загрузки";

    explicit CollectionViewModel(QObject *parent = nullptr);

    [[nodiscard]] TitleListModel *titles() { return &m_titles; }
    [[nodiscard]] bool isLoading() const { return m_loading; }
    [[nodiscard]] const QString &errorText() const { return m_errorText; }

    // Once, with the route's id; later calls are ignored.
    Q_INVOKABLE void load(qint64 id);

Q_SIGNALS:
    void changed();

protected:
    bool attach(ZynApp &app) override;

private:
    QCoro::Task<> fetch(qint64 id);

    MainRepository *m_repository = nullptr;
    TitleListModel m_titles;
    bool m_loading = true;
    bool m_started = false;
    QString m_errorText;
};

// One person's page: the record, the detail lines it has, and one section of titles per role whose
// list is not empty, in the page's order.
class CastViewModel : public ScreenViewModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
    Q_PROPERTY(bool hasCast READ hasCast NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString originalName READ originalName NOTIFY changed)
    Q_PROPERTY(QString photo READ photo NOTIFY changed)
    Q_PROPERTY(QString description READ description NOTIFY changed)
    Q_PROPERTY(QStringList detailLines READ detailLines NOTIFY changed)
    // Each {title, titles}: the role's heading and its titles (a TitleListModel).
    Q_PROPERTY(QVariantList sections READ sections NOTIFY changed)

public:
    // A person the service did not give.
    static constexpr auto kLoadFailed = "Не удалось загрузить";

    explicit CastViewModel(QObject *parent = nullptr);
    ~CastViewModel() override;

    [[nodiscard]] bool isLoading() const { return m_loading; }
    [[nodiscard]] bool hasCast() const { return m_cast.has_value(); }
    [[nodiscard]] const std::optional<CastFullDto> &cast() const { return m_cast; }
    [[nodiscard]] QString name() const;
    [[nodiscard]] QString originalName() const;
    [[nodiscard]] QString photo() const;
    [[nodiscard]] QString description() const;
    [[nodiscard]] QStringList detailLines() const;
    [[nodiscard]] QVariantList sections() const;

    // The known details of `cast`, one line each, in the page's order.
    [[nodiscard]] static QStringList detailLinesOf(const CastFullDto &cast);
    // The roles whose lists are not empty, as (heading, titles), in the page's order.
    [[nodiscard]] static QList<std::pair<QString, QList<MovieDto>>> sectionsOf(const CastFullDto &cast);

    // Once, with the route's id; later calls are ignored.
    Q_INVOKABLE void load(qint64 id);
    // What the page shows: the loaded record, or none for the failure state. Ends loading.
    void show(std::optional<CastFullDto> cast);

Q_SIGNALS:
    void changed();

protected:
    bool attach(ZynApp &app) override;

private:
    QCoro::Task<> fetch(qint64 id);

    MainRepository *m_repository = nullptr;
    bool m_loading = true;
    bool m_started = false;
    std::optional<CastFullDto> m_cast;
    std::vector<std::pair<QString, std::unique_ptr<TitleListModel>>> m_sections;
};

} // namespace zyn
