#pragma once

#include "accounts.h"
#include "catalogue.h"
#include "faults.h"
#include "hosts.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zyn::demo {

// The access token the content API expects (the client's default contentApiToken) and the token
// of the player-links service that "domain/" hands out as "api_ccdn".
inline constexpr const char *kDefaultContentApiToken = "q7rm2k8vx4tpz9wn3bhd6cfyl";
inline constexpr const char *kPlayerLinksToken = "ccdn-demo-7q2w9e";

// What "pcversion/" offers.
struct UpdateOffer
{
    int version = 20501; // the client's own version code: no update
    std::optional<std::string> changelog;
    std::string packagePath; // file served at the offered address; empty: that address answers 404
};

struct Options
{
    std::string certDir; // CA and server certificate (created; the CA is kept between runs)
    std::string mediaDir; // demo media; empty: $ZYN_DEMO_MEDIA_DIR, else ~/.cache/zyn-demo-media/<version>
    std::string hlsJsPath; // hls.min.js served at the CDN address; empty: the vendored copy
    uint16_t port = 0; // 0: a free port (the same one on every address)
    uint64_t seed = 20501; // catalogue seed
    int titleCount = 320; // titles in the catalogue
    std::string contentApiToken = kDefaultContentApiToken;
    UpdateOffer update;
};

struct ServiceState;

// The stand-in for every outside service the client talks to, on loopback HTTPS. Each component
// listens on its own loopback address (see Role), all on one port.
class DemoService
{
public:
    explicit DemoService(Options options);
    ~DemoService();
    DemoService(const DemoService &) = delete;
    DemoService &operator=(const DemoService &) = delete;

    // Generates the certificate, loads the media and starts listening. False with `error` set when
    // something is missing or no port could be bound.
    bool start(std::string *error);
    void stop();

    [[nodiscard]] uint16_t port() const;
    [[nodiscard]] const Hosts &hosts() const;
    [[nodiscard]] std::string caCertPath() const;
    [[nodiscard]] const Catalogue &catalogue() const;

    // The client's configuration file for this instance (keys of the client's --config file).
    [[nodiscard]] nlohmann::ordered_json clientConfig() const;
    bool writeClientConfig(const std::string &path, std::string *error) const;

    // Test knobs.
    void addFault(FaultRule rule);
    void clearFaults();
    [[nodiscard]] std::vector<FaultRule> faults() const;
    // Lets the answers held at gate `name` (a rule's `gate`) go, and those that come to it later.
    void openGate(const std::string &name);
    // How many answers wait at gate `name` now: their requests have reached the service.
    [[nodiscard]] int heldAt(const std::string &name) const;
    [[nodiscard]] std::vector<RecordedRequest> requests() const;
    void clearRequests();
    void setUpdateOffer(UpdateOffer offer);
    // What the catalogue's "next_page" addresses start with in place of the service's own
    // "https://127.0.0.1:PORT" (say "http://127.0.0.1:8080", a listener of the test's); empty: the
    // service's own.
    void setNextPageBase(std::string base);
    // Forgets what the run changed: devices, subscriptions, requests, comments, scores.
    void resetState();
    [[nodiscard]] Accounts &accounts();

private:
    std::unique_ptr<ServiceState> m_state;
};

// The deterministic content of /files/blob?size=N: byte i of any blob is byte i % 8 (little-endian)
// of blobBlock(i / 8), a splitmix64 step of the block number.
[[nodiscard]] uint64_t blobBlock(uint64_t block);
[[nodiscard]] inline uint8_t blobByte(uint64_t index)
{
    return static_cast<uint8_t>(blobBlock(index / 8) >> (8 * (index % 8)));
}

} // namespace zyn::demo
