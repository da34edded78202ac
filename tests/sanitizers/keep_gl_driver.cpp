// Linked into every test of the sanitizer build. Mesa's GL driver, which the GLX library loads for a
// window's or the browser engine's GL context, is unloaded again when the display connection
// closes, before the leak check runs at exit: what the driver still holds in its own globals then
// looks leaked, from a module that is gone and so cannot be named in a suppression. Loaded here
// once and never unloaded, the driver keeps its memory reachable, and the check stays quiet about
// it while it still reports everything else.
#include <dlfcn.h>

#include <cstdlib>
#include <string>

namespace {

[[maybe_unused]] const bool kDriverKept = [] {
    // The folder Mesa loads its drivers from: its own override, or the system's.
    std::string folder = ZYN_GL_DRIVER_DIR;
    if (const char *path = std::getenv("LIBGL_DRIVERS_PATH"); path && *path) {
        folder = path;
        folder = folder.substr(0, folder.find(':'));
    }
    // Every Mesa driver name is a link to one file; the software one is what virtual displays use.
    const std::string driver = folder + "/swrast_dri.so";
    return dlopen(driver.c_str(), RTLD_LAZY | RTLD_NODELETE) != nullptr;
}();

} // namespace
