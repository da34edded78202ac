#pragma once

#include <QFileDevice>
#include <QString>

namespace zyn::ownerOnly {

// What the application keeps in its root folder (the database, the download list, the credential
// key, the log, caches) is readable by its user alone: files 0600, folders 0700. Each writer sets the
// mode itself, never the process umask, which would also reach the videos the user saves to their
// own folders.
inline constexpr QFileDevice::Permissions kFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
inline constexpr QFileDevice::Permissions kFolder = kFile | QFileDevice::ExeOwner;

// Creates `dir` with its missing parents, each one it creates owner-only, and makes `dir` itself
// owner-only when it was already there. False when it cannot be created.
bool makeFolder(const QString &dir);

// Creates an empty owner-only file at `path` when there is none (an existing one is left as it is).
bool createFile(const QString &path);

// Makes an existing file or folder owner-only; a file keeps its owner's execute bit (the updater's
// executables). A symbolic link is not followed. True when the mode is right afterwards (or there
// is nothing at `path`).
bool restrict(const QString &path);

// `root` and everything under it made owner-only, as restrict() does; symbolic links are neither
// followed nor changed. Returns how many entries had to change.
int restrictTree(const QString &root);

} // namespace zyn::ownerOnly
