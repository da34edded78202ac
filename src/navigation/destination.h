#pragma once

#include <QObject>

namespace zyn {

// The drawer's destinations, one code each: the router, the drawer and the screens share them.
// Codes above 0 push their screen, 0 and below replace the page stack.
// A QObject only for its meta-object: QML names value types in lower case, and this one is used
// by its type name (Destination.Downloads). Never instantiated.
class Destination : public QObject
{
    Q_OBJECT

public:
    enum Code : int
    {
        Collections = -2,
        TvChannels = -1,
        Home = 0,
        Profile = 1,
        History = 2,
        Subscriptions = 3,
        Favorites = 4,
        Downloads = 5,
        Playlist = 6,
        Help = 8,
        About = 10,
    };
    Q_ENUM(Code)
};

} // namespace zyn
