#include "search/photon.hpp"

#include <cstdlib>
#include <optional>

#include "data/system.hpp"
#include "search/unicode_text.hpp"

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

}  // namespace vl
