#pragma once

#include <QString>

#include <mpv/client.h>
#include <mpv/render.h>

namespace zyn {

// The functions of libmpv that MpvPlayer calls, from the library loaded on first use rather than
// linked: it brings some 160 libraries of its own (FFmpeg, renderers, audio outputs), which made
// every start of the application 80 ms slower for a player few starts open. The headers are
// libmpv-dev's; the library is Debian's libmpv2 (soname libmpv.so.2), or the file the environment
// variable ZYN_LIBMPV names.
struct MpvLibrary
{
    decltype(&::mpv_create) create;
    decltype(&::mpv_initialize) initialize;
    decltype(&::mpv_terminate_destroy) terminateDestroy;
    decltype(&::mpv_error_string) errorString;
    decltype(&::mpv_set_option_string) setOptionString;
    decltype(&::mpv_set_property) setProperty;
    decltype(&::mpv_set_property_string) setPropertyString;
    decltype(&::mpv_set_property_async) setPropertyAsync;
    decltype(&::mpv_command_async) commandAsync;
    decltype(&::mpv_observe_property) observeProperty;
    decltype(&::mpv_request_log_messages) requestLogMessages;
    decltype(&::mpv_set_wakeup_callback) setWakeupCallback;
    decltype(&::mpv_wait_event) waitEvent;
    decltype(&::mpv_render_context_create) renderContextCreate;
    decltype(&::mpv_render_context_set_update_callback) renderContextSetUpdateCallback;
    decltype(&::mpv_render_context_update) renderContextUpdate;
    decltype(&::mpv_render_context_render) renderContextRender;
    decltype(&::mpv_render_context_free) renderContextFree;

    // The library, loaded the first time it is asked for (and kept); none, with why in `error`,
    // when it is not installed or lacks a function.
    [[nodiscard]] static const MpvLibrary *get(QString *error = nullptr);
};

} // namespace zyn
