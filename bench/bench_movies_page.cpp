// Decoding speed of a catalogue page: 1,000 generated titles of realistic size, decoded into a
// MoviesPage (JSON text to records, as a page reply is read), against a bare parse of the same bytes
// by the same JSON library, measured in the same run. Goal: decoding at least half as fast as the
// bare parse (ratio >= 0.50).
//
//   build/bench/bench_movies_page [titles] [rounds]

#include "data/dto/json_read.h"
#include "data/dto/movie_dto.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

using namespace zyn;

namespace {

// The vocabulary mixes Cyrillic and ASCII words, so the text has both two-byte and one-byte UTF-8
// letters. words() takes the length from the array, so entries can be added or removed here alone.
const char *const kWords[] = {"тайна", "город", "ночь", "путь", "дом", "любовь", "война", "море", "зима", "герой",
    "последний", "старый", "новый", "большой", "тёмный", "the", "dark", "night", "road"};
// person() draws from this table and from kSurnames with a literal 10, so both must keep ten
// entries: a shorter table would be read past its end, and added names would never be drawn.
const char *const kNames[]
    = {"Александр", "Мария", "Иван", "Екатерина", "Дмитрий", "Анна", "Сергей", "Ольга", "Михаил", "Татьяна"};
const char *const kSurnames[]
    = {"Иванов", "Петрова", "Смирнов", "Кузнецова", "Попов", "Соколова", "Лебедев", "Новикова", "Морозов", "Волкова"};

// Every value comes from one random sequence, so the order of calls decides the content: a draw
// added or removed in title() shifts the values drawn after it, in that title and in the following
// ones.
class Generator
{
public:
    std::string words(int n)
    {
        std::string s;
        for (int i = 0; i < n; ++i) {
            if (i)
                s += ' ';
            s += kWords[pick(std::size(kWords))];
        }
        return s;
    }
    std::string person() { return std::string(kNames[pick(10)]) + " " + kSurnames[pick(10)]; }
    // Gives 0 to n - 1, with n at least 1, since n - 1 wraps round for zero. As a condition,
    // pick(3) holds two times in three and pick(4) == 0 one time in four.
    size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(m_rng); }
    int between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_rng); }
    // Whole tenths from 1.0 to 9.9: a draw of 73 gives 7.3.
    double rating() { return between(10, 99) / 10.0; }

    Json cast(int n)
    {
        // Made an array explicitly so that cast(0) is written as [] and not as null.
        Json list = Json::array();
        for (int i = 0; i < n; ++i)
            list.push_back({{"id", between(1, 2000000)}, {"name", person()},
                {"poster", "https://img.example/people/" + std::to_string(between(1, 999999)) + ".jpg"}});
        return list;
    }

    // Builds one record with numbers, numbers held as text, nulls and nested lists, so that
    // decoding has to deal with each of these. The index only makes the id and poster differ:
    // index 5 gives the id "100005".
    Json title(int index)
    {
        const bool series = pick(4) == 0;
        Json t = Json::object();
        t["id"] = std::to_string(100000 + index);
        t["title"] = words(between(1, 4));
        t["title_en"] = pick(3) ? Json(words(between(1, 4))) : Json(nullptr);
        t["year"] = between(1950, 2025);
        t["genres"] = "драма, комедия, криминал";
        t["country"] = "Россия, США";
        t["season"] = series ? Json(std::to_string(between(1, 8))) : Json(nullptr);
        t["series"] = series ? Json(std::to_string(between(1, 24))) : Json(nullptr);
        t["poster"] = "https://img.example/posters/" + std::to_string(100000 + index) + ".webp";
        t["age"] = "16+";
        t["duration"] = std::to_string(between(80, 180)) + " мин.";
        t["overl_rating"] = rating();
        // std::to_string writes six decimals, so 7.3 becomes the text "7.300000", while the
        // ratings around it are JSON numbers.
        t["zyn_rating"] = std::to_string(rating());
        t["kp_rating"] = rating();
        t["imdb_rating"] = rating();
        t["tmdb_rating"] = pick(2) ? Json(rating()) : Json(nullptr);
        t["collapse_quality"] = "FHD";
        t["collapse_id"] = between(1, 900000);
        t["zyn_votes"] = between(0, 5000);
        t["kinopoisk_votes"] = std::to_string(between(0, 900000));
        t["imdb_votes"] = between(0, 900000);
        t["tmdb_votes"] = between(0, 90000);
        t["description"] = words(between(60, 160));
        t["premiere_russia"] = "2021-03-04";
        t["premiere_world"] = "2021-02-18";
        t["actors"] = cast(between(6, 20));
        t["actors_dubl"] = cast(between(0, 6));
        t["directors"] = cast(between(1, 2));
        t["scenario"] = cast(between(1, 3));
        t["producer"] = cast(between(1, 4));
        t["operator"] = cast(1);
        t["composer"] = cast(1);
        Json sequels = Json::array();
        // The count is drawn once, in the initialiser; drawn in the condition, it would change at
        // every pass.
        for (int i = 0, n = between(0, 4); i < n; ++i)
            sequels.push_back({{"id", between(1, 900000)}, {"title", words(2)}, {"genres", "драма"},
                {"overl_rating", rating()}, {"poster", "https://img.example/posters/s.webp"}});
        t["sequels"] = sequels;
        t["series_canceled"] = pick(5) == 0;
        t["series_finished"] = pick(2) ? "1" : "0";
        t["next_episode"] = series ? "Серия выйдет скоро" : "";
        t["lgbt"] = false;
        t["adver"] = 0;
        Json seasons = Json::array();
        // For a title that is not a series n is 0, so the loop is skipped and "seasons" stays an
        // empty array.
        for (int s = 1, n = series ? between(1, 3) : 0; s <= n; ++s) {
            Json episodes = Json::array();
            for (int e = 1, m = between(6, 12); e <= m; ++e)
                episodes.push_back({{"episode", e}, {"snap", "https://img.example/snaps/" + std::to_string(e) + ".jpg"},
                    {"title", words(3)}, {"descr", words(between(10, 30))}, {"date", "2021-03-04"}});
            seasons.push_back({{"season", s}, {"series", episodes}});
        }
        t["seasons"] = seasons;
        return t;
    }

private:
    // The fixed seed repeats the same page from run to run with the same standard library, which
    // keeps timings comparable.
    std::mt19937 m_rng {20501};
};

// Takes the fastest round, the one least disturbed by other work on the machine. Whatever run()
// creates is also destroyed inside the timed span, so freeing the parsed tree or records counts
// too.
template<class F> double bestSeconds(int rounds, F &&run)
{
    // Larger than any real time, so the first round replaces it; rounds must be at least 1.
    double best = 1e300;
    for (int i = 0; i < rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // std::atoi gives 0 for text that is not a number, which the lower bound turns into 1.
    const int titles = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 15;

    Generator gen;
    Json page = Json::object();
    page["next_page"] = "https://api.example/api-zyn/content?page=2";
    Json items = Json::array();
    for (int i = 0; i < titles; ++i)
        items.push_back(gen.title(i));
    page["items"] = std::move(items);
    const std::string bytes = page.dump();
    const double mb = double(bytes.size()) / (1024.0 * 1024.0);

    // Collects a size from every timed round and feeds the exit code, so the compiler cannot
    // discard the parsing as unused.
    size_t sink = 0;
    // Warm both paths once, and check that the decode reads every title.
    const MoviesPage check = MoviesPage::fromJson(*json::parse(bytes));
    // A decode that dropped titles would do less work and look faster than it is, so the figures
    // would mean nothing.
    if (check.items.size() != titles) {
        std::fprintf(stderr, "decoded %lld of %d titles\n", static_cast<long long>(check.items.size()), titles);
        return 1;
    }

    const double bare = bestSeconds(rounds, [&] {
        const Json j = Json::parse(bytes);
        sink += j.size();
    });
    // Parses again in every round, because the goal compares the whole way from text to records
    // with the bare parse.
    const double decode = bestSeconds(rounds, [&] {
        const auto j = json::parse(bytes);
        const MoviesPage p = MoviesPage::fromJson(*j);
        sink += size_t(p.items.size());
    });
    // Parsed outside the timed span, so the next measurement covers only the reading of records
    // from a ready tree.
    const Json parsedOnce = Json::parse(bytes);
    const double readOnly = bestSeconds(rounds, [&] {
        const MoviesPage p = MoviesPage::fromJson(parsedOnce);
        sink += size_t(p.items.size());
    });

    std::printf("catalogue page: %d titles, %.2f MB of JSON, best of %d rounds\n", titles, mb, rounds);
    std::printf("  bare parse (nlohmann ordered_json):      %8.1f MB/s  (%.1f ms)\n", mb / bare, bare * 1e3);
    std::printf("  decode into MoviesPage (parse + read):   %8.1f MB/s  (%.1f ms)\n", mb / decode, decode * 1e3);
    std::printf("  of which reading the records:            %8.1f MB/s  (%.1f ms)\n", mb / readOnly, readOnly * 1e3);
    // Both speeds divide the same size, so their ratio is the times inverted: 24 ms bare and 40 ms
    // decoding give 24 / 40 = 0.60.
    std::printf("  decode speed / bare parse speed:         %8.2f  (goal >= 0.50)\n", bare / decode);
    // The goal is only printed; a ratio under 0.50 does not change the exit code.
    return sink == 0 ? 1 : 0;
}
