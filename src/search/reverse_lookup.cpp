/*
 * Finds the address at a position, from a kept file if that reads back as an address, otherwise
 * from the Photon reverse geocoder. Google mode branches off before either, once the position has
 * been checked. address_from_photon_reply condenses the features of a reply into one address,
 * which reverse_lookup writes to the file before returning it. plain_decimal writes the
 * coordinates for the request, while reverse_cache_name rounds them for the file name.
 */
#include "search/reverse_lookup.hpp"

#include <array>
#include <charconv>

#include "common/format.hpp"
#include "common/json_reader.hpp"
#include "data/http.hpp"
#include "data/store.hpp"
#include "google/google_geocoding.hpp"
#include "map/geodesy.hpp"
#include "search/photon.hpp"

namespace vl {

namespace {

constexpr char kInvalidPosition[] = "The address cannot be looked up: the position is not valid.";
constexpr char kInvalidReply[] = "Invalid address lookup response";

}  // namespace

std::string plain_decimal(double value) {
  // Large enough for every finite double, so the error code is not looked at: the largest has 309
  // digits before the point, and the smallest, about 5e-324, needs 324 places after it.
  std::array<char, 400> buf{};
  auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed);
  return std::string(buf.data(), res.ptr);
}

std::string reverse_cache_name(double lat, double lon) {
  // Five decimals are steps of about a metre from north to south; positions that round to the same
  // text share one file and so one answer.
  return "reverse_v1_" + format_fixed(lat, 5) + "_" + format_fixed(lon, 5) + ".json";
}

Result<AddressContext> address_from_photon_reply(const json::Value& reply, double lat, double lon) {
  const json::Value* features = reply.find("features");
  if (features == nullptr || !features->is_array()) return make_error(kInvalidReply);

  AddressContext address;
  bool have_address = false;
  for (const json::Value& feature : *features->as_array()) {
    const json::Value* properties = feature.find("properties");
    for (auto [key, field] : {std::pair{"city", &address.city}, std::pair{"state", &address.state},
                              std::pair{"country", &address.country}}) {
      // Each field is filled by the first feature with a text for it that is not empty, so the
      // city may come from one feature and the country from a later one. The distance is not
      // checked for these three.
      if (!field->empty()) continue;
      if (std::optional<std::string> value = photon_text_property(properties, key))
        *field = std::move(*value);
    }
    // Later features are still visited after the address is found, but only to fill a city, state
    // or country that is still empty.
    if (have_address) continue;
    std::optional<std::string> house = photon_text_property(properties, "housenumber");
    std::optional<std::string> street = photon_text_property(properties, "street");
    std::optional<Point> point = photon_feature_point(feature);
    // House, street and point are taken together from one feature, so they belong to each other.
    // The first within reach in the reply's order wins: with one at 35 m followed by one at 10 m,
    // the one at 35 m is taken.
    if (house && street && point && haversine_m(lat, lon, point->lat, point->lon) <= kAddressReach_m) {
      address.house = std::move(*house);
      address.street = std::move(*street);
      address.address_point = *point;
      have_address = true;
    }
  }
  return address;
}

Result<AddressContext> reverse_lookup(WorkerContext& context, double lat, double lon) {
  // Neither a request nor a file name can be made of a position that is no position.
  if (!is_valid(Point{lat, lon})) return make_error(kInvalidPosition);
  if (context.google_mode) return google_reverse_geocode(context, lat, lon);

  const std::string file_name = reverse_cache_name(lat, lon);
  if (Result<std::string> cached = read_data_file(file_name)) {
    // A file that does not read back as an address is passed over, and a successful lookup then
    // writes its answer under the same name.
    if (Result<AddressContext> address = read_address_context(*cached)) return address;
  }

  pace_request(context);
  HttpRequest request;
  request.url = photon_reverse_url(photon_search_url());
  request.query = {
      {"lat", plain_decimal(lat)}, {"lon", plain_decimal(lon)}, {"radius", "0.2"}, {"limit", "20"}};
  request.timeout = kReverseLookupTimeout;
  request.check_status = true;
  HttpResult reply = context.client->send(request);
  if (!reply) return make_error("Address lookup unavailable: " + reply.error());
  Result<json::Value> body = json::parse(reply->body);
  if (!body) return make_error("Address lookup unavailable: " + body.error());
  Result<AddressContext> address = address_from_photon_reply(*body, lat, lon);
  // Errors return before the write below, so no failed lookup is kept. A well-formed reply that
  // holds no address within reach is no error and is kept like the others.
  if (!address) return address;

  std::string text;
  write_address_context(*address, text);
  // A failed write is reported, but the address is still returned; the next lookup here finds no
  // new file and asks again.
  if (Status kept = write_data_file(file_name, text); !kept)
    report_not_kept("address", not_kept_sentence("The address", file_name, kept.error()));
  return address;
}

}  // namespace vl
