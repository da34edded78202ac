#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zyn::demo {

// Each outside component has its own loopback address, all on one port, so a client can tell
// them apart by host (its service headers must reach only the service).
enum class Role
{
    Service, // content and account APIs, admin endpoint          127.0.0.1
    PlayerLinks, // "franchise/details"                                127.0.0.2
    MainSite, // "main_domain": torrent lists and every image       127.0.0.3
    Guide, // secondary programme guide                          127.0.0.4
    VideoHost, // player pages, advertisement page, page downloads   127.0.0.5
    Downloads, // "download.php?link=", update packages, test files  127.0.0.6
    Cdn, // hls.js                                             127.0.0.7
    TvMain, // TV stream server "_id" 35                          127.0.0.8
    TvBackup, // TV stream server "_id" 29                          127.0.0.9
};

inline const std::vector<Role> &allRoles()
{
    static const std::vector<Role> roles = {Role::Service, Role::PlayerLinks, Role::MainSite, Role::Guide,
        Role::VideoHost, Role::Downloads, Role::Cdn, Role::TvMain, Role::TvBackup};
    return roles;
}

inline std::string roleName(Role r)
{
    static const char *names[]
        = {"service", "player-links", "main-site", "guide", "video-host", "downloads", "cdn", "tv-main", "tv-backup"};
    return names[static_cast<int>(r)];
}

struct Hosts
{
    uint16_t port = 0;

    [[nodiscard]] static std::string address(Role r) { return "127.0.0." + std::to_string(static_cast<int>(r) + 1); }
    [[nodiscard]] std::string hostPort(Role r) const { return address(r) + ":" + std::to_string(port); }
    [[nodiscard]] std::string base(Role r) const { return "https://" + hostPort(r); }
};

} // namespace zyn::demo
