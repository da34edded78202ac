#pragma once

#include "data/dto/json_read.h"

#include <QMetaType>
#include <QString>

namespace zyn {

// One person in a title's cast lists.
struct CastBaseDto
{
    Q_GADGET
    Q_PROPERTY(qint64 id MEMBER id)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString poster MEMBER poster)

public:
    qint64 id = 0;
    QString name = QStringLiteral("");
    QString poster = QStringLiteral(""); // photo address

    [[nodiscard]] static CastBaseDto fromJson(const Json &json);
    [[nodiscard]] Json toJson() const;
    bool operator==(const CastBaseDto &) const = default;
};

// The list field of the seven cast lists of a title.
[[nodiscard]] QList<CastBaseDto> castList(const Json &value);

} // namespace zyn
