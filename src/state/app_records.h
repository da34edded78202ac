#pragma once

#include <QMetaType>
#include <QString>

// PLACEHOLDER — to be replaced by the service records (UserDto, PlayerInfo, MovieDto in data/dto/).
// The application state and the router only need the handful of fields below, under the records'
// own names, so the swap is: delete these three structs and make the three aliases at the end
// point at the real records. Nothing here reads JSON or pretends to be a record.

namespace zyn {

// The signed-in account, as far as the frame uses it.
struct PendingUserRecord
{
    Q_GADGET
    Q_PROPERTY(qint64 id MEMBER id)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(qint64 group MEMBER group)
    Q_PROPERTY(bool isPremium READ isPremium)

public:
    qint64 id = 0;
    QString name;
    qint64 group = 0;
    QString tvToken; // a credential: not exposed to QML
    [[nodiscard]] bool isPremium() const { return group >= 1 && group <= 3; }
    bool operator==(const PendingUserRecord &) const = default;
};

// The service's player information; the frame only holds it.
struct PendingPlayerInfoRecord
{
    Q_GADGET
    Q_PROPERTY(QString mainDomain MEMBER mainDomain)

public:
    QString mainDomain;
    bool operator==(const PendingPlayerInfoRecord &) const = default;
};

// A catalogue title, as far as selecting one goes.
struct PendingTitleRecord
{
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString title MEMBER title)

public:
    QString id;
    QString title;
    // A title known only by its identifier.
    [[nodiscard]] static PendingTitleRecord fromId(const QString &id) { return {id, QStringLiteral("")}; }
    bool operator==(const PendingTitleRecord &) const = default;
};

using UserRecord = PendingUserRecord;             // → UserDto
using PlayerInfoRecord = PendingPlayerInfoRecord; // → PlayerInfo
using TitleRecord = PendingTitleRecord;           // → MovieDto

} // namespace zyn
