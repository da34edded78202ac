// Arbitrary bytes as text go to the rules that take texts from outside: the list codecs of the title
// table, the stored player links, guide times, the percent-encoding rules, and the player-page,
// download and TV stream address rules. None may crash; codecs must read back what they write.

#include "data/dto/account_records.h"
#include "data/dto/movie_dto.h"
#include "data/dto/player_info.h"
#include "data/dto/player_urls.h"
#include "data/percent_encoding.h"
#include "fuzz_check.h"
#include "player/hls_utils.h"
#include "player/tv_url_utils.h"

#include <cstdint>

using namespace zyn;
using zyn::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));

    const auto cast = decodeCastList(text);
    check(decodeCastList(encodeCastList(cast)) == cast, "cast list");
    const auto sequels = decodeSequelList(text);
    check(decodeSequelList(encodeSequelList(sequels)) == sequels, "sequel list");
    const auto seasons = decodeSeasonList(text);
    check(decodeSeasonList(encodeSeasonList(seasons)) == seasons, "season list");
    if (const auto urls = MoviePlayerUrls::fromJsonString(text))
        check(MoviePlayerUrls::fromJsonString(urls->toJsonString()) == urls, "player links text");

    // Each percent-encoding rule reads back with its decoder, and leaves no space in the address.
    for (const KeptMarks marks : {KeptMarks::Unreserved, KeptMarks::JavaScript}) {
        const QString component = encodeUriComponent(text, marks);
        check(decodeUriComponent(component) == text && !component.contains(u' '), "URI component");
        const QString form = encodeFormValue(text, marks);
        check(decodeFormValue(form) == text && !form.contains(u' '), "form value");
    }

    (void)json::_parseTvDate(text);
    (void)json::_parseTvDate(text.left(40));

    // Split the text into the parts an address is built from.
    const QStringList parts = text.split(QChar(u'\x1f'));
    const auto part = [&parts](int i) { return i < parts.size() ? parts[i] : QString(); };
    const QString address = part(0);
    const QString other = part(1);

    (void)PlayerInfo::appendQueryParam(address, other, part(2));
    (void)PlayerInfo::getWebViewUrl(address, other, part(2));
    (void)PlayerInfo::_urlEncodeJava(text);
    PlayerInfo info;
    info.downloadLink = PlayerInfo::_normUrl(part(3));
    info.servers = {TvServer {35, QStringLiteral("a"), part(4)}, TvServer {29, QStringLiteral("b"), part(5)}};
    (void)info.createDownloadLink(address, other);

    UserDto user;
    user.userKey = part(6);
    user.tvToken = part(7);
    const TvStreamSettings settings {.preferredTvServerId = int(size % 40), .tvToken = part(8), .userKey = part(9)};
    // Offsets back in time over the whole int range, computed wide so the harness never overflows.
    const int offset = size % 3 == 0 ? 0 : -int(qint64(size) * 1000003 % 2147483647);
    const QString stream
        = formatTvStreamUrl(other, &info, settings, address, &user, offset, [] { return qint64(1700000000); });
    (void)tvUrlHasUnresolvedPlaceholders(stream);
    (void)tvUrlHasUnresolvedPlaceholders(text);
    (void)isHlsUrl(stream);
    // The play directory is the address cut short, or the address with a slash added.
    const QString directory = tvPlayDirectory(text);
    check(text.startsWith(directory) || directory == text + QChar(u'/'), "play directory");
    return 0;
}
