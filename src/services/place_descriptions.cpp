/*
 * Finds a text about a place and says where it comes from. describe_place tries the sources in a
 * fixed order: in Google mode the place's own text alone, otherwise a built-in text, the English
 * Wikipedia by tag, Wikipedia by way of a Wikidata title, and last the map's text. Network replies
 * go through fetch_json and are kept as JSON files, which are looked at before any request. A
 * Wikidata failure passes silently to the next step, while a Wikipedia failure is returned only
 * when the map has no text.
 */
#include "services/place_descriptions.hpp"

#include <utf8proc.h>

#include <array>

#include "common/failure_text.hpp"
#include "common/json_reader.hpp"
#include "common/unicode_text.hpp"
#include "data/http.hpp"
#include "data/store.hpp"

namespace vl {

namespace {

// The one place with a description of our own: the map's text for it is
// the start of a long caption that says little when cut short.
constexpr std::string_view kBuiltInName = "Return";
constexpr std::string_view kBuiltInDescriptionStart = "The images were created from original photographs";
constexpr char kBuiltInText[] =
    "Return is an artwork of glass panels that makes up one wall of a room in the city hall. Its "
    "photographic collage gathers buildings, trees and other pieces of the city, built and natural "
    "alike, in warm amber tones and softly focused images, and the whole is meant as a tribute to the "
    "city.";
constexpr char kBuiltInSource[] =
    "https://commons.wikimedia.org/w/index.php?search=Return+glass+artwork+city+hall";

constexpr std::size_t kLongDescription = 200;  // characters

// A map text of blanks only says nothing: it counts as no text.
bool has_text(const std::string& description) { return !trim_unicode_white_space(description).empty(); }

// A name from the map is outside input like any reply: the sentence is bounded.
Error no_description(const Place& place) {
  return make_error(failure_sentence("No description is available for ", place.name, "."));
}

Error unavailable(const std::string& why) {
  return make_error(failure_sentence("Place description unavailable: ", why));
}

Result<DescriptionText> description_step(const Place& place) {
  if (!has_text(place.description)) return no_description(place);
  return DescriptionText{shorten_osm_description(place.description), "OpenStreetMap"};
}

// Accepts null, so lookups can be chained without a check at each step. The pointer leads into the
// JSON value and is good only while that lives.
const std::string* text_member(const json::Value* value, std::string_view key) {
  const json::Value* member = value ? value->find(key) : nullptr;
  return member ? member->as_string() : nullptr;
}

Result<DescriptionText> wikipedia_step(WorkerContext& context, const Place& place, const std::string& title) {
  Result<json::Value> summary = fetch_wikipedia_summary(context, title);
  if (!summary) {
    // Any map text at all, blanks included, answers instead of the failure.
    if (!place.description.empty()) return description_step(place);
    return make_error(summary.error());
  }
  const std::string* type = text_member(&*summary, "type");
  // Such a page lists the meanings of a title rather than describing the place, so the map's text
  // answers.
  if (type && *type == "disambiguation") return description_step(place);
  const std::string* extract = text_member(&*summary, "extract");
  if (!extract || extract->empty()) return description_step(place);
  const json::Value* urls = summary->find("content_urls");
  const std::string* page = text_member(urls ? urls->find("desktop") : nullptr, "page");
  return DescriptionText{without_control_characters(*extract), page ? *page : std::string()};
}

// Q42 passes; Q alone, q42 and Q1;Q2 do not. The identifier becomes part of a file name and of a
// request, so only Q and digits get through.
bool is_wikidata_identifier(std::string_view tag) {
  if (tag.size() < 2 || tag[0] != 'Q') return false;
  for (char c : tag.substr(1)) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The reply as JSON, or the failure in words; the exchange is paced.
Result<json::Value> fetch_json(WorkerContext& context, HttpRequest request) {
  pace_request(context);
  request.timeout = kDescriptionTimeout;
  request.check_status = true;
  HttpResult reply = context.client->send(request);
  if (!reply) return make_error(reply.error());
  Result<json::Value> value = json::parse(reply->body);
  if (!value) return make_error("the reply is not valid JSON (" + value.error() + ")");
  return value;
}

struct Decoded {
  char32_t c = 0;
  bool valid = false;
};

// Steps back over UTF-8 continuation bytes (10xxxxxx), at most three, then decodes. For C3 A9 it
// goes from A9 to C3 and utf8proc_iterate reads 2 bytes, the whole tail. The tail has to be used
// up: the letter a followed by a stray A9 reads 1 byte of 2 and is not valid.
Decoded last_character(std::string_view text) {
  if (text.empty()) return {};
  std::size_t start = text.size() - 1;
  while (start > 0 && text.size() - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
    --start;
  }
  utf8proc_int32_t c = 0;
  auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + start),
                            static_cast<utf8proc_ssize_t>(text.size() - start), &c);
  if (n <= 0 || static_cast<std::size_t>(n) != text.size() - start) return {};
  return {static_cast<char32_t>(c), true};
}

}  // namespace

std::uint64_t fnv1a_64(std::string_view bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (char c : bytes) {
    // The cast keeps bytes from 0x80 up from being sign-extended where char is signed, which would
    // change the hash and with it the cache file names.
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

std::string wikipedia_cache_name(std::string_view title) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::uint64_t hash = fnv1a_64(title);
  std::string digits(16, '0');
  // Fills the digits from the right, low four bits first, so a hash of 0x1f gives
  // 000000000000001f, always 16 long.
  for (int i = 15; i >= 0; --i) {
    digits[static_cast<std::size_t>(i)] = kHex[hash & 0xF];
    hash >>= 4;
  }
  return "wikipedia_" + digits + ".json";
}

std::string wikidata_cache_name(std::string_view identifier) {
  return "wikidata_" + std::string(identifier) + ".json";
}

// Works byte by byte on UTF-8: a title Café/Bar gives Caf%C3%A9%2FBar. The slash is encoded too,
// which keeps the title a single path segment.
std::string encode_title(std::string_view title) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(title.size());
  for (char ch : title) {
    const auto b = static_cast<unsigned char>(ch);
    const bool plain = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
                       b == '-' || b == '.' || b == '_' || b == '~';
    if (plain) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 0xF]);
    }
  }
  return out;
}

// A text of 200 characters or more that ends in a letter is taken as cut off in mid-sentence, and
// is shortened to its last full stop, exclamation or question mark. A shorter one, one that ends
// in another character, or one without such a mark comes back only trimmed.
std::string shorten_osm_description(std::string_view description) {
  const std::string_view text = trim_unicode_white_space(description);
  const Decoded last = last_character(text);
  if (character_count(text) < kLongDescription || !last.valid || !is_unicode_alphabetic(last.c)) {
    return std::string(text);
  }
  const std::size_t end = text.find_last_of(".!?");
  if (end == std::string_view::npos) return std::string(text);
  return std::string(text.substr(0, end + 1)) + " The source description ends here.";
}

namespace {

// A description that cannot be kept is still said; its failure is told once.
void keep_description(const std::string& file_name, const json::Value& value) {
  if (Status kept = save_json_cache(file_name, value); !kept)
    report_not_kept("description", not_kept_sentence("The place description", file_name, kept.error()));
}

}  // namespace

Result<json::Value> fetch_wikipedia_summary(WorkerContext& context, const std::string& title) {
  const std::string file_name = wikipedia_cache_name(title);
  // A kept summary is returned with no request and no pacing. Failures are not kept, so the next
  // call asks again.
  if (Result<json::Value> cached = load_json_cache(file_name)) return cached;
  HttpRequest request;
  request.url = context.wikipedia_summary_url + encode_title(title);
  Result<json::Value> reply = fetch_json(context, std::move(request));
  if (!reply) return unavailable(reply.error());
  keep_description(file_name, *reply);
  return reply;
}

std::optional<std::string> fetch_wikidata_title(WorkerContext& context, const std::string& identifier) {
  const std::string file_name = wikidata_cache_name(identifier);
  Result<json::Value> entity = load_json_cache(file_name);
  if (!entity) {
    HttpRequest request;
    request.url = context.wikidata_api_url;
    request.query = {{"action", "wbgetentities"},
                     {"ids", identifier},
                     {"props", "sitelinks"},
                     {"sitefilter", "enwiki"},
                     {"format", "json"}};
    entity = fetch_json(context, std::move(request));
    if (!entity) return std::nullopt;
    // Kept before the title is looked for, so an item without an English page need not be asked
    // for again.
    keep_description(file_name, *entity);
  }
  const json::Value* entities = entity->find("entities");
  const json::Value* item = entities ? entities->find(identifier) : nullptr;
  const json::Value* sitelinks = item ? item->find("sitelinks") : nullptr;
  const std::string* title = text_member(sitelinks ? sitelinks->find("enwiki") : nullptr, "title");
  // An empty title names no page: asking for it would only fetch an error.
  if (!title || title->empty()) return std::nullopt;
  return *title;
}

Result<DescriptionText> describe_place(WorkerContext& context, const Place& place) {
  if (context.google_mode) {
    if (!has_text(place.description)) return no_description(place);
    return DescriptionText{place.description, "Google Maps"};
  }
  // The start of the text is compared too, so that another place named Return keeps its own
  // description.
  if (place.name == kBuiltInName && place.description.starts_with(kBuiltInDescriptionStart)) {
    return DescriptionText{kBuiltInText, kBuiltInSource};
  }
  // More than three characters, so a bare en: does not count. Tags of other languages, such as
  // de:, go on to Wikidata. Once here, the answer is final: a failed summary does not lead to
  // Wikidata.
  if (place.wikipedia.size() > 3 && place.wikipedia.starts_with("en:")) {
    return wikipedia_step(context, place, place.wikipedia.substr(3));
  }
  if (is_wikidata_identifier(place.wikidata)) {
    if (std::optional<std::string> title = fetch_wikidata_title(context, place.wikidata)) {
      return wikipedia_step(context, place, *title);
    }
  }
  return description_step(place);
}

}  // namespace vl
