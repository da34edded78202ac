#pragma once

#include <QFileDevice>
#include <QNetworkReply>
#include <QString>

// What a failed transfer or file operation means to the user, as one Russian sentence, chosen by
// the failure's code. The toolkit's and libraries' own texts are English and technical ("Error
// transferring ... server replied: Not Found"); they go to the log, these are what the screens show.
namespace zyn::userErrors {

// An HTTP status that refused the request (or a 2xx/3xx that carries no file).
[[nodiscard]] QString forHttpStatus(int status);
// A Qt network failure; a refused status, when there is one, says more and is used instead.
[[nodiscard]] QString forNetworkError(QNetworkReply::NetworkError error, int httpStatus = 0);
// A libcurl result (CURLcode).
[[nodiscard]] QString forCurl(int curlCode);
// A web page the browser engine did not load: the HTTP status of an error answer (400 and up), else
// the engine's own (negative) network error code; 0 when it gave none.
[[nodiscard]] QString forWebPage(int code);
// A file failure. `systemError` (errno, taken right after the failed call; 0: unknown) tells apart
// what the file error lumps together, such as a full disk and a refused write.
[[nodiscard]] QString forFile(QFileDevice::FileError error, int systemError = 0);
[[nodiscard]] QString forSystemError(int systemError);
// A disk too full for a download: "Недостаточно места на диске", with what is free and what the
// download still needs when these are known (negative: unknown). Figures that contradict each other
// (a quota, a device that is always full) are left out rather than shown.
[[nodiscard]] QString diskFull(qint64 freeBytes, qint64 neededBytes);

} // namespace zyn::userErrors
