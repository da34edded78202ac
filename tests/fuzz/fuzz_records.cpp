// Arbitrary bytes, decoded as JSON, go to every record reader. Reading must never crash or throw
// (except the one named failure, json::ReadError), and what a record writes must read back to the
// same record.

#include "data/dto/account_records.h"
#include "data/dto/library_records.h"
#include "data/dto/movie_dto.h"
#include "data/dto/people_records.h"
#include "data/dto/player_info.h"
#include "data/dto/player_urls.h"
#include "data/dto/tv_records.h"
#include "fuzz_check.h"

#include <cstdint>

using namespace zyn;
using zyn::fuzz::check;

namespace {

// fromJson(toJson(x)) == x, also after the written form passes through JSON text.
template<class T, class Read> void roundTrip(const T &record, Read read, const char *what)
{
    // The written form is checked twice, first as the tree toJson built and then after dump and
    // parse, so a value that holds in memory but changes as text is caught too.
    const Json written = record.toJson();
    check(read(written) == record, what);
    const auto reparsed = json::parse(json::dump(written));
    // has_value() comes first because && stops there, so read never gets an empty result.
    check(reparsed.has_value() && read(*reparsed) == record, what);
}

// For types whose fromJson takes the JSON alone and whose toJson keeps every field that ==
// compares. A type that needs a second argument calls roundTrip directly, and one with unwritten
// fields is compared through asWritten.
template<class T> void simple(const Json &value, const char *what)
{
    // There is no try here: a json::ReadError would leave the entry point and end the run as a
    // failure. Readers that may throw it belong in readTitles.
    const T record = T::fromJson(value);
    roundTrip(
        record, [](const Json &j) { return T::fromJson(j); }, what);
}

// A title as it comes back from its written form, which leaves out the locally kept fields.
MovieDto asWritten(MovieDto m)
{
    // The original loses these three fields before the comparison, because the copy read back
    // cannot have them.
    m.watchedTimestamp = 0;
    m.playerUrls.reset();
    m.torrentUrls.clear();
    return m;
}

// Each reader has its own try block, so a ReadError from one does not keep the input from the
// next.
void readTitles(const Json &value)
{
    try {
        const MovieDto m = MovieDto::fromJson(value);
        check(MovieDto::fromJson(m.toJson()) == asWritten(m), "MovieDto");
        (void)m.copyWith({.watchedTimestamp = 1, .ratingZyn = QStringLiteral("1.0")});
    } catch (const json::ReadError &) { }
    try {
        const MoviesPage page = MoviesPage::fromJson(value);
        const MoviesPage back = MoviesPage::fromJson(page.toJson());
        // The sizes are compared before the loop, which uses the indices of page.items on
        // back.items.
        check(back.nextPage == page.nextPage && back.items.size() == page.items.size(), "MoviesPage");
        for (qsizetype i = 0; i < page.items.size(); ++i)
            check(back.items[i] == asWritten(page.items[i]), "MoviesPage item");
    } catch (const json::ReadError &) { }
    try {
        (void)CastFullDto::fromJson(value).toJson();
    } catch (const json::ReadError &) { }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The view points straight at the input bytes, which stay valid for the whole call. Text that
    // is not JSON ends the run here.
    const auto decoded = json::parse(std::string_view(reinterpret_cast<const char *>(data), size));
    if (!decoded)
        return 0;
    // Records read objects; anything else reaches them through _map, as the list readers do.
    const Json &value = json::_map(*decoded);

    readTitles(value);
    simple<CastBaseDto>(value, "CastBaseDto");
    simple<MovieSeason>(value, "MovieSeason");
    simple<MovieEpisode>(value, "MovieEpisode");
    simple<SequelDto>(value, "SequelDto");
    simple<CollectionsRoot>(value, "CollectionsRoot");
    simple<CollectionOverview>(value, "CollectionOverview");
    (void)CollectionItems::fromJson(value).toJson();
    simple<MovieRatingRequest>(value, "MovieRatingRequest");
    simple<MovieRatingResponse>(value, "MovieRatingResponse");
    simple<NotificationDto>(value, "NotificationDto");
    simple<FavoriteDto>(value, "FavoriteDto");
    simple<HistoryDto>(value, "HistoryDto");
    simple<WatchedPart>(value, "WatchedPart");
    simple<PlaylistItem>(value, "PlaylistItem");
    simple<RequestDto>(value, "RequestDto");
    simple<RegistrationInfo>(value, "RegistrationInfo");
    simple<UpdateCheckResult>(value, "UpdateCheckResult");
    simple<MoviePlayerUrls>(value, "MoviePlayerUrls");
    simple<PlayerSeason>(value, "PlayerSeason");
    simple<PlayerEpisode>(value, "PlayerEpisode");
    simple<PlayerTrailer>(value, "PlayerTrailer");
    simple<TorrentUrl>(value, "TorrentUrl");
    simple<PlayerInfo>(value, "PlayerInfo");
    simple<TvServer>(value, "TvServer");
    simple<TvChannelCategory>(value, "TvChannelCategory");
    simple<TvProgram>(value, "TvProgram");
    simple<TvChannel>(value, "TvChannel");

    // The key comes in as an argument, so the second read is given the same one; with another key
    // the two records could differ for a reason unrelated to the JSON.
    const UserDto user = UserDto::fromJson(value, QStringLiteral("key"));
    roundTrip(
        user, [](const Json &j) { return UserDto::fromJson(j, QStringLiteral("key")); }, "UserDto");
    const CommentDto comment = CommentDto::fromJson(value, QStringLiteral("1"));
    roundTrip(
        comment, [](const Json &j) { return CommentDto::fromJson(j, QStringLiteral("1")); }, "CommentDto");

    const TvChannel channel = TvChannel::fromJson(value);
    (void)channel.isOnline();
    (void)channel.hasTvProgram();
    // An absent current programme is a normal result, so its times are asked for only when there
    // is one.
    if (channel.current) {
        (void)channel.current->start();
        (void)channel.current->stop();
    }
    (void)MoviePlayerUrls::fromJson(value).toJsonString();
    return 0;
}
