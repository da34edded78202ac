/*
 * Builds a whole sample catalogue in memory and finds its records by id. generateCatalogue()
 * passes one Rng through the people first and then the titles, so every draw depends on how many
 * came before it. Many special cases hang on remainders of the title id instead, which puts them
 * at fixed ids whatever the seed. Records refer to one another by id, not by pointer, so sequels
 * and collections are worked out only once the titles exist, and the list can be reversed without
 * breaking a link.
 */
#include "catalogue.h"

#include <algorithm>
#include <set>

namespace zyn::demo {

// Moves the state on by one fixed step and returns a mixed copy of it, so each call uses up one
// place in the sequence. Adding or dropping a call anywhere changes what every later caller
// receives.
uint64_t Rng::next()
{
    uint64_t z = (m_state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

int Rng::range(int lo, int hi)
{
    // An empty or one-value range returns `lo` without calling next(), so it uses nothing from the
    // sequence.
    if (hi <= lo)
        return lo;
    // Taking the remainder by the number of values makes both ends reachable: range(0, 99)
    // computes next() % 100 and gives 0 to 99. The span is computed as an int, so `hi - lo + 1`
    // must fit in one.
    return lo + static_cast<int>(next() % static_cast<uint64_t>(hi - lo + 1));
}

bool Rng::chance(int percent)
{
    // The draw is 0 to 99, so 0 percent never succeeds and 100 percent always does, and either way
    // one draw is spent.
    return range(0, 99) < percent;
}

const std::vector<std::string> &genreNames()
{
    static const std::vector<std::string> v = {"Боевик", "Приключения", "Комедия", "Криминал", "Детектив", "Драма",
        "Семейный", "Фэнтези", "История", "Ужасы", "Мелодрама", "Фантастика", "Триллер", "Военный", "Вестерн"};
    return v;
}

const std::vector<std::string> &countryNames()
{
    // Positions matter: generateCatalogue() picks by index, through `common` and range(0, 69).
    // Inserting or moving a name changes the countries that titles get, and a list shorter than 70
    // would be read past its end.
    static const std::vector<std::string> v = {"США", "Албания", "Аргентина", "Австралия", "Австрия", "Бангладеш",
        "Бельгия", "Босния и Герцеговина", "Бразилия", "Болгария", "Камбоджа", "Канада", "Чили", "Китай", "Колумбия",
        "Хорватия", "Дания", "Доминикана", "Египет", "Эстония", "Финляндия", "Франция", "Грузия", "Германия", "Греция",
        "Гонконг", "Венгрия", "Исландия", "Индия", "Индонезия", "Ирландия", "Израиль", "Италия", "Япония", "Казахстан",
        "Косово", "Ливан", "Люксембург", "Малайзия", "Мальта", "Мексика", "Монако", "Монголия", "Марокко", "Нидерланды",
        "Новая Зеландия", "Норвегия", "Северная Македония", "Польша", "Португалия", "Катар", "Румыния", "Россия",
        "Сербия", "Словакия", "Словения", "ЮАР", "Корея Южная", "Испания", "Швеция", "Швейцария", "Тайвань", "Таиланд",
        "Тунис", "Турция", "ОАЭ", "Украина", "Великобритания", "Вьетнам", "Йемен"};
    return v;
}

const Title *Catalogue::title(int id) const
{
    // A linear search; an unknown id gives null, which callers must check. The pointer leads into
    // the `titles` vector, so it lasts only until that vector is changed or the catalogue goes
    // away.
    for (const auto &t : titles)
        if (t.id == id)
            return &t;
    return nullptr;
}

const Title *Catalogue::titleByCollapseId(const std::string &collapseId) const
{
    // Titles without player links hold an empty collapse id, so without this check an empty
    // argument would match the first of them.
    if (collapseId.empty())
        return nullptr;
    for (const auto &t : titles)
        if (t.collapseId == collapseId)
            return &t;
    return nullptr;
}

const Person *Catalogue::person(int id) const
{
    for (const auto &p : people)
        if (p.id == id)
            return &p;
    return nullptr;
}

const Channel *Catalogue::channel(int id) const
{
    for (const auto &c : channels)
        if (c.id == id)
            return &c;
    return nullptr;
}

namespace {

// Russian and English base names, index for index.
const std::vector<std::pair<std::string, std::string>> kBaseNames = {{"Тихая гавань", "Quiet Harbor"},
    {"Северный ветер", "North Wind"}, {"Последний рубеж", "The Last Line"}, {"Город огней", "City of Lights"},
    {"Тёмная вода", "Dark Water"}, {"Звёздный путь домой", "Starway Home"}, {"Белая ночь", "White Night"},
    {"Дорога на юг", "Road South"}, {"Старый маяк", "The Old Lighthouse"}, {"Игра теней", "Shadow Game"},
    {"Красная линия", "Red Line"}, {"Осенний вальс", "Autumn Waltz"}, {"Железный лес", "Iron Forest"},
    {"Пятый элемент сна", "Fifth Dream"}, {"Ледяное сердце", "Frozen Heart"}, {"Песня моря", "Song of the Sea"},
    {"Высокое небо", "High Sky"}, {"Случайный свидетель", "Chance Witness"}, {"Кодовое имя «Сокол»", "Codename Falcon"},
    {"Мастер и ученик", "Master and Pupil"}, {"Лунная станция", "Moon Station"}, {"Горячий след", "Hot Trail"},
    {"Полночный экспресс", "Midnight Express Line"}, {"Время перемен", "Time of Change"},
    {"Серебряный берег", "Silver Shore"}, {"Девятый вал", "The Ninth Wave"}, {"Стеклянный дом", "Glass House"},
    {"Огненный рассвет", "Fire Dawn"}, {"Тайна острова", "Island Secret"}, {"Большая гонка", "The Big Race"},
    {"Маленький принц пустыни", "Little Desert Prince"}, {"Невидимый фронт", "Invisible Front"},
    {"Сад камней", "Stone Garden"}, {"Чужая земля", "Foreign Land"}, {"Эхо гор", "Mountain Echo"},
    {"Весенний гром", "Spring Thunder"}};

// The empty pair stands here twice, so on average two draws in eight leave the base name bare.
const std::vector<std::pair<std::string, std::string>> kSuffixes
    = {{"", ""}, {"", ""}, {": Начало", ": Origins"}, {" 2", " 2"}, {": Возвращение", ": The Return"}, {" 3", " 3"},
        {": Наследие", ": Legacy"}, {": Новая глава", ": A New Chapter"}};

const std::vector<std::string> kFirstM = {
    "Алексей", "Иван", "Дмитрий", "Сергей", "Максим", "Андрей", "Павел", "Николай", "Артём", "Джон", "Майкл", "Томас"};
const std::vector<std::string> kFirstF
    = {"Анна", "Мария", "Елена", "Ольга", "Дарья", "Екатерина", "Софья", "Алиса", "Эмма", "Кейт"};
const std::vector<std::string> kLast = {"Орлов", "Смирнов", "Волков", "Лебедев", "Соколов", "Морозов", "Белов",
    "Новиков", "Зайцев", "Романов", "Кузнецов", "Фёдоров", "Миллер", "Картер"};
// Each Latin list mirrors its Russian one by position. One index is used for both spellings of a
// person's name, so the two must keep the same length and order.
const std::vector<std::string> kLatinFirstM = {"Aleksey", "Ivan", "Dmitriy", "Sergey", "Maksim", "Andrey", "Pavel",
    "Nikolay", "Artyom", "John", "Michael", "Thomas"};
const std::vector<std::string> kLatinFirstF
    = {"Anna", "Mariya", "Elena", "Olga", "Darya", "Ekaterina", "Sofya", "Alisa", "Emma", "Kate"};
const std::vector<std::string> kLatinLast = {"Orlov", "Smirnov", "Volkov", "Lebedev", "Sokolov", "Morozov", "Belov",
    "Novikov", "Zaytsev", "Romanov", "Kuznetsov", "Fyodorov", "Miller", "Carter"};
const std::vector<std::string> kCities = {"Москва, Россия", "Санкт-Петербург, Россия", "Лос-Анджелес, США",
    "Лондон, Великобритания", "Париж, Франция", "Токио, Япония"};

const std::vector<std::string> kVoices = {"Оригинал", "Дубляж", "LostFilm", "HDrezka Studio", "Кубик в Кубе", "Jaskier",
    "AniLibria", "Профессиональный многоголосый"};

const std::vector<std::string> kPlot = {"Молодой следователь берётся за дело, от которого отказались все.",
    "Семья переезжает в старый дом у моря и узнаёт его тайну.",
    "Команда исследователей отправляется туда, где не ступала нога человека.",
    "Бывший чемпион получает последний шанс вернуться на ринг.",
    "Два друга детства оказываются по разные стороны закона.",
    "Небольшой город готовится к празднику, но всё идёт не по плану.",
    "Учёная находит сигнал, который меняет представление о мире."};

const std::vector<std::string> kCommentTexts = {"Отличный фильм, смотрели всей семьёй!",
    "Актёры сыграли прекрасно, сюжет затянут.", "Жду продолжения.", "Не понравилась концовка.",
    "Лучшее, что я видел в этом году.", "Озвучка хорошая, картинка чёткая.", "Пересматриваю уже третий раз."};
const std::vector<std::string> kCommentAuthors = {"kino_fan", "Марина", "alex1990", "Гость", "Сергей П.", "vlad"};

std::string twoDigits(int v)
{
    return (v < 10 ? "0" : "") + std::to_string(v);
}

// Padding month and day gives "2024-03-07" rather than "2024-3-7", so dates with four-digit years
// also sort correctly as plain text.
std::string date(int year, int month, int day)
{
    return std::to_string(year) + "-" + twoDigits(month) + "-" + twoDigits(day);
}

std::vector<int> pickPeople(Rng &rng, int count, int total)
{
    std::set<int> out;
    // The set drops repeated ids, so the loop draws until `count` different ones are found and the
    // number of draws can exceed `count`. `count` must not be larger than `total`, or the loop
    // never ends. The result is in ascending order, and a count of 0 gives an empty list.
    while (static_cast<int>(out.size()) < count)
        out.insert(rng.range(1, total));
    return {out.begin(), out.end()};
}

void addSeries(Title &t, Rng &rng)
{
    const int seasons = rng.range(1, 4);
    for (int s = 1; s <= seasons; ++s) {
        Season season;
        season.number = s;
        const int episodes = rng.range(4, 10);
        for (int e = 1; e <= episodes; ++e) {
            Episode ep;
            ep.number = e;
            ep.title = "Серия " + std::to_string(e) + (rng.chance(50) ? ". " + rng.pick(kBaseNames).first : "");
            ep.description = rng.chance(70) ? rng.pick(kPlot) : "";
            // Seasons are a year apart but stop at 2025: a 2024 title with three seasons gets
            // 2024, 2025 and 2025. Days stop at 28 so that the date exists in every month.
            ep.date = date(std::min(t.year + s - 1, 2025), rng.range(1, 12), rng.range(1, 28));
            season.episodes.push_back(ep);
        }
        t.seasons.push_back(season);
    }
    // A last episode announced but not yet on the player.
    if (t.id % 3 == 0)
        t.seasons.back().episodes.back().hasPage = false;
    // This has an effect only when there are two or more seasons, because seasonsMeta() never
    // drops the only one.
    t.seasonsMetaLag = t.id % 4 == 0;
    t.finished = rng.chance(40);
    // The two flags exclude each other, and the 15 percent draw is made only for a series that is
    // not finished. The next-episode text below is then set only when both are false.
    t.canceled = !t.finished && rng.chance(15);
    if (!t.finished && !t.canceled)
        t.nextEpisode = "Серия " + std::to_string(t.seasons.back().episodes.size() + 1) + " выйдет "
            + date(2026, rng.range(1, 12), rng.range(1, 28));
    const int voiceCount = rng.range(2, 4);
    // Stepping by 3 through 8 voices repeats none within the 2 to 4 taken, as 3 and 8 share no
    // factor. Id 1001 starts at index 1 and goes on to 4, 7 and 2.
    for (int i = 0; i < voiceCount; ++i)
        t.voices.push_back(kVoices[static_cast<size_t>((t.id + i * 3) % static_cast<int>(kVoices.size()))]);
}

void addFilmVoices(Title &t)
{
    // Films with no voice list, with one voice and with several.
    switch (t.id % 4) {
    // Ids with remainder 1 keep the empty list, remainder 2 gives one voice, and 0 and 3 fall to
    // the default with three.
    case 1:
        break;
    case 2:
        t.voices = {"Дубляж"};
        break;
    default:
        // The index runs from 2 to 6, past the first two entries of kVoices, so the third voice
        // never repeats the two named here. Id 1003 gives 2 + 3 = 5.
        t.voices = {"Дубляж", "Оригинал", kVoices[static_cast<size_t>(2 + t.id % 5)]};
    }
}

void addTorrents(Title &t, Rng &rng)
{
    // A missing list and an empty one are different cases: here the flag is set, while ids
    // divisible by 7 but not by 5 keep the flag clear and simply have no torrents. Both return
    // before any draw.
    if (t.id % 5 == 0) {
        t.torrentsMissing = true;
        return;
    }
    if (t.id % 7 == 0)
        return; // an empty list
    const std::vector<std::string> formats = {"1080p WEB-DL", "720p BDRip", "2160p HDR", "480p DVDRip"};
    const int n = rng.range(1, 3);
    for (int i = 0; i < n; ++i) {
        Torrent tr;
        // Neighbouring remainders of 4 differ, so the up to three torrents of a title have
        // different formats.
        tr.format = formats[static_cast<size_t>((t.id + i) % 4)];
        tr.name = t.titleEn + " (" + std::to_string(t.year) + ") " + tr.format;
        tr.video = i == 0 ? "H.264, 1920x1080, 8 Мбит/с" : "H.265, 3840x2160";
        tr.audio = i == 0 ? "AAC 2.0, русский" : "AC3 5.1, русский, английский";
        tr.size = std::to_string(rng.range(1, 40)) + "." + std::to_string(rng.range(0, 9)) + " ГБ";
        // Room for 40 hex digits, the length of a SHA-1 info hash, and the closing zero that the
        // assignment to `tr.hash` needs to find the end. The digits are drawn, not computed from
        // any content.
        char hash[41];
        for (int k = 0; k < 40; ++k)
            hash[k] = "0123456789abcdef"[rng.range(0, 15)];
        hash[40] = 0;
        tr.hash = hash;
        t.torrents.push_back(tr);
    }
}

void addCommentsAndTrailers(Title &t, Rng &rng)
{
    // Every sixth id has no comments and makes no draw for the count; other titles get 1 to 6.
    const int comments = t.id % 6 == 0 ? 0 : rng.range(1, 6);
    for (int i = 0; i < comments; ++i)
        t.comments.push_back({date(2024, rng.range(1, 12), rng.range(1, 28)) + " " + twoDigits(rng.range(0, 23)) + ":"
                + twoDigits(rng.range(0, 59)),
            rng.pick(kCommentAuthors), rng.pick(kCommentTexts)});
    const int trailers = t.id % 3;
    for (int i = 0; i < trailers; ++i) {
        Trailer tr;
        // Only a second trailer can be nameless, and only for an even id. Id 1001 has 1001 % 3 = 2
        // trailers, "Трейлер" and "Тизер"; as 1001 % 5 is 1, the second has no page.
        tr.name = i == 1 && t.id % 2 == 0 ? "" : (i == 0 ? "Трейлер" : "Тизер");
        // Seasons are numbered from 1 without gaps, so their count is also the number of the last
        // one. This is why addSeries() has to run first.
        tr.season = t.isSeries() ? static_cast<int>(t.seasons.size()) : 0;
        tr.hasPage = !(i == 1 && t.id % 5 == 1);
        t.trailers.push_back(tr);
    }
}

} // namespace

Catalogue generateCatalogue(uint64_t seed, int titleCount)
{
    Catalogue c;
    c.seed = seed;
    Rng rng(seed);

    constexpr int kPeople = 120;
    // People come before titles because the cast lists hold ids from 1 to kPeople, which must all
    // exist.
    for (int i = 1; i <= kPeople; ++i) {
        Person p;
        p.id = i;
        const bool female = rng.chance(45);
        // The female list is shorter than the male one, so the index has to be drawn from the size
        // of the list that is used.
        const size_t first
            = static_cast<size_t>(rng.range(0, static_cast<int>((female ? kFirstF : kFirstM).size()) - 1));
        const size_t last = static_cast<size_t>(rng.range(0, static_cast<int>(kLast.size()) - 1));
        // Russian surnames take a feminine ending, "Орлов" becoming "Орлова" and "Orlov" becoming
        // "Orlova", while these two stay unchanged.
        const bool foreignSurname = kLatinLast[last] == "Miller" || kLatinLast[last] == "Carter";
        p.name = (female ? kFirstF : kFirstM)[first] + " " + kLast[last] + (female && !foreignSurname ? "а" : "");
        p.nameOrig = (female ? kLatinFirstF : kLatinFirstM)[first] + " " + kLatinLast[last]
            + (female && !foreignSurname ? "a" : "");
        p.birthDate = date(rng.range(1945, 2002), rng.range(1, 12), rng.range(1, 28));
        p.birthPlace = rng.pick(kCities);
        p.heightCm = rng.range(155, 198);
        p.description = p.name + " — актёр и режиссёр, известный по работам в кино и на телевидении.";
        c.people.push_back(p);
    }

    // 320 titles over the seven sections: the category follows the id so every page mixes them.
    const std::vector<int> sectionWeights = {0, 90, 80, 40, 40, 30, 25, 15};
    std::vector<int> sections;
    // Index 0 stands for "all", which no title may have as its category, so the loop starts at 1.
    // The weights add up to 320.
    for (int cat = 1; cat <= 7; ++cat)
        sections.insert(sections.end(), static_cast<size_t>(sectionWeights[static_cast<size_t>(cat)]), cat);
    // A Fisher-Yates shuffle written out with Rng, since the result of std::shuffle may differ
    // between standard libraries.
    for (size_t i = sections.size(); i > 1; --i)
        std::swap(sections[i - 1], sections[static_cast<size_t>(rng.range(0, static_cast<int>(i) - 1))]);
    // A larger catalogue repeats the same mix of sections.
    const size_t wanted = static_cast<size_t>(std::max(titleCount, 1));
    // `i` trails the growing end, so the shuffled block is repeated in order: 700 titles take it
    // twice and then its first 60 entries. A smaller request is cut by the resize() below, and a
    // count of 0 or less still gives one title.
    for (size_t i = 0; sections.size() < wanted; ++i)
        sections.push_back(sections[i]);
    sections.resize(wanted);

    const std::vector<std::string> qualities
        = {"FHD", "HD", "HD", "SD", "FHD", "TS", "HD", "4K", "CAMRip", "HD", "FHD", "HD"};
    for (size_t i = 0; i < sections.size(); ++i) {
        Title t;
        t.id = 1001 + static_cast<int>(i);
        t.category = sections[i];
        t.baseName = rng.range(0, static_cast<int>(kBaseNames.size()) - 1);
        const auto &suffix = rng.pick(kSuffixes);
        t.title = kBaseNames[static_cast<size_t>(t.baseName)].first + suffix.first;
        t.titleEn = kBaseNames[static_cast<size_t>(t.baseName)].second + suffix.second;
        t.year = rng.chance(70) ? rng.range(2010, 2025) : rng.range(1975, 2009);
        // A genre drawn twice is kept once, so a title may have fewer genres than `g` but never
        // none.
        for (int g = rng.range(1, 3), k = 0; k < g; ++k) {
            const auto &genre = rng.pick(genreNames());
            if (std::find(t.genres.begin(), t.genres.end(), genre) == t.genres.end())
                t.genres.push_back(genre);
        }
        // Positions in countryNames(), such as 52 for "Россия" and 67 for "Великобритания".
        static const std::vector<int> common = {0, 52, 21, 23, 67, 33, 32, 58, 11, 13, 28, 57};
        t.countries.push_back(
            countryNames()[static_cast<size_t>(rng.chance(75) ? rng.pick(common) : rng.range(0, 69))]);
        if (rng.chance(30)) {
            const auto &second = countryNames()[static_cast<size_t>(rng.pick(common))];
            if (second != t.countries.front())
                t.countries.push_back(second);
        }
        static const std::vector<int> ages = {0, 6, 12, 12, 16, 16, 18};
        t.age = t.category == 7 ? 18 : rng.pick(ages);
        t.durationMin = t.category == 2 ? rng.range(40, 60) : rng.range(75, 160);
        // 0 means no rating, so looseRating() turns every nineteenth id, such as 1007, into null.
        t.ratingTenths = t.id % 19 == 0 ? 0 : rng.range(40, 92);
        t.ratingImdbTenths = rng.range(40, 90);
        t.ratingTmdbTenths = rng.range(40, 90);
        t.votesKp = rng.range(100, 500000);
        t.votesImdb = rng.range(100, 900000);
        t.votesTmdb = rng.range(10, 20000);
        t.quality = qualities[static_cast<size_t>(t.id % static_cast<int>(qualities.size()))];
        // Ids divisible by 11 get no collapse id. The others are unique because the formula grows
        // with the id: 1002 gives "513026".
        if (t.id % 11 != 0)
            t.collapseId = std::to_string(500000 + t.id * 13);
        // Set only when there is a collapse id to ask about: 1014 has the flag, while 1001,
        // divisible by both 11 and 13, does not.
        t.playerLinksMissing = !t.collapseId.empty() && t.id % 13 == 0;
        t.funDubbing = t.id % 7 == 3;
        t.description = rng.pick(kPlot) + " " + rng.pick(kPlot);
        t.premiereWorld = date(t.year, rng.range(1, 12), rng.range(1, 28));
        t.premiereRussia = rng.chance(80) ? date(t.year, rng.range(1, 12), rng.range(1, 28)) : "";
        t.actors = pickPeople(rng, rng.range(3, 6), kPeople);
        t.actorsDubbing = pickPeople(rng, rng.range(0, 2), kPeople);
        t.directors = pickPeople(rng, 1, kPeople);
        t.scenario = pickPeople(rng, rng.range(1, 2), kPeople);
        t.producer = pickPeople(rng, rng.range(0, 1), kPeople);
        t.operators = pickPeople(rng, rng.range(0, 1), kPeople);
        t.composer = pickPeople(rng, rng.range(0, 1), kPeople);
        t.lgbt = t.id % 23 == 0;
        t.adver = t.id % 9 == 0;
        // Categories 2 and 6 are always series, 4 for even ids and 3 for every fourth id; the rest
        // are films. Only addSeries() fills `seasons`, which is what isSeries() tests.
        const bool series = t.category == 2 || t.category == 6 || (t.category == 4 && t.id % 2 == 0)
            || (t.category == 3 && t.id % 4 == 0);
        if (series)
            addSeries(t, rng);
        else
            addFilmVoices(t);
        addTorrents(t, rng);
        addCommentsAndTrailers(t, rng);
        c.titles.push_back(std::move(t));
    }

    // Sequels: other titles with the same base name.
    for (auto &t : c.titles) {
        // This runs before the list is reversed, so each title gets the five lowest matching ids.
        // In a group of more than six the links need not be mutual.
        for (const auto &o : c.titles)
            if (o.id != t.id && o.baseName == t.baseName && t.sequels.size() < 5)
                t.sequels.push_back(o.id);
    }
    // Newest first.
    std::reverse(c.titles.begin(), c.titles.end());

    const std::vector<std::string> collectionNames = {"Лучшие фильмы 2020-х", "Сериалы на один вечер",
        "Мультфильмы для всей семьи", "Классика 80-х и 90-х", "Аниме: с чего начать", "Документальное кино о природе",
        "Детективы с неожиданным финалом", "Фантастика и космос"};
    for (int i = 0; i < static_cast<int>(collectionNames.size()); ++i) {
        Collection col;
        col.id = i + 1;
        col.title = collectionNames[static_cast<size_t>(i)];
        col.hasCover = i != 5;
        col.itemsKey = i % 3 == 1;
        col.brokenElements = i == 2;
        for (const auto &t : c.titles) {
            // Each collection has its own rule, chosen by its index. The genre texts must match
            // genreNames() letter for letter, or collections 6 and 7 stay empty.
            const bool fits = (i == 0 && t.year >= 2020 && t.category == 1)
                || (i == 1 && t.isSeries() && t.seasons.size() == 1) || (i == 2 && t.category == 3)
                || (i == 3 && t.year >= 1980 && t.year < 2000) || (i == 4 && t.category == 4)
                || (i == 5 && t.category == 5)
                || (i == 6 && std::find(t.genres.begin(), t.genres.end(), "Детектив") != t.genres.end())
                || (i == 7 && std::find(t.genres.begin(), t.genres.end(), "Фантастика") != t.genres.end());
            // Category 7 is kept out of every collection. The list is already reversed, so the cap
            // of 24 keeps the titles with the highest ids.
            if (fits && t.category != 7 && col.titles.size() < 24)
                col.titles.push_back(t.id);
        }
        c.collections.push_back(std::move(col));
    }

    // It receives the catalogue but not `rng`, so it cannot disturb the draws above.
    addChannels(c);
    return c;
}

} // namespace zyn::demo
