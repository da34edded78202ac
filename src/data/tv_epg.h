#pragma once

#include "data/dto/tv_records.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace zyn {

// A channel's guide from the content API, or from the secondary guide service when that one is
// at least as rich; trimmed to what the TV player shows (all past, one current, two future).
class TvEpg
{
public:
    // What the guide fetch needs from outside; the clock is injectable so tests are exact.
    struct Env
    {
        QNetworkAccessManager *nam = nullptr;
        QString guideHost;
        QString trustedCaFile;
        std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
    };

    struct Built
    {
        std::optional<TvProgram> current;
        QList<TvProgram> future;
        QList<TvProgram> past;
    };

    TvEpg() = delete;

    static QCoro::Task<TvChannel> mergeBest(TvChannel channel, Env env);
    [[nodiscard]] static int _count(const TvChannel &channel);
    static QCoro::Task<std::optional<TvChannel>> _fetchQortel(TvChannel channel, Env env);
    [[nodiscard]] static std::optional<Built> buildFromQortel(
        const Json &document, bool timeshift, const QDateTime &now);
    [[nodiscard]] static TvChannel _normalizeGuide(const TvChannel &channel);
    [[nodiscard]] static QByteArray userAgent();
};

} // namespace zyn
