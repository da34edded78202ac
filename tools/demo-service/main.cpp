// zyn-demo-service: the stand-in for every outside service, for the demo and for manual tests.

#include "demo_service.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

namespace {

// A non-empty XDG_STATE_HOME wins; otherwise the path is built below HOME, or below /tmp when HOME
// is unset or empty, giving /tmp/.local/state/zyn-demo-service.
std::string defaultStateDir()
{
    if (const char *s = std::getenv("XDG_STATE_HOME"); s && *s)
        return std::string(s) + "/zyn-demo-service";
    const char *home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.local/state/zyn-demo-service";
}

// The default directory is worked out while printing, so the text shows the path that this
// environment would really give.
void printHelp()
{
    std::cout << R"(Usage: zyn-demo-service [options]

Serves the content and account APIs, the player-links service, torrent lists, the secondary
guide, player pages, TV streams, hls.js and update packages over HTTPS on 127.0.0.1-127.0.0.9,
all on one port, with a certificate it generates. Runs until interrupted.

Options:
  --port N              port on every address (default: a free one)
  --cert-dir DIR        where the CA and server certificate go (default: )"
              << defaultStateDir() << R"(/certs)
  --config-out FILE     write the client's configuration file there once listening
                        (start the client with: zyn --config FILE)
  --media-dir DIR       demo media made by scripts/demo-media.sh (default: $ZYN_DEMO_MEDIA_DIR,
                        else ~/.cache/zyn-demo-media/v2)
  --hlsjs FILE          hls.min.js to serve (default: assets/js/vendor/hls.min.js of the sources)
  --seed N              catalogue seed (default 20501)
  --titles N            titles in the catalogue (default 320)
  --token TOKEN         content API access token (default )"
              << zyn::demo::kDefaultContentApiToken << R"()
  --update-version N    version code that "pcversion/" offers (default 20501: no update)
  --update-changelog T  changelog text of the offered update
  --update-package FILE package served at the offered address
  --help                this text

Tokens:
  content API (Authorization: Bearer …, account API bare): )"
              << zyn::demo::kDefaultContentApiToken << R"(
  player-links service ("api_ccdn"):                      )"
              << zyn::demo::kPlayerLinksToken << R"(

Demo accounts (sign in with the user key):
)";
    // Groups 1 to 3 are labelled premium and any other number ordinary. The list comes from the
    // account table itself, so the printed keys follow changes made there.
    for (const auto &a : zyn::demo::Accounts::all())
        std::cout << "  " << a.name << (a.group >= 1 && a.group <= 3 ? " (premium, group " : " (ordinary, group ")
                  << a.group << "): user key " << a.userKey << ", TV token " << a.tvToken << "\n";
    std::cout << "\nAdmin endpoint (loopback only): https://127.0.0.1:PORT/_admin/faults, /_admin/requests,\n"
                 "/_admin/update, /_admin/accounts, /_admin/reset; see tools/demo-service/README.md.\n";
}

} // namespace

// Exit status: 0 after help or a signalled stop, 1 when starting or writing the configuration
// fails, 2 for a bad command line.
int main(int argc, char **argv)
{
    zyn::demo::Options options;
    std::string configOut;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Advances the loop's own index, so the loop then steps over the value: for "--port 8443"
        // it returns "8443" and the next turn starts after it. The next argument is taken as it
        // stands, even if it begins with dashes.
        auto value = [&](const char *name) -> std::string {
            if (i + 1 >= argc) {
                std::cerr << "zyn-demo-service: " << name << " needs a value\n";
                std::exit(2);
            }
            return argv[++i];
        };
        auto number = [&](const char *name) -> long long {
            const std::string v = value(name);
            char *end = nullptr;
            const long long n = std::strtoll(v.c_str(), &end, 10);
            // strtoll stops at the first character it cannot use, so "12x" leaves end on the x and
            // is refused. An empty value would leave end on the terminator and pass as 0, hence
            // the separate test.
            if (v.empty() || *end != '\0' || n < 0) {
                std::cerr << "zyn-demo-service: " << name << " needs a whole number\n";
                std::exit(2);
            }
            return n;
        };
        // Acts as soon as it is reached: arguments after it are not looked at, while a bad one
        // before it has already ended the run.
        if (arg == "--help" || arg == "-h") {
            printHelp();
            return 0;
        } else if (arg == "--port") {
            const long long p = number("--port");
            // Only the upper bound is needed, since number() has refused negatives. 0 passes and
            // asks for a free port.
            if (p > 65535) {
                std::cerr << "zyn-demo-service: --port out of range\n";
                return 2;
            }
            options.port = static_cast<uint16_t>(p);
        } else if (arg == "--cert-dir") {
            options.certDir = value("--cert-dir");
        } else if (arg == "--config-out") {
            configOut = value("--config-out");
        } else if (arg == "--media-dir") {
            options.mediaDir = value("--media-dir");
        } else if (arg == "--hlsjs") {
            options.hlsJsPath = value("--hlsjs");
        } else if (arg == "--titles") {
            options.titleCount = static_cast<int>(number("--titles"));
        } else if (arg == "--seed") {
            options.seed = static_cast<uint64_t>(number("--seed"));
        } else if (arg == "--token") {
            options.contentApiToken = value("--token");
        } else if (arg == "--update-version") {
            options.update.version = static_cast<int>(number("--update-version"));
        } else if (arg == "--update-changelog") {
            options.update.changelog = value("--update-changelog");
        } else if (arg == "--update-package") {
            options.update.packagePath = value("--update-package");
        } else {
            // Option names are compared whole, so "--port=8443" ends up here, as does a bare file
            // name.
            std::cerr << "zyn-demo-service: unknown option " << arg << " (see --help)\n";
            return 2;
        }
    }
    // Filled in after the loop, so an empty "--cert-dir" value gets the default as well.
    if (options.certDir.empty())
        options.certDir = defaultStateDir() + "/certs";

    // Signals are taken by sigwait below; the server threads inherit the blocked mask.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Has to come before the service starts any thread. A thread without this mask could receive
    // SIGINT or SIGTERM itself, and the default action would end the process without reaching
    // stop(). A signal that arrives during start-up stays pending until sigwait takes it.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    zyn::demo::DemoService service(options);
    std::string error;
    if (!service.start(&error)) {
        std::cerr << "zyn-demo-service: " << error << "\n";
        return 1;
    }
    const auto &hosts = service.hosts();
    // Printed only after a successful start, because with port 0 the real port is not known
    // earlier.
    for (auto role : zyn::demo::allRoles())
        std::cout << "  " << zyn::demo::roleName(role) << ": " << hosts.base(role) << "\n";
    std::cout << "CA certificate: " << service.caCertPath() << "\n";
    // Also waits for the start, since the file describes this running instance. A failed write
    // ends the program rather than leaving a service up without the file that was asked for.
    if (!configOut.empty()) {
        if (!service.writeClientConfig(configOut, &error)) {
            std::cerr << "zyn-demo-service: " << error << "\n";
            return 1;
        }
        std::cout << "Client configuration: " << configOut << "\n";
    }
    // Comes after the configuration file is written, so whoever waits for this line can read the
    // file at once. endl flushes, which matters when output goes to a pipe and would otherwise sit
    // in the buffer.
    std::cout << "zyn-demo-service: ready on port " << service.port() << std::endl;

    int sig = 0;
    // Parks the main thread until either signal arrives. Which one it was makes no difference:
    // both lead to the same stop and status 0.
    sigwait(&signals, &sig);
    std::cout << "zyn-demo-service: stopping" << std::endl;
    service.stop();
    return 0;
}
