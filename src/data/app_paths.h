#pragma once

#include <QString>

namespace zyn {

// Where the application keeps its files. The root folder is resolved once, on the first
// successful call, and remembered for the rest of the process.
class AppPaths
{
public:
    AppPaths() = delete;

    // The root folder, created when missing; the first successful call runs the legacy migration.
    // Returns an empty text (and fills `error`) when the folder cannot be created.
    static QString root(QString *error = nullptr);
    // The database file in `rootDir`.
    static QString databaseFile(const QString &rootDir);
    // The browser engine's user-data folder in `rootDir`, created when missing. Empty (and `error`)
    // on failure.
    static QString webviewUserData(const QString &rootDir, QString *error = nullptr);

    // Makes the root folder and everything in it readable by the user alone (files 0600, folders
    // 0700), what earlier versions left readable to others included. Run at every start, before
    // anything is opened there.
    static void keepPrivate(const QString &rootDir);

    // The platform's application-support folder for this application (the legacy parent).
    static QString applicationSupportDir();

    // Resolves the root from the environment without remembering it: LOCALAPPDATA + "ZYN", or the
    // application-support folder + "ZYN". Creates it; empty text and `error` on failure.
    static QString resolveRoot(QString *error = nullptr);

    // Brings the database that earlier versions kept in the application-support folder into
    // `rootDir`: only when `rootDir` has no database, as one checked file (its journal folded in),
    // and once (a marker stays). Never fails; problems are logged.
    static void migrateLegacyIfNeeded(const QString &rootDir);
};

} // namespace zyn
