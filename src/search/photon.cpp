#include "search/photon.hpp"

#include <cstdlib>
#include <optional>

#include "search/unicode_text.hpp"

#ifdef _WIN32
#include <utf8proc.h>
#endif

namespace vl {

namespace {

#ifdef _WIN32
// The variable as UTF-8, nothing when it is unset or holds an unpaired surrogate.
std::optional<std::string> environment_text(const char* name) {
  std::wstring wide_name(name, name + std::char_traits<char>::length(name));
  const wchar_t* value = _wgetenv(wide_name.c_str());
  if (value == nullptr) return std::nullopt;
  std::string out;
  for (const wchar_t* p = value; *p != 0; ++p) {
    char32_t c = static_cast<char16_t>(*p);
    if (c >= 0xD800 && c <= 0xDBFF) {
      char32_t low = static_cast<char16_t>(p[1]);
      if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
      c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
      ++p;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return std::nullopt;
    }
    utf8proc_uint8_t buf[4];
    auto n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(c), buf);
    out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
  }
  return out;
}
#else
std::optional<std::string> environment_text(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return valid_utf8(value);
}
#endif

}  // namespace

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
