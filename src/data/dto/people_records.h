#pragma once

#include "data/dto/json_read.h"
#include "data/dto/movie_dto.h"

#include <QList>
#include <QMetaType>
#include <QString>

namespace zyn {

// A person's page: who they are and the titles they worked on.
struct CastFullDto
{
    Q_GADGET
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString titleOrig MEMBER titleOrig)
    Q_PROPERTY(QString poster MEMBER poster)
    Q_PROPERTY(QString description MEMBER description)
    Q_PROPERTY(QString height MEMBER height)
    Q_PROPERTY(QString dateofbirth MEMBER dateofbirth)
    Q_PROPERTY(QString placeofbirth MEMBER placeofbirth)
    Q_PROPERTY(QVariantList actors READ actorsList)
    Q_PROPERTY(QVariantList actorsDubl READ actorsDublList)
    Q_PROPERTY(QVariantList directors READ directorsList)
    Q_PROPERTY(QVariantList scenario READ scenarioList)
    Q_PROPERTY(QVariantList operator_ READ operatorList)
    Q_PROPERTY(QVariantList producers READ producersList)
    Q_PROPERTY(QVariantList composer READ composerList)

public:
    QString title = QStringLiteral(""); // the person's name
    QString titleOrig; // the name in its own language; null when absent
    QString poster; // photo address; null when absent
    QString description;
    QString height;
    QString dateofbirth;
    QString placeofbirth;
    QList<MovieDto> actors;
    QList<MovieDto> actorsDubl;
    QList<MovieDto> directors;
    QList<MovieDto> scenario;
    QList<MovieDto> operator_; // "operator"; the word is reserved in C++
    QList<MovieDto> producers;
    QList<MovieDto> composer;

    // Throws json::ReadError when one of the titles does: a filmography is never partly read.
    [[nodiscard]] static CastFullDto fromJson(const Json &json);
    [[nodiscard]] Json toJson() const;

    [[nodiscard]] QVariantList actorsList() const { return json::variantList(actors); }
    [[nodiscard]] QVariantList actorsDublList() const { return json::variantList(actorsDubl); }
    [[nodiscard]] QVariantList directorsList() const { return json::variantList(directors); }
    [[nodiscard]] QVariantList scenarioList() const { return json::variantList(scenario); }
    [[nodiscard]] QVariantList operatorList() const { return json::variantList(operator_); }
    [[nodiscard]] QVariantList producersList() const { return json::variantList(producers); }
    [[nodiscard]] QVariantList composerList() const { return json::variantList(composer); }
    bool operator==(const CastFullDto &) const = default;
};

// One collection in the list of collections.
struct CollectionOverview
{
    Q_GADGET
    Q_PROPERTY(qint64 id MEMBER id)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString poster MEMBER poster)

public:
    qint64 id = 0;
    QString title = QStringLiteral("");
    QString poster; // cover image; null when absent

    [[nodiscard]] static CollectionOverview fromJson(const Json &json);
    [[nodiscard]] Json toJson() const;
    bool operator==(const CollectionOverview &) const = default;
};

struct CollectionsRoot
{
    Q_GADGET
    Q_PROPERTY(QVariantList collections READ collectionsList)

public:
    QList<CollectionOverview> collections;

    [[nodiscard]] static CollectionsRoot fromJson(const Json &json);
    [[nodiscard]] Json toJson() const;
    [[nodiscard]] QVariantList collectionsList() const { return json::variantList(collections); }
    bool operator==(const CollectionsRoot &) const = default;
};

// The titles of one collection. Read element by element: a title that fails is left out.
struct CollectionItems
{
    Q_GADGET
    Q_PROPERTY(QVariantList movies READ moviesList)

public:
    QList<MovieDto> movies;

    [[nodiscard]] static CollectionItems fromJson(const Json &json);
    [[nodiscard]] Json toJson() const;
    [[nodiscard]] QVariantList moviesList() const { return json::variantList(movies); }
    bool operator==(const CollectionItems &) const = default;
};

} // namespace zyn
