/*
 * Checks the address helpers on plain strings, with no network involved. Parsing comes first: its
 * result is the base for resolving redirects and the operand for comparing origins, so those tests
 * rely on it, while appending a query works on text alone.
 */
#include <gtest/gtest.h>

#include "data/url.hpp"

namespace {

// The scheme and host are read without regard to case, and the host comes back in lower case. User
// information is dropped, brackets around an IPv6 host stay, and a missing port becomes 80 or 443
// by scheme. Port 99999 is refused as it exceeds 65535.
TEST(Url, OnlyHttpAndHttpsAddressesWithAHostParse) {
  struct Case {
    const char* url;
    bool ok;
    const char* host;
    int port;
  };
  const Case cases[] = {
      {"http://example.org/a", true, "example.org", 80},
      {"HTTPS://Example.ORG:8443/a?b", true, "example.org", 8443},
      {"https://user@[::1]/x", true, "[::1]", 443},
      {"file:///etc/passwd", false, "", 0},
      {"ftp://example.org/", false, "", 0},
      {"http:/example.org", false, "", 0},
      {"http://:80/", false, "", 0},
      {"http://example.org:99999/", false, "", 0},
      {"example.org/path", false, "", 0},
      {"", false, "", 0},
  };
  for (const Case& c : cases) {
    auto parts = vl::parse_http_url(c.url);
    ASSERT_EQ(parts.has_value(), c.ok) << c.url;
    if (!c.ok) continue;
    EXPECT_EQ(parts->host, c.host) << c.url;
    EXPECT_EQ(parts->port, c.port) << c.url;
  }
}

// A plain name replaces the last path segment, so "other" turns /dir/page into /dir/other. A
// reference of only a query keeps the path, and fragments are dropped.
TEST(Url, RedirectTargetsResolveAgainstTheRequestAddress) {
  auto base = vl::parse_http_url("https://a.example/dir/page?x=1");
  ASSERT_TRUE(base);
  struct Case {
    const char* reference;
    const char* resolved;  // nullptr: refused
  };
  const Case cases[] = {
      {"http://b.example/p", "http://b.example/p"},
      {"//c.example/q", "https://c.example/q"},
      {"/root?y=2#frag", "https://a.example/root?y=2"},
      {"other", "https://a.example/dir/other"},
      {"../up/./there", "https://a.example/up/there"},
      {"?z=3", "https://a.example/dir/page?z=3"},
      {"file:///etc/passwd", nullptr},
      {"javascript:alert(1)", nullptr},
  };
  for (const Case& c : cases) {
    auto resolved = vl::resolve_url(*base, c.reference);
    if (c.resolved == nullptr) {
      EXPECT_FALSE(resolved) << c.reference;
    } else {
      ASSERT_TRUE(resolved) << c.reference;
      EXPECT_EQ(*resolved, c.resolved) << c.reference;
    }
  }
}

TEST(Url, OriginsDifferByHostPortOrScheme) {
  auto a = *vl::parse_http_url("http://127.0.0.1:8080/a");
  EXPECT_TRUE(vl::same_origin(a, *vl::parse_http_url("http://127.0.0.1:8080/other?q")));
  EXPECT_FALSE(vl::same_origin(a, *vl::parse_http_url("http://localhost:8080/a")));
  EXPECT_FALSE(vl::same_origin(a, *vl::parse_http_url("http://127.0.0.1:8081/a")));
  EXPECT_FALSE(vl::same_origin(a, *vl::parse_http_url("https://127.0.0.1:8080/a")));
  EXPECT_TRUE(vl::same_origin(*vl::parse_http_url("https://h/"), *vl::parse_http_url("https://h:443/")));
}

// Spaces become +, and other reserved or non-ASCII bytes become percent codes. An address already
// ending in ? gets no extra separator, and an empty list adds nothing.
TEST(Url, QueryPairsAppendWithTheRightSeparator) {
  const vl::QueryPairs pairs = {{"lat", "47.6"}, {"q", "caf\xc3\xa9 & co"}};
  EXPECT_EQ(vl::append_query("http://h/p", pairs), "http://h/p?lat=47.6&q=caf%C3%A9+%26+co");
  EXPECT_EQ(vl::append_query("http://h/p?a=1", pairs), "http://h/p?a=1&lat=47.6&q=caf%C3%A9+%26+co");
  EXPECT_EQ(vl::append_query("http://h/p?", {{"a", "1"}}), "http://h/p?a=1");
  EXPECT_EQ(vl::append_query("http://h/p", {}), "http://h/p");
}

}  // namespace
