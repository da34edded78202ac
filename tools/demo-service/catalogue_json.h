#pragma once

#include "catalogue.h"
#include "hosts.h"

#include <nlohmann/json.hpp>

namespace zyn::demo {

using Json = nlohmann::ordered_json;

// The service's own user score of a title: the sum of the votes and their number.
struct ZynScore
{
    long long sum = 0;
    long long count = 0;
    [[nodiscard]] std::string ratingText() const; // one decimal, "" without votes
};

[[nodiscard]] ZynScore initialScore(const Title &t);

// The JSON the service sends. It uses the loose forms real replies have (numbers as texts, texts as
// numbers, floating ratings such as 7.0, "yes"/"on"/1 for booleans, alternate keys, nulls), chosen by
// the title id so every form turns up on the first pages.
[[nodiscard]] Json movieListJson(const Title &t, const Hosts &hosts);
[[nodiscard]] Json movieFullJson(const Title &t, const Catalogue &c, const Hosts &hosts, const ZynScore &score);
[[nodiscard]] Json personJson(const Person &p, const Catalogue &c, const Hosts &hosts);
[[nodiscard]] Json collectionsJson(const Catalogue &c, const Hosts &hosts);
[[nodiscard]] Json collectionJson(const Collection &col, const Catalogue &c, const Hosts &hosts);
[[nodiscard]] Json playerUrlsJson(const Title &t, const Hosts &hosts);
[[nodiscard]] Json torrentsJson(const Title &t);
[[nodiscard]] Json commentJson(const Comment &cm, int index);
[[nodiscard]] Json notificationJson(const Title &t, const Hosts &hosts);

// Addresses of the generated pictures and player pages.
[[nodiscard]] std::string posterUrl(const Hosts &hosts, int titleId);
[[nodiscard]] std::string personPhotoUrl(const Hosts &hosts, int personId);
[[nodiscard]] std::string moviePageUrl(const Hosts &hosts, const Title &t);
[[nodiscard]] std::string episodePageUrl(const Hosts &hosts, const Title &t, int season, int episode);
[[nodiscard]] std::string trailerPageUrl(const Hosts &hosts, const Title &t, int index);

// A rating in tenths written as the service writes it: 7.0 as a floating number or the integer 7,
// others as a floating number or a text. Null for 0.
[[nodiscard]] Json looseRating(int tenths, int variant);
[[nodiscard]] std::string tenthsText(int tenths);

} // namespace zyn::demo
