# Build-time defaults of the application's configuration. Each can be overridden at run time
# from a config file or the environment (see README).
set(ZYN_SERVICE_HOST "api.zyn.example" CACHE STRING "Host of the content and account APIs")
set(ZYN_CONTENT_API_TOKEN "q7rm2k8vx4tpz9wn3bhd6cfyl" CACHE STRING "Access token both API clients send")
set(ZYN_PLAYER_LINKS_HOST "links.zyn.example" CACHE STRING "Host of the player-links service")
set(ZYN_FAQ_PAGE_URL "https://zyn.example/faq.html" CACHE STRING "Help page (faq.html of the support site) opened from the drawer")
set(ZYN_SITE_HOST "zyn.example" CACHE STRING "Site host sent as 'host' in player addresses")
set(ZYN_GUIDE_HOST "epg.zyn.example" CACHE STRING "Host of the secondary programme guide")
set(ZYN_PLAYER_HOST_FRAGMENTS "player.zyn.example;embed.zyn.example" CACHE STRING "Hosts of the player pages (each with its subdomains)")
set(ZYN_DOWNLOAD_HOST_FRAGMENTS "dl.zyn.example;download.zyn.example" CACHE STRING "Fragments that mark download addresses")
set(ZYN_AD_API_ROOT "https://player.zyn.example/api/" CACHE STRING "Referring page in advertisement mode")
option(ZYN_BUNDLE_HLSJS "Build the application's copy of hls.js 1.5.18 (assets/js/vendor) into it for the stream page" ON)
set(ZYN_HLSJS_URL "https://cdn.jsdelivr.net/npm/hls.js@1.5.18/dist/hls.min.js" CACHE STRING "Address of hls.js 1.5.18, used when the application has no copy of its own")
set(ZYN_HLSJS_SRI "sha384-R2JqybiEexSXz60H6Zz28MdsqWWnMQlP+NDb7nIhDHWxx6sM7Otw7OWCq9EBCPsz" CACHE STRING "SRI hash of hls.min.js 1.5.18")
set(ZYN_SUPPORT_EMAIL "support@zyn.example" CACHE STRING "Support e-mail address")
set(ZYN_VERSION_NAME "2.5.1" CACHE STRING "Version name")
set(ZYN_VERSION_CODE "20501" CACHE STRING "Version code")
set(ZYN_UPDATE_PUBLISHER_KEY "072c8f63c0c8de50a0c187e6a0bc7c92a255fc0d073f21c053c9e68d14800844"
    CACHE STRING "Ed25519 public key (hex) that signs update executables")

configure_file(${CMAKE_CURRENT_LIST_DIR}/build_config.h.in ${CMAKE_BINARY_DIR}/generated/build_config.h @ONLY)
