#pragma once

// The little URL handling the HTTP client needs: checking that an address is
// http or https, the origin of an address (for the redirect rule), resolving
// a redirect target against the address it came from, and the
// application/x-www-form-urlencoded form of query strings and form bodies.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vl {

using QueryPairs = std::vector<std::pair<std::string, std::string>>;

struct UrlParts {
  std::string scheme;     // lower case: "http" or "https"
  std::string authority;  // as written, with any user info and port
  std::string host;       // lower case; IPv6 literals keep their brackets
  int port = 0;           // the explicit port, else the scheme's default
  std::string path;       // from the first '/' up to '?' or '#'; "/" when empty
  std::string query;      // without '?'; empty when none
};

// Parses an absolute http or https address; nothing for any other scheme, a
// missing host or a malformed port.
std::optional<UrlParts> parse_http_url(std::string_view url);

// Scheme, host and port equal.
bool same_origin(const UrlParts& a, const UrlParts& b);

// The absolute address that `reference` (a Location header value) names when
// read relative to `base`; the fragment is dropped. Nothing when the result
// is not an http or https address.
std::optional<std::string> resolve_url(const UrlParts& base, std::string_view reference);

// Pairs joined by '&' as name=value, each byte outside A-Z a-z 0-9 * - . _
// written as %XX (upper-case hex) and space as '+'.
std::string form_encode(const QueryPairs& pairs);

// `url` with the encoded pairs appended after '?' (or '&' when it already has
// a query); `url` itself when there are none.
std::string append_query(std::string url, const QueryPairs& pairs);

}  // namespace vl
