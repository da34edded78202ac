#pragma once

#include <QLoggingCategory>
#include <QString>
#include <QStringList>

// One category per area, named "zyn.<area>"; each file logs under its own area's. Log lines carry
// the texts the application documents ("AppPaths: ...").
Q_DECLARE_LOGGING_CATEGORY(lcApp)
Q_DECLARE_LOGGING_CATEGORY(lcPaths)
Q_DECLARE_LOGGING_CATEGORY(lcPrefs)
Q_DECLARE_LOGGING_CATEGORY(lcApi)
Q_DECLARE_LOGGING_CATEGORY(lcApiHttp)
Q_DECLARE_LOGGING_CATEGORY(lcDb)
Q_DECLARE_LOGGING_CATEGORY(lcRepo)
Q_DECLARE_LOGGING_CATEGORY(lcDownloads)
Q_DECLARE_LOGGING_CATEGORY(lcUpdate)
Q_DECLARE_LOGGING_CATEGORY(lcInstaller)
Q_DECLARE_LOGGING_CATEGORY(lcWeb)
Q_DECLARE_LOGGING_CATEGORY(lcTv)
Q_DECLARE_LOGGING_CATEGORY(lcUi)
Q_DECLARE_LOGGING_CATEGORY(lcRouter)
Q_DECLARE_LOGGING_CATEGORY(lcHome)
Q_DECLARE_LOGGING_CATEGORY(lcDetails)
Q_DECLARE_LOGGING_CATEGORY(lcPlayer)
Q_DECLARE_LOGGING_CATEGORY(lcPlatform)
Q_DECLARE_LOGGING_CATEGORY(lcVideo)

namespace zyn::logging {

// Installs the message handler: every line goes to stderr and, once a file is set, to the file too.
// Registered secrets are replaced by "***" wherever they appear in a line, raw or percent-encoded.
void install();

// Starts appending the log to `path` (created when missing). Returns false when it cannot be opened.
bool setLogFile(const QString &path);

// A value that must never appear in the log (user key, TV token, content token).
// Values shorter than four characters are ignored: masking them would garble ordinary text.
void addSecret(const QString &secret);
void removeSecret(const QString &secret);

// The masking the handler applies, exposed for tests and for texts shown elsewhere.
[[nodiscard]] QString mask(const QString &line);
// The same masking for the given values only (empty ones are skipped), whatever is registered.
[[nodiscard]] QString maskValues(QString line, const QStringList &values);

} // namespace zyn::logging
