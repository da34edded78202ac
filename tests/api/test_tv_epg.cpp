// Programme-guide merging: the secondary guide's reading rules at a fixed moment, and the choice
// between the two guides with the secondary guide served over HTTPS.

#include "core/async.h"
#include "data/tv_epg.h"

#include "demo_env.h"
#include "peak_memory.h"
#include "tls_test_server.h"

#include <QNetworkAccessManager>
#include <QTest>

#include <mutex>

using namespace zyn;

namespace {

// 2026-03-10 12:00:00 UTC.
const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1773144000, Qt::UTC);

// Gives a moment relative to kNow as ISO text in UTC: at(0) is "2026-03-10T12:00:00Z" and
// at(-3600) is "2026-03-10T11:00:00Z".
QString at(qint64 offsetSeconds)
{
    return kNow.addSecs(offsetSeconds).toString(Qt::ISODate);
}

// Both times are offsets in seconds from kNow, so a negative start with a positive stop describes
// a programme that is on the air.
Json programme(const QString &title, qint64 from, qint64 to)
{
    return Json {{"title", title.toStdString()}, {"start", at(from).toStdString()}, {"stop", at(to).toStdString()}};
}

Json guide(std::initializer_list<Json> programmes)
{
    // Starts as an explicit array so that a guide without programmes is written as [] and not as
    // null.
    Json list = Json::array();
    for (const Json &p : programmes)
        list.push_back(p);
    return Json {{"channel", "ch1"}, {"programs", list}};
}

// "title@jumpto" for each programme, so one text shows the whole result.
QString describe(const QList<TvProgram> &list)
{
    QStringList out;
    // A null jumpto prints the title alone, while an empty but non-null one would leave a trailing
    // "@", so the two cases stay distinguishable.
    for (const TvProgram &p : list)
        out << p.title + (p.jumpto.isNull() ? QString() : u'@' + p.jumpto);
    return out.join(u' ');
}

// Prints "-" for a missing programme, so the expected value of a row can say "no current
// programme" in the same text form.
QString describe(const std::optional<TvProgram> &p)
{
    return p ? describe(QList<TvProgram> {*p}) : QStringLiteral("-");
}

// The times are fixed because these tests tell API programmes apart by title and jumpto. A jumpto
// left out stays null and is not printed by describe().
TvProgram apiProgramme(const QString &title, const QString &jumpto = {})
{
    TvProgram p;
    p.title = title;
    p.startText = QStringLiteral("2026-03-10 10:00:00");
    p.stopText = QStringLiteral("2026-03-10 11:00:00");
    p.jumpto = jumpto;
    return p;
}

// Titles start with "a" and live and past programmes carry "api-" jump targets, so a result shows
// at once which guide it came from: the secondary guide's test titles start with "q". Future
// programmes get no jump target.
TvChannel apiChannel(const QString &tvgId, int past, bool current, int future)
{
    TvChannel c;
    c.id = 7;
    c.name = QStringLiteral("Первый демо");
    // This field holds the identifier under which mergeBest() requests the secondary guide.
    c.rawTvProgramString = tvgId;
    for (int i = 0; i < past; ++i)
        c.past << apiProgramme(QStringLiteral("ap%1").arg(i), QStringLiteral("api-%1").arg(i));
    if (current)
        c.current = apiProgramme(QStringLiteral("acur"), QStringLiteral("api-live"));
    for (int i = 0; i < future; ++i)
        c.future << apiProgramme(QStringLiteral("af%1").arg(i));
    return c;
}

// Collects the guide's log lines while it lives.
class TvLog
{
public:
    // Qt takes a plain function pointer as its message handler, so the lambda cannot capture and
    // has to write to a static list. That list is shared by all instances, so only one should live
    // at a time, and it is emptied here to drop lines from an earlier capture.
    TvLog()
    {
        s_lines.clear();
        m_previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) {
            // Other messages are dropped, not passed on to the previous handler, for as long as
            // the object lives.
            if (text.startsWith(u"TvEpg:"))
                s_lines << text;
        });
    }
    // Puts the previous handler back, so messages are hidden only within the scope of the capture.
    ~TvLog() { qInstallMessageHandler(m_previous); }
    [[nodiscard]] QStringList lines() const { return s_lines; }

private:
    static inline QStringList s_lines;
    QtMessageHandler m_previous;
};

} // namespace

class TestTvEpg : public QObject
{
    Q_OBJECT

    QNetworkAccessManager m_nam;
    TlsTestServer m_rec;
    DemoEnv m_demo;
    // The recording server's handler runs on another thread than the tests, so the status and body
    // are only touched under this lock.
    std::mutex m_mutex;
    int m_status = 200;
    std::string m_body;

    // dump() returns a std::string, so the call goes to the overload below and does not recurse.
    void serve(const Json &body, int status = 200) { serve(body.dump(), status); }
    void serve(std::string body, int status = 200)
    {
        std::lock_guard lock(m_mutex);
        m_status = status;
        m_body = std::move(body);
    }
    // The clock is fixed at kNow, which makes the offsets given to programme() mean the same on
    // every run. The CA file is the recording server's own, as its certificate has to be accepted.
    TvEpg::Env recordingEnv()
    {
        TvEpg::Env env;
        env.nam = &m_nam;
        env.guideHost = m_rec.host();
        env.trustedCaFile = m_rec.certFile();
        env.now = [] { return kNow; };
        return env;
    }

private Q_SLOTS:
    void initTestCase()
    {
        const QString error = m_demo.start();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // Only GET is routed, since the guide is read and never written. Status and body are
        // copied out under the lock.
        m_rec.server().Get(".*", [this](const httplib::Request &, httplib::Response &res) {
            std::lock_guard lock(m_mutex);
            res.status = m_status;
            res.set_content(m_body, "application/json");
        });
        m_rec.start();
    }

    void init() { m_rec.clearRequests(); }

    void buildFromQortel_data()
    {
        QTest::addColumn<QString>("document");
        QTest::addColumn<bool>("timeshift");
        // The three expected columns are written in the form that describe() produces.
        QTest::addColumn<QString>("past");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("future");
        const qint64 h = 3600;
        // A past programme jumps to its own start in epoch seconds: for an offset of -7200 this
        // gives utc=1773136800.
        const auto utc
            = [](qint64 offset) { return QStringLiteral("@video.m3u8?utc=%1").arg(kNow.toSecsSinceEpoch() + offset); };
        const auto doc = [](std::initializer_list<Json> p) { return QString::fromStdString(guide(p).dump()); };

        // Pins both boundaries: A stops exactly at the present moment and is already past, while B
        // starts exactly then and is already current. A current programme jumps to the live stream
        // without a utc value.
        QTest::newRow("ends now is past, starts now is current")
            << doc({programme("A", -2 * h, 0), programme("B", 0, h), programme("C", h, 2 * h)}) << false
            << "A" + utc(-2 * h) << "B@video.m3u8"
            << "C";
        // The input order is F3, N, F1, F2, P. Sorting gives P, N, F1, F2, F3, and F3 is then cut
        // as the third future programme. Cutting before sorting would have kept the wrong ones.
        QTest::newRow("sorted by start, two future kept") << doc({programme("F3", 3 * h, 4 * h), programme("N", -h, h),
            programme("F1", h, 2 * h), programme("F2", 2 * h, 3 * h), programme("P", -2 * h, -h)})
                                                          << false << "P" + utc(-2 * h) << "N@video.m3u8"
                                                          << "F1 F2";
        // Nothing covers the present moment, so B, which ended an hour ago, moves out of the past
        // and gets the live jump target in place of its utc one.
        QTest::newRow("gap: last past becomes current")
            << doc({programme("A", -3 * h, -2 * h), programme("B", -2 * h, -h), programme("C", h, 2 * h)}) << false
            << "A" + utc(-3 * h) << "B@video.m3u8"
            << "C";
        // Both programmes cover the present moment. B started later and is chosen; A then appears
        // in neither the past nor the future.
        QTest::newRow("later item spanning now wins")
            << doc({programme("A", -h, h), programme("B", -h / 2, h / 2)}) << false << ""
            << "B@video.m3u8"
            << "";
        // Edge starts exactly 72 hours before the present moment and stays, while Old starts 80
        // hours before it and goes.
        QTest::newRow("time shift: older than 72 h dropped, 72 h exactly kept")
            << doc({programme("Old", -80 * h, -79 * h), programme("Edge", -72 * h, -71 * h),
                   programme("Young", -10 * h, -9 * h), programme("Now", -h, h)})
            << true << "Edge" + utc(-72 * h) + " Young" + utc(-10 * h) << "Now@video.m3u8"
            << "";
        // The age limit is not applied when it would leave nothing. C then becomes current because
        // of the gap, which leaves A and B in the past.
        QTest::newRow("time shift: all older than 72 h kept") << doc(
            {programme("A", -90 * h, -89 * h), programme("B", -80 * h, -79 * h), programme("C", -75 * h, -74 * h)})
                                                              << true << "A" + utc(-90 * h) + " B" + utc(-80 * h)
                                                              << "C@video.m3u8"
                                                              << "";
        // The same 80-hour-old programme that time shift drops is kept here, so the age limit
        // depends on the flag.
        QTest::newRow("no time shift: everything kept")
            << doc({programme("Old", -80 * h, -79 * h), programme("Young", -10 * h, -9 * h), programme("Now", -h, h)})
            << false << "Old" + utc(-80 * h) + " Young" + utc(-10 * h) << "Now@video.m3u8"
            << "";
        // A start very close to zero is a real time and not a missing one, so E keeps utc=10. L
        // also shows that a space is accepted in place of the "T"; its stop in 2100 makes it
        // current.
        QTest::newRow("ten seconds after the epoch") << QStringLiteral(
            R"({"programs":[{"title":"E","start":"1970-01-01T00:00:10Z","stop":"1970-01-01T00:00:20Z"},)"
            R"({"title":"L","start":"1970-01-01 00:00:20Z","stop":"2100-01-01T00:00:00Z"}]})")
                                                     << false << "E@video.m3u8?utc=10"
                                                     << "L@video.m3u8"
                                                     << "";
        // The bare text and the element with unreadable times are skipped one by one. The numeric
        // title 5 of the remaining programme is turned into the text "5".
        QTest::newRow("unusable elements skipped, values as text")
            << QStringLiteral(R"({"programs":["x",{"title":"bad","start":"завтра","stop":""},{"title":5,"start":")")
                + at(-h) + QStringLiteral(R"(","stop":")") + at(h) + QStringLiteral(R"("}]})")
            << false << ""
            << "5@video.m3u8"
            << "";
    }
    void buildFromQortel()
    {
        QFETCH(QString, document);
        QFETCH(bool, timeshift);
        QFETCH(QString, past);
        QFETCH(QString, current);
        QFETCH(QString, future);
        const auto built = TvEpg::buildFromQortel(*json::parse(document), timeshift, kNow);
        // Checked first because the comparisons below read through the optional.
        QVERIFY(built);
        QCOMPARE(describe(built->past), past);
        QCOMPARE(describe(built->current), current);
        QCOMPARE(describe(built->future), future);
    }

    void buildFromQortelKeepsTheTextsAsReceived()
    {
        // Both times are in unusual forms: a space instead of "T" with a +00:00 offset, and a
        // leading space. They must be understood, or noon would not fall between 11:00 and 13:00,
        // and yet be stored unchanged.
        const Json doc = Json::parse(
            R"({"programs":[{"title":"T","start":"2026-03-10 11:00:00+00:00","stop":" 2026-03-10T13:00:00Z"}]})");
        const auto built = TvEpg::buildFromQortel(doc, false, kNow);
        QVERIFY(built && built->current);
        QCOMPARE(built->current->startText, QStringLiteral("2026-03-10 11:00:00+00:00"));
        QCOMPARE(built->current->stopText, QStringLiteral(" 2026-03-10T13:00:00Z"));
    }

    // Each document here gives no guide at all instead of an empty one, and that includes a list
    // whose elements are all unusable.
    void buildFromQortelWithoutProgrammes_data()
    {
        QTest::addColumn<QString>("document");
        QTest::newRow("empty list") << R"({"programs":[]})";
        QTest::newRow("not a list") << R"({"programs":{"a":1}})";
        QTest::newRow("missing") << R"({"channel":"x"})";
        QTest::newRow("nothing parses") << R"({"programs":[1,{"title":"a","start":"","stop":""}]})";
    }
    void buildFromQortelWithoutProgrammes()
    {
        QFETCH(QString, document);
        QVERIFY(!TvEpg::buildFromQortel(*json::parse(document), true, kNow));
    }

    void normalizeGuide()
    {
        // Three past, no current and five future programmes: ap2 moves up to current and its api-2
        // target is replaced by the live one, and the future is cut to two. The count is then 2 +
        // 1 + 2 = 5.
        TvChannel c = apiChannel(QStringLiteral("ch1"), 3, false, 5);
        const TvChannel n = TvEpg::_normalizeGuide(c);
        QCOMPARE(describe(n.past), QStringLiteral("ap0@api-0 ap1@api-1"));
        QCOMPARE(describe(n.current), QStringLiteral("ap2@video.m3u8"));
        QCOMPARE(describe(n.future), QStringLiteral("af0 af1"));
        QCOMPARE(n.name, c.name);
        QCOMPARE(TvEpg::_count(n), 5);
        // With no past programme to move up, the current one stays empty.
        const TvChannel empty = TvEpg::_normalizeGuide(apiChannel(QString(), 0, false, 0));
        QVERIFY(!empty.current);
        QCOMPARE(TvEpg::_count(empty), 0);
    }

    // Which guide wins, what is logged, and what went over the wire.
    void mergeBest_data()
    {
        QTest::addColumn<QString>("tvgId");
        QTest::addColumn<int>("apiPast");
        QTest::addColumn<int>("apiFuture");
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("requested");
        // This column also shapes the input: mergeBest() leaves out the API's current programme
        // when the value is "-" and the API guide has no past or future programmes.
        QTest::addColumn<QString>("current"); // of the result
        QTest::addColumn<QStringList>("log");
        const qint64 h = 3600;
        // Both guides count three programmes, and the secondary one is taken. The spaces around
        // the identifier must be gone from the log line and from the requested path.
        QTest::newRow("tie goes to the secondary guide")
            << " ch1 " << 1 << 1
            << QString::fromStdString(
                   guide({programme("qp", -2 * h, -h), programme("qc", -h, h), programme("qf", h, 2 * h)}).dump())
            << 200 << true << "qc@video.m3u8"
            << QStringList {QStringLiteral("TvEpg: merge tvg=ch1 api=3 qortel=3 (past 1/cur true/fut 1)")};
        // Builds ten past programmes one hour long, from 11 hours ago to 1 hour ago, one current
        // and eight future ones. The secondary guide is counted after its future is cut to two, 10
        // + 1 + 2 = 13, while the API guide is counted in full, 10 + 1 + 8 = 19, and so wins.
        Json many = Json::array();
        for (int i = 0; i < 10; ++i)
            many.push_back(programme(QStringLiteral("qp%1").arg(i), (i - 11) * h, (i - 10) * h));
        many.push_back(programme("qc", -h / 2, h / 2));
        for (int i = 0; i < 8; ++i)
            many.push_back(programme(QStringLiteral("qf%1").arg(i), (i + 1) * h, (i + 2) * h));
        QTest::newRow("richer API guide wins, trimmed")
            << "ch1" << 10 << 8 << QString::fromStdString(Json {{"programs", many}}.dump()) << 200 << true
            << "acur@api-live"
            << QStringList {QStringLiteral("TvEpg: merge tvg=ch1 api=19 qortel=13 (past 10/cur true/fut 2)")};
        // One future programme is enough to beat an empty API guide. There is no past programme to
        // fill the gap, so the result has no current one.
        QTest::newRow("secondary guide without current")
            << "ch1" << 0 << 0 << QString::fromStdString(guide({programme("qf", h, 2 * h)}).dump()) << 200 << true
            << "-" << QStringList {QStringLiteral("TvEpg: merge tvg=ch1 api=0 qortel=1 (past 0/cur false/fut 1)")};
        // An expected log line that ends in "*" is compared only up to the star, because the error
        // text after it is not fixed.
        QTest::newRow("list body") << "ch1" << 1 << 1 << QStringLiteral("[{\"programs\":[]}]") << 200 << true
                                   << "acur@api-live"
                                   << QStringList {QStringLiteral("TvEpg: qortel failed for ch1: *")};
        QTest::newRow("server error") << "ch1" << 1 << 1 << QStringLiteral("{}") << 500 << true << "acur@api-live"
                                      << QStringList {QStringLiteral("TvEpg: qortel failed for ch1: *")};
        QTest::newRow("no programs key") << "ch1" << 1 << 1 << QStringLiteral("{\"x\":1}") << 200 << true
                                         << "acur@api-live"
                                         << QStringList {QStringLiteral("TvEpg: qortel failed for ch1: *")};
        // A present but empty list means that the guide has nothing to offer, which is not logged;
        // the row above, where the key is missing, is a logged failure.
        QTest::newRow("empty programs: no log") << "ch1" << 1 << 1 << QStringLiteral("{\"programs\":[]}") << 200 << true
                                                << "acur@api-live" << QStringList {};
        QTest::newRow("empty body: no log")
            << "ch1" << 1 << 1 << QString() << 200 << true << "acur@api-live" << QStringList {};
        // Without an identifier there is nothing to ask for, so the API guide is used and no
        // request leaves the client. The next row shows that blanks count as no identifier.
        QTest::newRow("no tvg-id: no request")
            << QString() << 1 << 1 << QStringLiteral("{}") << 200 << false << "acur@api-live" << QStringList {};
        QTest::newRow("blank tvg-id: no request")
            << "  " << 1 << 1 << QStringLiteral("{}") << 200 << false << "acur@api-live" << QStringList {};
    }
    void mergeBest()
    {
        QFETCH(QString, tvgId);
        QFETCH(int, apiPast);
        QFETCH(int, apiFuture);
        QFETCH(QString, body);
        QFETCH(int, status);
        QFETCH(bool, requested);
        QFETCH(QString, current);
        QFETCH(QStringList, log);
        serve(body.toStdString(), status);
        // The API guide has a current programme except where the row says "-" for a guide of one.
        const TvChannel api = apiChannel(tvgId, apiPast, current != u"-" || apiPast + apiFuture > 0, apiFuture);
        // Has to exist before mergeBest() runs, or the lines it logs would be missed.
        TvLog capture;
        const TvChannel merged = zyn::waitFor(TvEpg::mergeBest(api, recordingEnv()));
        const QStringList lines = capture.lines();
        // Compared first, so that the loop can index both lists with the same position.
        QCOMPARE(lines.size(), log.size());
        for (qsizetype i = 0; i < log.size(); ++i) {
            // Apart from the fixed beginning, some error text must follow, so a failure logged
            // without a reason does not pass.
            if (log[i].endsWith(u'*'))
                QVERIFY2(
                    lines[i].startsWith(log[i].chopped(1)) && lines[i].size() > log[i].size(), qPrintable(lines[i]));
            else
                QCOMPARE(lines[i], log[i]);
        }
        QCOMPARE(describe(merged.current), current);
        QCOMPARE(merged.name, api.name);
        // Holds whichever guide was chosen, because the API guide is trimmed as well.
        QVERIFY(merged.future.size() <= 2);
        const auto sent = m_rec.requests();
        QCOMPARE(sent.size(), size_t(requested ? 1 : 0));
        if (requested) {
            QCOMPARE(sent[0].path, std::string("/channels/api/data/channels/ch1.json"));
            QCOMPARE(sent[0].header("Accept"), std::string("application/json"));
            QCOMPARE(QByteArray::fromStdString(sent[0].header("User-Agent")), TvEpg::userAgent());
            // The guide host is not the account service, so the account token must not be sent to
            // it.
            QVERIFY(!sent[0].hasHeader("Authorization"));
        }
        if (current == u"acur@api-live") // the API guide, trimmed
            QCOMPARE(describe(merged.future), apiFuture > 2 ? QStringLiteral("af0 af1") : describe(api.future));
    }

    // The stand-in's guide host: its channel with a gap at the present moment gets the last past
    // programme as current, and time shift keeps the past within 72 hours.
    void secondaryGuideOfTheStandIn()
    {
        const zyn::demo::Channel *gap = nullptr;
        // Looks for a channel with a gap and a usable identifier. The loop does not stop at the
        // first match, so the last such channel is the one tested.
        for (const auto &ch : m_demo.service->catalogue().channels)
            if (ch.guideGap && ch.tvgId && !QString::fromStdString(*ch.tvgId).trimmed().isEmpty())
                gap = &ch;
        QVERIFY(gap);
        // The API side is empty, so each programme in the result must come from the secondary
        // guide.
        TvChannel channel = apiChannel(QString::fromStdString(*gap->tvgId), 0, false, 0);
        channel.timeshift = true;
        // The clock is left at its default here, and the checks below compare with the real
        // current time accordingly.
        TvEpg::Env env;
        env.nam = &m_nam;
        env.guideHost = m_demo.config.guideHost;
        env.trustedCaFile = m_demo.config.trustedCaFile;
        TvLog capture;
        const TvChannel merged = zyn::waitFor(TvEpg::mergeBest(channel, env));
        QCOMPARE(capture.lines().size(), 1);
        QVERIFY2(
            capture.lines().first().startsWith(QStringLiteral("TvEpg: merge tvg=") + channel.rawTvProgramString + u' '),
            qPrintable(capture.lines().first()));
        QVERIFY(merged.current);
        QCOMPARE(merged.current->jumpto, QStringLiteral("video.m3u8"));
        // A current programme that has already ended can only be the last past one moved up to
        // fill the gap.
        QVERIFY(merged.current->stop() <= QDateTime::currentDateTime());
        QCOMPARE(merged.future.size(), 2);
        QVERIFY(!merged.past.isEmpty());
        // 259200 seconds are 72 hours. This clock is read after the merge read its own, so a
        // programme right at the edge could seem too old; the extra 60 seconds absorb that
        // difference.
        const QDateTime limit = QDateTime::currentDateTime().addSecs(-259200 - 60);
        for (const TvProgram &p : merged.past) {
            QVERIFY2(p.start() >= limit, qPrintable(p.startText));
            QVERIFY(p.jumpto.startsWith(QStringLiteral("video.m3u8?utc=")));
        }
    }
    // A guide far past its cap is a failed guide (the channel keeps the API's), not a memory spike;
    // the channel's guide identifier stays one path segment.
    void hugeGuideStopsAtTheCap()
    {
        zyn::demo::FaultRule huge;
        huge.host = zyn::demo::roleName(zyn::demo::Role::Guide);
        huge.pathPrefix = "/channels/";
        // Four times the growth allowed below, so holding the complete body in memory would fail
        // the test.
        huge.bodyBytes = 256LL * 1024 * 1024;
        huge.times = 1;
        m_demo.service->addFault(huge);
        // init() does not clear this record, and the check for exactly one guide request below
        // would otherwise count those of earlier tests.
        m_demo.service->clearRequests();
        QNetworkAccessManager nam; // the cut connection is not reused
        TvEpg::Env env;
        env.nam = &nam;
        env.guideHost = m_demo.config.guideHost;
        env.trustedCaFile = m_demo.config.trustedCaFile;
        TvLog capture;
        // The peak is reset and the baseline read right before the fetch, so that only memory used
        // by the fetch is measured.
        peak_memory::resetPeak();
        const qint64 baseline = peak_memory::statusField("VmRSS");
        // Calls the fetch step directly, because mergeBest() would hide the failure by returning
        // the API guide.
        const auto fetched = zyn::waitFor(TvEpg::_fetchQortel(apiChannel(QStringLiteral("a/b?c#d"), 0, false, 0), env));
        const qint64 growth = peak_memory::growthSince(baseline);
        QVERIFY(!fetched);
        QCOMPARE(capture.lines().size(), 1);
        // Shows that the size limit ended the download and not, for example, a body that failed to
        // parse.
        QVERIFY2(capture.lines().first().contains(QStringLiteral("larger than")), qPrintable(capture.lines().first()));
        QVERIFY2(growth < 64LL * 1024 * 1024, qPrintable(QStringLiteral("peak grew by %1 bytes").arg(growth)));
        const auto sent = m_demo.requestsTo("guide");
        QCOMPARE(sent.size(), size_t(1));
        // The slash, question mark and hash of "a/b?c#d" are escaped, so the path keeps its depth
        // and still ends in .json.
        QCOMPARE(sent.front().target, std::string("/channels/api/data/channels/a%2Fb%3Fc%23d.json"));
    }
};

QTEST_GUILESS_MAIN(TestTvEpg)
#include "test_tv_epg.moc"
