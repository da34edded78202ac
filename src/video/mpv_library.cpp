/*
 * Loads libmpv at run time and fills a table of its function pointers. The first call to get()
 * does the work under a mutex and records the outcome; later calls hand back that same table, or
 * null with the same error text, without trying again.
 */
#include "video/mpv_library.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QMutexLocker>

#include <dlfcn.h>

namespace zyn {

namespace {

struct Loaded
{
    // Set before the load starts, so a failure is remembered as well: installing the library later
    // takes effect at the next start of the process.
    bool tried = false;
    bool ok = false;
    MpvLibrary library {};
    QString error;
};

// Stores null for a missing symbol. An error already present is kept, so the text names one
// function even when several are missing.
template<class F> bool resolve(void *handle, const char *name, F &function, QString &error)
{
    function = reinterpret_cast<F>(dlsym(handle, name));
    if (!function && error.isEmpty())
        error = QStringLiteral("libmpv has no %1").arg(QString::fromLatin1(name));
    return function != nullptr;
}

} // namespace

const MpvLibrary *MpvLibrary::get(QString *error)
{
    static QMutex mutex;
    static Loaded loaded;
    // Held through the whole load, so a second thread asking meanwhile waits for the finished
    // table.
    QMutexLocker lock(&mutex);
    if (!loaded.tried) {
        loaded.tried = true;
        void *handle = nullptr;
        // Another build of the library may be named (one built without its GPL parts, say).
        const QByteArray chosen = qgetenv("ZYN_LIBMPV");
        QList<QByteArray> names {QByteArrayLiteral("libmpv.so.2"), QByteArrayLiteral("libmpv.so")};
        if (!chosen.isEmpty())
            names = {chosen};
        for (const QByteArray &name : std::as_const(names)) {
            // RTLD_NOW makes unresolved symbols fail here, where the error can be reported, and
            // not at a later call.
            handle = dlopen(name.constData(), RTLD_NOW | RTLD_LOCAL);
            if (handle)
                break;
        }
        if (!handle) {
            // Describes the last name tried: with no ZYN_LIBMPV set, that is libmpv.so.
            const char *why = dlerror();
            loaded.error = QStringLiteral("libmpv is not installed (%1)").arg(QString::fromLocal8Bit(why ? why : ""));
        } else {
            MpvLibrary &l = loaded.library;
            QString &e = loaded.error;
            // Every one, so that the first missing one is named.
            const bool all = resolve(handle, "mpv_create", l.create, e)
                & resolve(handle, "mpv_initialize", l.initialize, e)
                & resolve(handle, "mpv_terminate_destroy", l.terminateDestroy, e)
                & resolve(handle, "mpv_error_string", l.errorString, e)
                & resolve(handle, "mpv_set_option_string", l.setOptionString, e)
                & resolve(handle, "mpv_set_property", l.setProperty, e)
                & resolve(handle, "mpv_set_property_string", l.setPropertyString, e)
                & resolve(handle, "mpv_set_property_async", l.setPropertyAsync, e)
                & resolve(handle, "mpv_command_async", l.commandAsync, e)
                & resolve(handle, "mpv_observe_property", l.observeProperty, e)
                & resolve(handle, "mpv_request_log_messages", l.requestLogMessages, e)
                & resolve(handle, "mpv_set_wakeup_callback", l.setWakeupCallback, e)
                & resolve(handle, "mpv_wait_event", l.waitEvent, e)
                & resolve(handle, "mpv_render_context_create", l.renderContextCreate, e)
                & resolve(handle, "mpv_render_context_set_update_callback", l.renderContextSetUpdateCallback, e)
                & resolve(handle, "mpv_render_context_update", l.renderContextUpdate, e)
                & resolve(handle, "mpv_render_context_render", l.renderContextRender, e)
                & resolve(handle, "mpv_render_context_free", l.renderContextFree, e);
            loaded.ok = all;
            // Kept loaded for the process: its threads may outlive a player briefly.
        }
    }
    // After a successful load this clears the caller's string.
    if (error)
        *error = loaded.error;
    return loaded.ok ? &loaded.library : nullptr;
}

} // namespace zyn
