/*
 * Splits http and https addresses into parts, resolves redirect targets and writes query strings,
 * without any shared state. parse_http_url is the gate: resolve_url passes each address through it
 * before returning one. A base given to resolve_url should itself come from parse_http_url, which
 * guarantees a lower-case scheme and a path that begins with '/'. same_origin relies on the same
 * normalised parts. append_query places what form_encode produces.
 */
#include "data/url.hpp"

#include <charconv>

#include "common/ascii.hpp"

namespace vl {

namespace {

int default_port(std::string_view scheme) { return scheme == "https" ? 443 : 80; }

// Removes "." and ".." segments (RFC 3986, 5.2.4).
std::string remove_dot_segments(std::string_view path) {
  std::vector<std::string_view> out;
  bool absolute = !path.empty() && path.front() == '/';
  bool trailing = false;
  size_t i = absolute ? 1 : 0;
  // The bound includes path.size(), so a path ending in '/' yields one last empty segment that
  // keeps its slash: "/a/" gives "a" and "", joined again as "/a/".
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view seg = path.substr(i, j - i);
    trailing = false;
    if (seg == ".") {
      trailing = true;
    } else if (seg == "..") {
      // A ".." with nothing left to remove is dropped, so "/../a" becomes "/a".
      if (!out.empty()) out.pop_back();
      trailing = true;
    } else {
      out.push_back(seg);
    }
    i = j + 1;
  }
  std::string result = absolute ? "/" : "";
  for (size_t k = 0; k < out.size(); ++k) {
    if (k > 0) result += '/';
    result += out[k];
  }
  // A path ending in "." or ".." names a folder and must end in '/': "/a/b/.." leaves "a" and
  // becomes "/a/". Without the slash, a later relative reference would resolve one level too high.
  if (trailing && !result.empty() && result.back() != '/') result += '/';
  return result;
}

}  // namespace

std::optional<UrlParts> parse_http_url(std::string_view url) {
  size_t colon = url.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  UrlParts parts;
  parts.scheme = ascii_lower(url.substr(0, colon));
  if (parts.scheme != "http" && parts.scheme != "https") return std::nullopt;
  std::string_view rest = url.substr(colon + 1);
  if (rest.substr(0, 2) != "//") return std::nullopt;
  rest.remove_prefix(2);
  size_t end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
  parts.authority = std::string(authority);

  std::string_view hostport = authority;
  // The last '@' ends the user info, so an earlier '@' inside it is not taken for the start of the
  // host.
  if (size_t at = hostport.rfind('@'); at != std::string_view::npos) hostport = hostport.substr(at + 1);
  std::string_view host = hostport;
  std::string_view port;
  if (!hostport.empty() && hostport.front() == '[') {
    // An IPv6 literal contains colons, so the port is looked for only after the bracket:
    // "[::1]:8080" gives host "[::1]" and port "8080". Anything else after the bracket makes the
    // address malformed.
    size_t close = hostport.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = hostport.substr(0, close + 1);
    std::string_view after = hostport.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      port = after.substr(1);
    }
  } else if (size_t c = hostport.rfind(':'); c != std::string_view::npos) {
    host = hostport.substr(0, c);
    port = hostport.substr(c + 1);
  }
  if (host.empty()) return std::nullopt;
  parts.host = ascii_lower(host);
  parts.port = default_port(parts.scheme);
  if (!port.empty()) {
    int value = 0;
    auto [p, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    // from_chars stops at the first non-digit, so the end pointer is checked to refuse "80x".
    // Overflow shows in `ec`, and the range check refuses zero and negative numbers.
    if (ec != std::errc() || p != port.data() + port.size() || value <= 0 || value > 65535)
      return std::nullopt;
    parts.port = value;
  }

  std::string_view path = rest.substr(0, rest.find_first_of("?#"));
  parts.path = path.empty() ? "/" : std::string(path);
  if (size_t q = rest.find('?'); q != std::string_view::npos) {
    std::string_view query = rest.substr(q + 1);
    parts.query = std::string(query.substr(0, query.find('#')));
  }
  return parts;
}

bool same_origin(const UrlParts& a, const UrlParts& b) {
  return a.scheme == b.scheme && a.host == b.host && a.port == b.port;
}

std::optional<std::string> resolve_url(const UrlParts& base, std::string_view reference) {
  // The fragment is cut first, so nothing after a '#' can affect the tests below.
  reference = reference.substr(0, reference.find('#'));
  while (!reference.empty() && (reference.front() == ' ' || reference.front() == '\t'))
    reference.remove_prefix(1);
  while (!reference.empty() && (reference.back() == ' ' || reference.back() == '\t'))
    reference.remove_suffix(1);

  // A scheme: letters, digits, + - . before the first ':' that comes before any / ? #.
  size_t colon = reference.find(':');
  size_t delim = reference.find_first_of("/?#");
  // A colon after a delimiter belongs to a path or query: "a/b:c" is relative, while "mailto:x"
  // has a scheme and is then refused by the parser.
  if (colon != std::string_view::npos && colon > 0 && (delim == std::string_view::npos || colon < delim)) {
    auto parsed = parse_http_url(reference);
    if (!parsed) return std::nullopt;
    // An absolute reference is returned as written, with its dot segments and letter case kept.
    return std::string(reference);
  }
  std::string prefix = base.scheme + "://";
  std::string result;
  if (reference.substr(0, 2) == "//") {
    // Two leading slashes bring a new authority, so only the scheme is taken from the base. This
    // must be tested before the single slash, which would match too.
    result = base.scheme + ":" + std::string(reference);
  } else if (!reference.empty() && reference.front() == '/') {
    size_t q = reference.find('?');
    // Dot segments are removed from the path alone; the query is appended untouched, since ".."
    // inside it has no special meaning.
    result = prefix + base.authority + remove_dot_segments(reference.substr(0, q)) +
             (q == std::string_view::npos ? "" : std::string(reference.substr(q)));
  } else if (reference.empty()) {
    // An empty reference names the base itself, including its query, unlike a reference of just
    // "?x", which replaces the query.
    result = prefix + base.authority + base.path + (base.query.empty() ? "" : "?" + base.query);
  } else if (reference.front() == '?') {
    result = prefix + base.authority + base.path + std::string(reference);
  } else {
    // Everything after the last '/' of the base path is replaced. Base "/a/b" with "../c?x=1"
    // gives the folder "/a/", the joined path "/a/../c" and finally "/c?x=1".
    std::string dir = base.path.substr(0, base.path.rfind('/') + 1);
    size_t q = reference.find('?');
    result = prefix + base.authority + remove_dot_segments(dir + std::string(reference.substr(0, q))) +
             (q == std::string_view::npos ? "" : std::string(reference.substr(q)));
  }
  // The assembled address can still be malformed: "///x" leaves an empty host and is refused here.
  if (!parse_http_url(result)) return std::nullopt;
  return result;
}

std::string form_encode(const QueryPairs& pairs) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  auto encode = [&out](std::string_view text) {
    // Bytes are read as unsigned so that the shift below gives an index from 0 to 15. A character
    // outside ASCII is escaped byte by byte: U+00E9, bytes C3 A9, becomes "%C3%A9".
    for (unsigned char c : text) {
      bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' ||
                   c == '-' || c == '.' || c == '_';
      if (plain) {
        out += static_cast<char>(c);
      } else if (c == ' ') {
        out += '+';
      } else {
        out += '%';
        out += hex[c >> 4];
        out += hex[c & 15];
      }
    }
  };
  for (size_t i = 0; i < pairs.size(); ++i) {
    if (i > 0) out += '&';
    encode(pairs[i].first);
    out += '=';
    encode(pairs[i].second);
  }
  return out;
}

std::string append_query(std::string url, const QueryPairs& pairs) {
  if (pairs.empty()) return url;
  size_t hash = url.find('#');
  std::string fragment;
  if (hash != std::string::npos) {
    fragment = url.substr(hash);
    url.resize(hash);
  }
  if (url.find('?') == std::string::npos) {
    url += '?';
  } else if (url.back() != '?' && url.back() != '&') {
    url += '&';
  }
  url += form_encode(pairs);
  return url + fragment;
}

}  // namespace vl
