/*
 * Answers a place query from the nearest source that can: typed coordinates first, then Google in
 * Google mode, otherwise a kept answer, and last a request to Photon. search_places holds that
 * order and the other functions serve its steps. search_cell_text and search_cache_key together
 * identify a kept answer, and house_number_of gives the filter for Photon's reply. The number
 * parser reads each side of the comma whole, which keeps an address such as "12, High Street" from
 * passing as coordinates.
 */
#include "search/place_search.hpp"

#include <charconv>
#include <cmath>
#include <limits>

#include "common/ascii.hpp"
#include "common/format.hpp"
#include "common/json_reader.hpp"
#include "common/unicode_text.hpp"
#include "data/http.hpp"
#include "data/store.hpp"
#include "google/google_search.hpp"
#include "search/photon.hpp"
#include "search/reverse_lookup.hpp"
#include "search/search_cache.hpp"

namespace vl {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::size_t skip_digits(std::string_view s, std::size_t i) {
  while (i < s.size() && is_digit(s[i])) ++i;
  return i;
}

// A whole decimal number: sign, digits with an optional point (digits on at
// least one side), optional exponent; or inf, infinity, nan in any case.
std::optional<double> parse_number(std::string_view text) {
  bool negative = false;
  std::string_view s = text;
  // The sign is taken off here, since std::from_chars accepts no leading plus, and applied again
  // at the end. A second sign, as in "--5", then fails for want of digits.
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  const std::string word = ascii_lower(s);
  if (word == "inf" || word == "infinity") {
    double inf = std::numeric_limits<double>::infinity();
    return negative ? -inf : inf;
  }
  if (word == "nan") return std::numeric_limits<double>::quiet_NaN();

  std::size_t int_end = skip_digits(s, 0);
  std::size_t i = int_end;
  std::size_t frac_begin = i;
  std::size_t frac_end = i;
  if (i < s.size() && s[i] == '.') {
    frac_begin = i + 1;
    frac_end = skip_digits(s, frac_begin);
    i = frac_end;
  }
  // "5." and ".5" pass, "." and an empty text do not.
  if (int_end == 0 && frac_end == frac_begin) return std::nullopt;
  long long exponent = 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    std::size_t e = i + 1;
    bool exp_negative = false;
    if (e < s.size() && (s[e] == '+' || s[e] == '-')) {
      exp_negative = s[e] == '-';
      ++e;
    }
    std::size_t exp_end = skip_digits(s, e);
    // An "e" needs at least one digit after it, so "1e" and "1e+" are no numbers.
    if (exp_end == e) return std::nullopt;
    // Stops adding digits once 100000 is reached, so the exponent stays below a million and cannot
    // overflow however long the text is. It only serves the out-of-range case below;
    // std::from_chars reads the exponent for itself.
    for (std::size_t k = e; k < exp_end && exponent < 100000; ++k) exponent = exponent * 10 + (s[k] - '0');
    if (exp_negative) exponent = -exponent;
    i = exp_end;
  }
  // Anything left over, such as the N of "52N", makes the text no number.
  if (i != s.size()) return std::nullopt;

  double value = 0.0;
  // When the number is out of range, value is left unchanged, so the branch below has to choose
  // between infinity and zero.
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    // Overflow or underflow: the position of the first significant digit tells which.
    long long magnitude = exponent;
    std::size_t first = 0;
    while (first < int_end && s[first] == '0') ++first;
    if (first < int_end) {
      // For "12e400" two digits are added to 400, and the positive 402 gives infinity.
      magnitude += static_cast<long long>(int_end - first);
    } else {
      std::size_t k = frac_begin;
      while (k < frac_end && s[k] == '0') ++k;
      // For "0.001e-400" the two zeros after the point are taken from -400, and the negative -402
      // gives zero.
      magnitude -= static_cast<long long>(k - frac_begin);
    }
    value = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (ec != std::errc() || ptr != s.data() + s.size()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

}  // namespace

std::optional<Point> parse_coordinates(std::string_view query) {
  std::size_t comma = query.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  auto lat = parse_number(trim_unicode_white_space(query.substr(0, comma)));
  auto lon = parse_number(trim_unicode_white_space(query.substr(comma + 1)));
  if (!lat || !lon) return std::nullopt;
  return Point{*lat, *lon};
}

std::string search_cache_key(std::string_view query) {
  return unicode_lowercase(trim_unicode_white_space(query));
}

std::string search_cell_text(const Point& point) {
  auto corner = [](double degrees) {
    // floor, unlike truncation, also goes south and west for negative degrees: -0.12 is in cell
    // -3, corner -0.15, and 51.52 in cell 1030, corner 51.50. The test for zero below also catches
    // negative zero, which could otherwise be written with a minus sign and name a second cell.
    const double index = std::floor(degrees / kSearchCellDegrees);
    // Whole twentieths of a degree: two decimals are exact.
    return index == 0.0 ? std::string("0.00") : format_fixed(index * kSearchCellDegrees, 2);
  };
  return corner(point.lat) + "," + corner(point.lon);
}

std::optional<std::string> house_number_of(std::string_view query) {
  // Punctuation around the number is dropped: "12, High Street" is how
  // addresses are written, and Photon's house numbers carry no comma.
  std::string_view token = trim_unicode_punctuation(first_unicode_word(query));
  // "12a High Street" gives "12a". "High Street 12" gives nothing, as only the first word counts,
  // and its results are then not filtered by number.
  if (token.empty() || !is_digit(token.front())) return std::nullopt;
  return std::string(token);
}

Result<std::vector<SearchResult>> search_places(WorkerContext& context, std::string_view query,
                                                const Point& bias) {
  if (std::optional<Point> point = parse_coordinates(query)) {
    if (is_valid(*point)) return std::vector<SearchResult>{{std::string(query), *point}};
    // Numbers out of range end the search here in OpenStreetMap mode; in Google mode the text goes
    // on as an ordinary query.
    if (!context.google_mode) return make_error(kCoordinatesOutOfRange);
  }
  if (context.google_mode) return google_place_search(context, query, bias);

  // Searches without a valid position share the empty cell, which no real position can produce,
  // since its text has a comma.
  const std::string cell = is_valid(bias) ? search_cell_text(bias) : std::string();
  std::string key = search_cache_key(query);
  const std::int64_t now = context.unix_seconds();
  if (auto hit = find_kept_search(cell, key, now)) return std::move(*hit);
  std::optional<std::string> house_number = house_number_of(query);

  // Reached only on a cache miss, so typed coordinates and kept answers do not wait for the
  // pacing.
  pace_request(context);
  HttpResult reply = context.client->send(photon_search_request(query, bias));
  if (!reply) return make_error("Place search failed: " + reply.error());
  Result<PhotonSearchReply> found = parse_photon_search_reply(reply->body, house_number);
  if (!found) return make_error(found.error());
  // An empty answer that only the house number emptied is not kept: the
  // same words may find the house once the map knows it.
  if (!(found->results.empty() && found->house_filtered)) {
    // A failure to keep the answer does not fail the search: it is noted in the context and the
    // results are still returned. They are moved out only after this call has read them.
    if (Status kept = keep_search(cell, key, found->results, now); !kept)
      context.not_kept = not_kept_sentence("The search", search_cell_file(cell), kept.error());
  }
  return std::move(found->results);
}

}  // namespace vl
