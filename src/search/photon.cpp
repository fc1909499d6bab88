#include "search/photon.hpp"

#include <cstdlib>
#include <optional>

#include "common/failure_text.hpp"
#include "common/unicode_text.hpp"
#include "data/system.hpp"

namespace vl {

std::string photon_search_url() {
  if (auto value = environment_text(kPhotonUrlVariable)) return *value;
  return kDefaultPhotonUrl;
}

std::string photon_reverse_url(std::string_view base) {
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  constexpr std::string_view kApi = "/api";
  if (base.size() >= kApi.size() && base.substr(base.size() - kApi.size()) == kApi)
    base.remove_suffix(kApi.size());
  std::string url(base);
  url += "/reverse";
  return url;
}

std::optional<Point> photon_feature_point(const json::Value& feature) {
  const json::Value* geometry = feature.find("geometry");
  const json::Value* coordinates = geometry ? geometry->find("coordinates") : nullptr;
  const json::Array* c = coordinates ? coordinates->as_array() : nullptr;
  if (c == nullptr || c->size() < 2) return std::nullopt;
  auto lat = (*c)[1].to_double();
  auto lon = (*c)[0].to_double();
  if (!lat || !lon) return std::nullopt;
  Point p{*lat, *lon};
  if (!is_valid(p)) return std::nullopt;
  return p;
}

std::optional<std::string> photon_text_property(const json::Value* properties, std::string_view key) {
  const json::Value* v = properties ? properties->find(key) : nullptr;
  const std::string* text = v ? v->as_string() : nullptr;
  if (text == nullptr) return std::nullopt;
  return without_control_characters(*text);
}

}  // namespace vl
