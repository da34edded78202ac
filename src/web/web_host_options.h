#pragma once

#include "player/stream_player_html.h"

#include <QString>
#include <QStringList>

namespace zyn {

struct AppConfig;

// What a browser host starts from: the host fragments of its address rules, the stream page's
// hls.js, and where its injected scripts are.
struct WebHostOptions
{
    bool injectFullscreenBridge = false;
    QStringList playerHostFragments;
    QStringList downloadHostFragments;
    HlsLibrary hlsLibrary;
    QString assetDir = QStringLiteral(":/assets/js"); // the injected scripts and player_error.html

    // The host and library settings of the application's configuration.
    [[nodiscard]] static WebHostOptions fromConfig(const AppConfig &config);
};

} // namespace zyn
