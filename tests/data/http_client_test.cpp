// One suite for both transports: libcurl natively, WinHTTP under Wine.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "data/http.hpp"
#include "support/service_host.hpp"

namespace {

using namespace std::chrono_literals;
using vl::HttpFailureKind;
using vl::HttpMethod;
using vl::HttpRequest;
using vl::testing::RecordedRequest;
using vl::testing::reply;
using vl::testing::ScriptedReply;
using vl::testing::ServiceHost;

// A text distinctive enough to search for: the tests send it as a header, a query value and part
// of an address, then look for it in the failure texts.
constexpr char kSentinelKey[] = "SENTINEL-KEY-93f1c0";

// The location goes into the header just as given, so a script can name a relative path, a full
// address on another host or one that is not http at all.
ScriptedReply redirect(int status, std::string location) {
  ScriptedReply r = reply(status, "");
  r.headers.emplace_back("Location", std::move(location));
  return r;
}

std::shared_ptr<vl::HttpClient> client() {
  auto built = vl::build_http_client();
  EXPECT_TRUE(built.ok());
  return built.value();
}

// Matches the path without its query, so a request for /echo?case=json is found under "/echo"
// while its `target` still holds the query. The host's order is kept, which lets the tests take
// back() as the latest request.
std::vector<RecordedRequest> to_path(const ServiceHost& host, const std::string& path) {
  std::vector<RecordedRequest> out;
  for (auto& r : host.requests()) {
    if (r.path == path) out.push_back(r);
  }
  return out;
}

// Both hosts are shared by the suite: under Wine each start costs a process.
class HttpClientTest : public ::testing::Test {
 protected:
  // The other host has to start first, because its address is written into the /away script of the
  // main host. The hosts outlive the single test objects, so they are held as plain pointers and
  // deleted in TearDownTestSuite.
  static void SetUpTestSuite() {
    other_ = ServiceHost::start({{"/landing", reply(200, "landed")}}).release();
    std::vector<vl::testing::Script> scripts = {
        {"/echo", reply(200, "hello")},
        {"/missing", reply(404, R"({"error":"no such thing"})")},
        {"/slow", reply(200, "late", 3000ms)},
        {"/latin1", reply(200, "caf\xe9")},
        {"/relative", redirect(302, "echo?from=relative")},
        {"/same-host", redirect(301, "/echo")},
        {"/see-other", redirect(303, "/echo")},
        {"/keep-post", redirect(307, "/echo")},
        {"/away", redirect(302, other_->base_url() + "/landing")},
        {"/to-file", redirect(302, "file:///etc/passwd")},
        {"/loop", redirect(302, "/loop")},
    };
    // One path for each thread of the shared-client test, /n0 to /n11, each with its own body so
    // that a reply handed to the wrong thread can be told.
    for (int i = 0; i < 12; ++i)
      scripts.push_back({"/n" + std::to_string(i), reply(200, "body " + std::to_string(i))});
    host_ = ServiceHost::start(scripts).release();
  }
  static void TearDownTestSuite() {
    delete host_;
    delete other_;
  }

  // Needs the running host, so it can be called only between the suite's set-up and its tear-down.
  static std::string url(const std::string& path) { return host_->base_url() + path; }

  static ServiceHost* host_;
  static ServiceHost* other_;
};

ServiceHost* HttpClientTest::host_ = nullptr;
ServiceHost* HttpClientTest::other_ = nullptr;

TEST_F(HttpClientTest, AGetCarriesTheUserAgentTheEncodedQueryAndCustomHeaders) {
  HttpRequest request;
  request.url = url("/echo");
  // Covers the form encoding of a query: a space becomes "+", "&" and "=" become %26 and %3D, the
  // two UTF-8 bytes of the u-umlaut become %C3%BC, and of "*-._~" only the tilde is escaped, as
  // %7E.
  request.query = {{"q", "a b&c=d"}, {"name", "z\xc3\xbcrich"}, {"safe", "*-._~"}};
  request.headers = {{"X-Goog-FieldMask", "places.displayName", false}, {"Accept-Language", "en", false}};
  auto result = client()->send(request);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->status, 200);
  EXPECT_EQ(result->body, "hello");

  auto seen = to_path(*host_, "/echo");
  ASSERT_FALSE(seen.empty());
  // Earlier tests may have asked the shared host for the same path, so only the last request is
  // this one.
  const RecordedRequest& r = seen.back();
  EXPECT_EQ(r.method, "GET");
  EXPECT_EQ(r.target, "/echo?q=a+b%26c%3Dd&name=z%C3%BCrich&safe=*-._%7E");
  EXPECT_EQ(r.header("User-Agent"), "Vanterlook/0.2 (personal Windows OSM exploration)");
  EXPECT_EQ(r.header("X-Goog-FieldMask"), "places.displayName");
  EXPECT_EQ(r.header("Accept-Language"), "en");
}

TEST_F(HttpClientTest, PostBodiesArriveWithTheirContentType) {
  struct Case {
    const char* name;
    std::function<void(HttpRequest&)> fill;
    std::string content_type;
    std::string body;
  };
  const std::vector<Case> cases = {
      {"json", [](HttpRequest& r) { r.set_json_body(R"({"a":[1,2],"b":"\u00fc"})"); }, "application/json",
       R"({"a":[1,2],"b":"\u00fc"})"},
      {"form",
       [](HttpRequest& r) {
         r.set_form_body({{"data", "[out:json];way(1);out;"}, {"x", "a b"}});
       },
       "application/x-www-form-urlencoded", "data=%5Bout%3Ajson%5D%3Bway%281%29%3Bout%3B&x=a+b"},
  };
  for (const Case& c : cases) {
    HttpRequest request;
    request.method = HttpMethod::Post;
    // The case name in the query shows that the request looked at below belongs to this case and
    // is not left from the one before.
    request.url = url("/echo?case=" + std::string(c.name));
    c.fill(request);
    auto result = client()->send(request);
    ASSERT_TRUE(result.ok()) << c.name << ": " << result.error();
    auto seen = to_path(*host_, "/echo");
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().method, "POST") << c.name;
    EXPECT_EQ(seen.back().target, "/echo?case=" + std::string(c.name));
    EXPECT_EQ(seen.back().header("Content-Type"), c.content_type) << c.name;
    EXPECT_EQ(seen.back().body, c.body) << c.name;
  }
}

TEST_F(HttpClientTest, FailuresAreToldApartByKind) {
  struct Case {
    const char* name;
    std::string url;
    std::optional<std::chrono::milliseconds> timeout;
    HttpFailureKind kind;
    std::string text;
  };
  // The time-out case allows 300 ms for a reply held back 3000 ms. The last two rows differ in
  // where they stop: one at the first redirect, whose target is a file address, the other after
  // /loop has sent the client back to itself too often.
  const std::vector<Case> cases = {
      {"time-out", url("/slow"), 300ms, HttpFailureKind::Timeout, "the request timed out"},
      {"refused", "http://127.0.0.1:1/echo", std::nullopt, HttpFailureKind::Connection,
       "could not connect to the service"},
      {"status", url("/missing"), std::nullopt, HttpFailureKind::Status,
       "the service answered with status 404"},
      {"file address", "file:///etc/passwd", std::nullopt, HttpFailureKind::InvalidAddress,
       "the service address is not an http or https address"},
      {"other scheme", "ftp://127.0.0.1/x", std::nullopt, HttpFailureKind::InvalidAddress,
       "the service address is not an http or https address"},
      {"empty address", "", std::nullopt, HttpFailureKind::InvalidAddress,
       "the service address is not an http or https address"},
      {"redirect to a file", url("/to-file"), std::nullopt, HttpFailureKind::Redirect,
       "the service redirected to an address that is not http or https"},
      {"redirect loop", url("/loop"), std::nullopt, HttpFailureKind::Redirect,
       "the service redirected too many times"},
  };
  for (const Case& c : cases) {
    HttpRequest request;
    request.url = c.url;
    request.timeout = c.timeout;
    // Needed for the 404 row: without the check an error status is a result like any other and the
    // case would not fail. The other rows fail before a final status is there to check.
    request.check_status = true;
    auto result = client()->send(request);
    ASSERT_FALSE(result.ok()) << c.name;
    EXPECT_EQ(result.failure().kind, c.kind) << c.name;
    EXPECT_EQ(result.error(), c.text) << c.name;
  }
}

// A service that takes the connection and then ends it is not one that
// could not be reached: the words say which happened.
TEST_F(HttpClientTest, AConnectionClosedWithoutAnswerOrInTheMiddleOfTheReplyIsSaidSo) {
  struct Case {
    const char* name;
    std::string url;
    HttpFailureKind kind;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"closed without answering", host_->fault_url() + "/close", HttpFailureKind::Closed,
       "the service closed the connection without answering"},
      {"reply cut off", host_->fault_url() + "/cut", HttpFailureKind::CutOff,
       "the service closed the connection before the reply was complete"},
      {"refused", "http://127.0.0.1:1/echo", HttpFailureKind::Connection, "could not connect to the service"},
  };
  for (const Case& c : cases) {
    // The connection ends before a complete reply exists, so asking for the status check must
    // change neither the kind nor the words.
    for (bool check_status : {false, true}) {
      HttpRequest request;
      request.url = c.url;
      request.check_status = check_status;
      auto result = client()->send(request);
      ASSERT_FALSE(result.ok()) << c.name;
      EXPECT_EQ(result.failure().kind, c.kind) << c.name;
      EXPECT_EQ(result.error(), c.text) << c.name;
    }
  }
}

// The time-out holds however the reply trickles in: a header line or a body
// byte every 300 ms never restarts it. A bound that restarted would see the
// whole reply come after 18 s and give it to the caller.
TEST_F(HttpClientTest, TheTimeOutBoundsTheWholeWaitHoweverSlowlyTheReplyTrickles) {
  for (const char* path : {"/trickle-headers?every=300&lines=60", "/trickle-body?every=300&bytes=60"}) {
    HttpRequest request;
    request.url = host_->fault_url() + path;
    // Five times the 300 ms gap between pieces, so a limit on the silence between two pieces would
    // not run out; only one on the whole wait ends the request.
    request.timeout = 1500ms;
    auto result = client()->send(request);
    ASSERT_FALSE(result.ok()) << path;
    EXPECT_EQ(result.failure().kind, HttpFailureKind::Timeout) << path << ": " << result.error();
  }
}

// The counterpart of the 404 row in FailuresAreToldApartByKind: `check_status` is left as it is by
// default, and the same reply then counts as a success that carries its status and body.
TEST_F(HttpClientTest, WithoutTheStatusCheckAnErrorStatusAndItsBodyReachTheCaller) {
  HttpRequest request;
  request.url = url("/missing");
  auto result = client()->send(request);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->status, 404);
  EXPECT_EQ(result->body, R"({"error":"no such thing"})");
}

TEST_F(HttpClientTest, RepliesAreReadAsTextWithInvalidBytesReplaced) {
  HttpRequest request;
  request.url = url("/latin1");
  auto result = client()->send(request);
  ASSERT_TRUE(result.ok()) << result.error();
  // A lone E9 byte is Latin-1 and not valid UTF-8, so it becomes the replacement character U+FFFD,
  // whose UTF-8 form is EF BF BD. The four bytes sent are read as six.
  EXPECT_EQ(result->body, "caf\xef\xbf\xbd");
}

TEST_F(HttpClientTest, RedirectsFollowTheRulesForKeylessAndKeyedRequests) {
  struct Case {
    const char* name;
    std::string path;
    HttpMethod method;
    bool keyed;
    bool follows;
    std::string body;  // of the final reply
    std::string final_method;
  };
  // A key changes the outcome only when the redirect leaves the host: /same-host is followed with
  // or without one, /away only without. After a POST, 303 turns the next request into a GET, while
  // 307 repeats the POST.
  const std::vector<Case> cases = {
      {"relative location", "/relative", HttpMethod::Get, false, true, "hello", "GET"},
      {"same host without key", "/same-host", HttpMethod::Get, false, true, "hello", "GET"},
      {"same host with key", "/same-host", HttpMethod::Get, true, true, "hello", "GET"},
      {"other host without key", "/away", HttpMethod::Get, false, true, "landed", "GET"},
      {"other host with key", "/away", HttpMethod::Get, true, false, "", ""},
      {"303 after a post", "/see-other", HttpMethod::Post, false, true, "hello", "GET"},
      {"307 keeps the post", "/keep-post", HttpMethod::Post, false, true, "hello", "POST"},
  };
  for (const Case& c : cases) {
    // The other host is shared too, so a refusal is shown by its count staying the same, not by a
    // count of zero.
    size_t landed_before = to_path(*other_, "/landing").size();
    HttpRequest request;
    request.method = c.method;
    request.url = url(c.path);
    if (c.method == HttpMethod::Post) request.set_json_body("{}");
    // The last value, true, marks the header as one that holds a key; the ordinary headers in the
    // first test pass false.
    if (c.keyed) request.headers.push_back({"X-Goog-Api-Key", kSentinelKey, true});
    auto result = client()->send(request);
    if (!c.follows) {
      ASSERT_FALSE(result.ok()) << c.name;
      EXPECT_EQ(result.failure().kind, HttpFailureKind::Redirect) << c.name;
      EXPECT_EQ(to_path(*other_, "/landing").size(), landed_before) << c.name << ": the other host was asked";
      continue;
    }
    ASSERT_TRUE(result.ok()) << c.name << ": " << result.error();
    EXPECT_EQ(result->body, c.body) << c.name;
    // Only the other host answers "landed", so the expected body tells which host served the last
    // hop. That host's latest request then shows the method used after the redirect, not the one
    // the caller set.
    auto all = c.body == "landed" ? other_->requests() : host_->requests();
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.back().method, c.final_method) << c.name;
    if (c.path == "/relative") {
      // "echo?from=relative" is resolved against /relative, which replaces the last path segment
      // and keeps the new query.
      EXPECT_EQ(all.back().target, "/echo?from=relative");
    }
  }
}

TEST_F(HttpClientTest, NoFailureTextCarriesTheKeyOrTheAddress) {
  struct Case {
    const char* name;
    std::string url;
    std::optional<std::chrono::milliseconds> timeout;
  };
  // Goes through failures at different stages: before sending, while connecting, while waiting, on
  // the status and at a redirect. The "not http" row carries the key in the address itself, and a
  // name under .invalid is reserved never to resolve.
  const std::vector<Case> cases = {
      {"time-out", url("/slow"), 300ms},
      {"refused", "http://127.0.0.1:1/echo", std::nullopt},
      {"status", url("/missing"), std::nullopt},
      {"not http", std::string("file:///tmp/x?key=") + kSentinelKey, std::nullopt},
      {"redirect to another host", url("/away"), std::nullopt},
      {"redirect loop", url("/loop"), std::nullopt},
      {"redirect to a file", url("/to-file"), std::nullopt},
      {"unknown host", "http://no-such-host.invalid/x", 3000ms},
  };
  for (const Case& c : cases) {
    HttpRequest request;
    request.url = c.url;
    request.timeout = c.timeout;
    request.check_status = true;
    // Puts the key in both the query and a header, and a second private text in the query, so a
    // failure text that quoted any of them would be caught below. The search for "://" catches an
    // address of whatever host.
    request.query = {{"key", kSentinelKey}, {"q", "secret place"}};
    request.headers.push_back({"X-Goog-Api-Key", kSentinelKey, true});
    auto result = client()->send(request);
    ASSERT_FALSE(result.ok()) << c.name;
    const std::string text = result.error();
    EXPECT_EQ(text.find(kSentinelKey), std::string::npos) << c.name << ": " << text;
    EXPECT_EQ(text.find("127.0.0.1"), std::string::npos) << c.name << ": " << text;
    EXPECT_EQ(text.find("://"), std::string::npos) << c.name << ": " << text;
    EXPECT_EQ(text.find("secret"), std::string::npos) << c.name << ": " << text;
  }
}

TEST_F(HttpClientTest, AHeaderValueWithAControlCharacterIsNeverSent) {
  struct Case {
    const char* name;
    std::string value;
    bool sent;
  };
  // Tab is the one control character let through, and bytes above ASCII pass unchanged. The nul
  // case gives its length, 3, since the string would otherwise end at the nul and hold only "a".
  const std::vector<Case> cases = {
      {"tab", "a\tb", true},
      {"text above ASCII", "z\xc3\xbcrich", true},
      {"line break", std::string(kSentinelKey) + "\r\nX-Injected: 1", false},
      {"line feed", std::string(kSentinelKey) + "\n", false},
      {"nul", std::string("a\0b", 3), false},
      {"delete", "a\x7f", false},
  };
  for (const Case& c : cases) {
    const size_t before = to_path(*host_, "/echo").size();
    HttpRequest request;
    request.url = url("/echo");
    request.headers.push_back({"X-Goog-Api-Key", c.value, true});
    auto result = client()->send(request);
    // Checked before the result, so a refused value that still reached the host would show: the
    // count must grow by one for a sent value and by none otherwise.
    EXPECT_EQ(to_path(*host_, "/echo").size(), before + (c.sent ? 1 : 0)) << c.name;
    if (c.sent) {
      ASSERT_TRUE(result.ok()) << c.name << ": " << result.error();
      EXPECT_EQ(to_path(*host_, "/echo").back().header("X-Goog-Api-Key"), c.value) << c.name;
      continue;
    }
    ASSERT_FALSE(result.ok()) << c.name;
    EXPECT_EQ(result.failure().kind, HttpFailureKind::Header) << c.name;
    EXPECT_EQ(result.error(), "the request could not be built: a header value holds a control character");
  }
}

TEST_F(HttpClientTest, ARequestThatFollowsNoRedirectGetsTheRedirectItself) {
  const size_t landed_before = to_path(*other_, "/landing").size();
  for (const char* path : {"/away", "/same-host"}) {
    HttpRequest request;
    request.url = url(path);
    request.follow_redirects = false;
    // Shows that a redirect status handed to the caller is no failure, even with the check on: 302
    // for /away and 301 for /same-host both come back as results.
    request.check_status = true;
    auto result = client()->send(request);
    ASSERT_TRUE(result.ok()) << path << ": " << result.error();
    EXPECT_EQ(result->status, std::string(path) == "/away" ? 302 : 301) << path;
  }
  EXPECT_EQ(to_path(*other_, "/landing").size(), landed_before);
}

TEST_F(HttpClientTest, TwelveThreadsShareOneClient) {
  auto shared = client();
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 12; ++t) {
    // `t` is copied because the loop goes on changing it while the threads run. The rest is taken
    // by reference, which holds since the threads are joined before the test returns.
    threads.emplace_back([&, t] {
      for (int round = 0; round < 5; ++round) {
        HttpRequest request;
        request.url = url("/n" + std::to_string(t));
        request.check_status = true;
        auto result = shared->send(request);
        // A failed request and a reply meant for another thread count alike: thread 3 must read
        // "body 3" in each of its five rounds. The counter is atomic because the threads add to it
        // at once.
        if (!result.ok() || result->body != "body " + std::to_string(t)) ++wrong;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
