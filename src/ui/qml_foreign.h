/*
 * Registers types declared elsewhere with the QML engine, so that those types need no registration
 * macros of their own. The structs carry no data or behaviour: the macros in them point the
 * registration at the foreign type. Types that views refer to by name get a named element that QML
 * cannot create, and plain records are registered without a name.
 */
#pragma once

// QML names for types of the core library that views read through ZynApp.

#include "data/downloads/movie_download_manager.h"
#include "data/playback_positions.h"
#include "data/prefs/preferences.h"
#include "data/repository/main_repository.h"
#include "navigation/app_router.h"
#include "navigation/destination.h"
#include "state/app_records.h"
#include "state/app_view_model.h"

#include <QtQml/qqml.h>

namespace zyn::qml {

struct AppViewModelForeign
{
    Q_GADGET
    QML_FOREIGN(zyn::AppViewModel)
    QML_NAMED_ELEMENT(AppViewModel)
    QML_UNCREATABLE("Held by ZynApp")
};

struct DestinationForeign
{
    // The name lets QML write the type's enum values, while creating one from QML is refused with
    // the text given.
    Q_GADGET
    QML_FOREIGN(zyn::Destination)
    QML_NAMED_ELEMENT(Destination)
    QML_UNCREATABLE("Only its codes are used")
};

struct AppRouterForeign
{
    Q_GADGET
    QML_FOREIGN(zyn::AppRouter)
    QML_NAMED_ELEMENT(AppRouter)
    QML_UNCREATABLE("Held by ZynApp")
};

struct MovieDownloadManagerForeign
{
    Q_GADGET
    QML_FOREIGN(zyn::MovieDownloadManager)
    QML_NAMED_ELEMENT(MovieDownloadManager)
    QML_UNCREATABLE("Held by ZynApp")
};

struct MainRepositoryForeign
{
    Q_GADGET
    QML_FOREIGN(zyn::MainRepository)
    QML_NAMED_ELEMENT(MainRepository)
    QML_UNCREATABLE("Held by ZynApp")
};

struct PlaybackPositionsForeign
{
    Q_GADGET
    QML_FOREIGN(zyn::PlaybackPositions)
    QML_NAMED_ELEMENT(PlaybackPositions)
    QML_UNCREATABLE("Held by ZynApp")
};

struct PreferencesForeign
{
    Q_GADGET
    QML_FOREIGN(zyn::Preferences)
    QML_NAMED_ELEMENT(Preferences)
    QML_UNCREATABLE("Held by ZynApp")
};

struct RoutePageForeign
{
    // Anonymous: the engine knows the type and can read its properties when a value reaches QML,
    // but no QML code can name or create it.
    Q_GADGET
    QML_FOREIGN(zyn::RoutePage)
    QML_ANONYMOUS
};

struct UserRecordForeign
{
    Q_GADGET
    QML_FOREIGN(zyn::UserDto)
    QML_ANONYMOUS
};

struct PlayerInfoRecordForeign
{
    Q_GADGET
    QML_FOREIGN(zyn::PlayerInfo)
    QML_ANONYMOUS
};

struct TitleRecordForeign
{
    Q_GADGET
    QML_FOREIGN(zyn::MovieDto)
    QML_ANONYMOUS
};

struct UpdateCheckResultForeign
{
    Q_GADGET
    QML_FOREIGN(zyn::UpdateCheckResult)
    QML_ANONYMOUS
};

} // namespace zyn::qml
