// What a failure's code means to the user: one Russian sentence per kind of failure, never the
// toolkit's or the library's English.
#include "core/user_errors.h"

#include <QTest>

#include <curl/curl.h>

#include <cerrno>

using namespace zyn;

namespace {

// No Latin letters: the sentence is Russian (codes in digits may follow it).
bool isRussian(const QString &text)
{
    // Refusing an empty text here lets everyCodeReadsAsRussian() check "never empty" and "never
    // English" with one call.
    if (text.isEmpty())
        return false;
    // Only the letters A-Z and a-z are refused, so "Ошибка сети (код 99)" passes, while a sentence
    // with "TLS" in it fails.
    for (const QChar c : text)
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))
            return false;
    // Reached by any text without Latin letters; digits, brackets and punctuation count as
    // neutral.
    return true;
}

} // namespace

// Each table pins the exact sentence for chosen codes of one source: HTTP, Qt's network layer, the
// browser engine, libcurl or the file system. The last test then sweeps whole code ranges, where
// only the language is checked. Rewording a sentence therefore means changing its rows here, while
// a newly handled code needs a row of its own to have its wording checked.
class TestUserErrors : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Related statuses share a sentence and differ only in the number at its end: 404 and 410 both
    // say that the file was not found, 401 and 403 that access is denied. The number is part of
    // the expected text, so it must be the status passed in and not that of the group.
    void httpStatuses_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("shown");
        QTest::newRow("404") << 404 << QStringLiteral("Файл не найден на сервере (ошибка 404)");
        QTest::newRow("410") << 410 << QStringLiteral("Файл не найден на сервере (ошибка 410)");
        QTest::newRow("403") << 403 << QStringLiteral("Доступ к файлу на сервере запрещён (ошибка 403)");
        QTest::newRow("401") << 401 << QStringLiteral("Доступ к файлу на сервере запрещён (ошибка 401)");
        QTest::newRow("416") << 416 << QStringLiteral("Сервер не может продолжить загрузку с этого места (ошибка 416)");
        QTest::newRow("429") << 429
                             << QStringLiteral("Слишком много запросов к серверу, попробуйте позже (ошибка 429)");
        QTest::newRow("400") << 400 << QStringLiteral("Сервер отклонил запрос (ошибка 400)");
        QTest::newRow("500") << 500 << QStringLiteral("Ошибка на сервере (ошибка 500)");
        QTest::newRow("503") << 503 << QStringLiteral("Сервер временно недоступен (ошибка 503)");
        QTest::newRow("504") << 504 << QStringLiteral("Сервер не ответил вовремя (ошибка 504)");
        // A success status can be a failure too: 204 brings no file, so it gets a sentence of its
        // own instead of an empty one.
        QTest::newRow("204") << 204 << QStringLiteral("Сервер прислал неожиданный ответ вместо файла (ошибка 204)");
    }
    void httpStatuses()
    {
        // QFETCH finds the column by the variable's name and checks its type, so both must match
        // the addColumn() calls in the _data function.
        QFETCH(int, status);
        QFETCH(QString, shown);
        QCOMPARE(userErrors::forHttpStatus(status), shown);
    }

    void networkErrors_data()
    {
        // The enum travels through the table as an int and is cast back in networkErrors(). The
        // second column is the HTTP status, with 0 for a request that got no HTTP answer.
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("shown");
        QTest::newRow("refused") << int(QNetworkReply::ConnectionRefusedError) << 0
                                 << QStringLiteral("Нет соединения с сервером");
        QTest::newRow("time-out") << int(QNetworkReply::TimeoutError) << 0 << QStringLiteral("Сервер не отвечает");
        QTest::newRow("host not found") << int(QNetworkReply::HostNotFoundError) << 0
                                        << QStringLiteral("Сервер не найден. Проверьте подключение к интернету");
        QTest::newRow("closed") << int(QNetworkReply::RemoteHostClosedError) << 0
                                << QStringLiteral("Соединение с сервером прервано");
        QTest::newRow("TLS") << int(QNetworkReply::SslHandshakeFailedError) << 0
                             << QStringLiteral("Не удалось установить защищённое соединение с сервером");
        QTest::newRow("network down") << int(QNetworkReply::TemporaryNetworkFailureError) << 0
                                      << QStringLiteral("Нет подключения к сети");
        QTest::newRow("proxy") << int(QNetworkReply::ProxyConnectionRefusedError) << 0
                               << QStringLiteral("Ошибка прокси-сервера");
        // "Error transferring ... server replied: Not Found": the status says it.
        QTest::newRow("not found with its status") << int(QNetworkReply::ContentNotFoundError) << 404
                                                   << QStringLiteral("Файл не найден на сервере (ошибка 404)");
        // The counterpart of the row above: the same Qt error with status 0 keeps the sentence but
        // loses the "(ошибка 404)" part, so a made-up "ошибка 0" is never shown.
        QTest::newRow("not found without a status")
            << int(QNetworkReply::ContentNotFoundError) << 0 << QStringLiteral("Файл не найден на сервере");
        // With a status present the result equals that of forHttpStatus(500) in the first table.
        QTest::newRow("server error with its status")
            << int(QNetworkReply::InternalServerError) << 500 << QStringLiteral("Ошибка на сервере (ошибка 500)");
        QTest::newRow("unavailable") << int(QNetworkReply::ServiceUnavailableError) << 503
                                     << QStringLiteral("Сервер временно недоступен (ошибка 503)");
        // With neither a specific error nor a status, the number of the Qt error is shown;
        // UnknownNetworkError is 99.
        QTest::newRow("unknown") << int(QNetworkReply::UnknownNetworkError) << 0
                                 << QStringLiteral("Ошибка сети (код 99)");
    }
    void networkErrors()
    {
        QFETCH(int, error);
        QFETCH(int, status);
        QFETCH(QString, shown);
        QCOMPARE(userErrors::forNetworkError(QNetworkReply::NetworkError(error), status), shown);
    }

    // A player page the browser engine did not load: its HTTP status, or the engine's network code.
    void webPages_data()
    {
        // One int carries both kinds of code: positive values are HTTP statuses, negative ones the
        // engine's network errors, and 0 means that no code was given.
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("shown");
        QTest::newRow("503") << 503 << QStringLiteral("Сервер временно недоступен (ошибка 503)");
        QTest::newRow("500") << 500 << QStringLiteral("Ошибка на сервере (ошибка 500)");
        // The same status reads differently here than in httpStatuses_data(): 404 speaks of a page
        // ("Страница") and not of a file ("Файл"). The sentences for 500 and 503 name neither and
        // are the same in both tables.
        QTest::newRow("404") << 404 << QStringLiteral("Страница не найдена на сервере (ошибка 404)");
        QTest::newRow("403") << 403 << QStringLiteral("Сервер не даёт доступа к странице (ошибка 403)");
        // 418 has no sentence of its own and shows the general one for refused requests, the same
        // that forHttpStatus() gives for 400.
        QTest::newRow("418") << 418 << QStringLiteral("Сервер отклонил запрос (ошибка 418)");
        QTest::newRow("refused") << -102 << QStringLiteral("Сервер отклонил соединение");
        QTest::newRow("closed") << -100 << QStringLiteral("Соединение с сервером прервано");
        // Two engine codes lead to one sentence: for the user, an empty answer and a closed
        // connection are the same event.
        QTest::newRow("empty answer") << -324 << QStringLiteral("Соединение с сервером прервано");
        QTest::newRow("no such host") << -105 << QStringLiteral("Сервер не найден. Проверьте подключение к интернету");
        QTest::newRow("offline") << -106 << QStringLiteral("Нет подключения к сети");
        QTest::newRow("time-out") << -118 << QStringLiteral("Сервер не отвечает");
        QTest::newRow("certificate") << -202
                                     << QStringLiteral(
                                            "Сервер не прошёл проверку подлинности: его сертификат не принят");
        QTest::newRow("redirects") << -310 << QStringLiteral("Сервер перенаправляет запрос слишком много раз");
        // Without a code the sentence stands alone; a bracket with 0 in it would tell the user
        // nothing.
        QTest::newRow("none given") << 0 << QStringLiteral("Страница не загрузилась");
        // A negative code without a sentence of its own is shown with its sign, so that it can be
        // looked up as the engine reports it.
        QTest::newRow("unknown") << -501 << QStringLiteral("Страница не загрузилась (код -501)");
    }
    void webPages()
    {
        QFETCH(int, code);
        QFETCH(QString, shown);
        QCOMPARE(userErrors::forWebPage(code), shown);
    }

    void curlResults_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("shown");
        QTest::newRow("refused") << int(CURLE_COULDNT_CONNECT) << QStringLiteral("Нет соединения с сервером");
        QTest::newRow("time-out") << int(CURLE_OPERATION_TIMEDOUT) << QStringLiteral("Сервер не отвечает");
        QTest::newRow("no such host") << int(CURLE_COULDNT_RESOLVE_HOST)
                                      << QStringLiteral("Сервер не найден. Проверьте подключение к интернету");
        // A partial file, a failed receive and an empty reply are three libcurl results but one
        // event for the user, so these three rows expect the same text.
        QTest::newRow("broken off") << int(CURLE_PARTIAL_FILE) << QStringLiteral("Соединение с сервером прервано");
        QTest::newRow("receive failed") << int(CURLE_RECV_ERROR) << QStringLiteral("Соединение с сервером прервано");
        QTest::newRow("empty reply") << int(CURLE_GOT_NOTHING) << QStringLiteral("Соединение с сервером прервано");
        // A certificate that was not accepted is kept apart from a failed TLS handshake in the
        // next row, since the server was reached but not believed.
        QTest::newRow("certificate") << int(CURLE_PEER_FAILED_VERIFICATION)
                                     << QStringLiteral(
                                            "Сервер не прошёл проверку подлинности: его сертификат не принят");
        QTest::newRow("TLS") << int(CURLE_SSL_CONNECT_ERROR)
                             << QStringLiteral("Не удалось установить защищённое соединение с сервером");
        QTest::newRow("redirects") << int(CURLE_TOO_MANY_REDIRECTS)
                                   << QStringLiteral("Сервер перенаправляет запрос слишком много раз");
        QTest::newRow("protocol") << int(CURLE_UNSUPPORTED_PROTOCOL) << QStringLiteral("Неверный адрес загрузки");
        // libcurl gives this result when the receiving side fails to store the data, so the
        // sentence speaks of the disk and not of the server.
        QTest::newRow("write") << int(CURLE_WRITE_ERROR) << QStringLiteral("Не удалось записать файл на диск");
        // CURLE_SSH is 79 and has no sentence of its own, so the general one with the number is
        // expected.
        QTest::newRow("unknown") << int(CURLE_SSH) << QStringLiteral("Ошибка загрузки (код 79)");
    }
    void curlResults()
    {
        QFETCH(int, code);
        QFETCH(QString, shown);
        QCOMPARE(userErrors::forCurl(code), shown);
    }

    void fileErrors_data()
    {
        // Two inputs decide the sentence: Qt's error says which operation failed, errno says why.
        // Where errno has a known meaning it wins, so OpenError gives five different sentences
        // here, depending on the second column.
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("systemError");
        QTest::addColumn<QString>("shown");
        QTest::newRow("disk full") << int(QFileDevice::WriteError) << ENOSPC
                                   << QStringLiteral("Недостаточно места на диске");
        QTest::newRow("quota") << int(QFileDevice::WriteError) << EDQUOT
                               << QStringLiteral("Недостаточно места на диске");
        // errno is 0 here, so Qt's ResourceError alone has to lead to the disk-full sentence.
        QTest::newRow("disk full, by Qt's code alone")
            << int(QFileDevice::ResourceError) << 0 << QStringLiteral("Недостаточно места на диске");
        QTest::newRow("permission denied")
            << int(QFileDevice::OpenError) << EACCES << QStringLiteral("Нет доступа к файлу");
        QTest::newRow("not permitted") << int(QFileDevice::OpenError) << EPERM << QStringLiteral("Нет доступа к файлу");
        QTest::newRow("read-only disk") << int(QFileDevice::OpenError) << EROFS
                                        << QStringLiteral("Диск доступен только для чтения");
        QTest::newRow("no such folder") << int(QFileDevice::OpenError) << ENOENT
                                        << QStringLiteral("Папка или файл не найдены");
        QTest::newRow("a folder in the way")
            << int(QFileDevice::OpenError) << EISDIR << QStringLiteral("По этому пути находится папка, а не файл");
        // With no errno to explain the failure, the sentence falls back to naming the operation:
        // opening here, writing in the next row.
        QTest::newRow("open, cause unknown")
            << int(QFileDevice::OpenError) << 0 << QStringLiteral("Не удалось открыть файл");
        QTest::newRow("write, cause unknown")
            << int(QFileDevice::WriteError) << 0 << QStringLiteral("Не удалось записать файл");
        // An errno that is set but not mapped must not hide the operation: EAGAIN with ReadError
        // still says that the file could not be read.
        QTest::newRow("an errno of no meaning here")
            << int(QFileDevice::ReadError) << EAGAIN << QStringLiteral("Не удалось прочитать файл");
        QTest::newRow("permissions") << int(QFileDevice::PermissionsError) << 0
                                     << QStringLiteral("Нет доступа к файлу");
    }
    void fileErrors()
    {
        QFETCH(int, error);
        QFETCH(int, systemError);
        QFETCH(QString, shown);
        QCOMPARE(userErrors::forFile(QFileDevice::FileError(error), systemError), shown);
    }

    // Whatever the code, the answer is a Russian sentence, never empty and never English.
    void everyCodeReadsAsRussian()
    {
        // Covers 100 to 599, so a status missing from the table above still has to give a
        // sentence.
        for (int status = 100; status < 600; ++status)
            QVERIFY2(isRussian(userErrors::forHttpStatus(status)), qPrintable(QString::number(status)));
        // Counts through the plain numbers from 0 (NoError) on, including the gaps between
        // enumerators, so values without a name must be answered too.
        for (int e = 0; e <= int(QNetworkReply::UnknownServerError); ++e)
            QVERIFY2(
                isRussian(userErrors::forNetworkError(QNetworkReply::NetworkError(e))), qPrintable(QString::number(e)));
        // One range crosses both kinds of code and the 0 between them.
        for (int code = -1000; code < 600; ++code)
            QVERIFY2(isRussian(userErrors::forWebPage(code)), qPrintable(QString::number(code)));
        // Starts after CURLE_OK, which is 0. CURL_LAST grows with the library, so codes added by a
        // newer libcurl join the sweep by themselves.
        for (int code = 1; code < int(CURL_LAST); ++code)
            QVERIFY2(isRussian(userErrors::forCurl(code)), qPrintable(QString::number(code)));
        // Every file error from ReadError to CopyError meets five errno values, 14 times 5 or 70
        // pairs. EIO and EINVAL appear in no row above, so they try the fallback.
        for (int e = 1; e <= int(QFileDevice::CopyError); ++e)
            for (int systemError : {0, ENOSPC, EACCES, EIO, EINVAL})
                QVERIFY(isRussian(userErrors::forFile(QFileDevice::FileError(e), systemError)));
    }
};

// Needs no display: the main function creates a QCoreApplication and no GUI.
QTEST_GUILESS_MAIN(TestUserErrors)
#include "test_user_errors.moc"
