// Place descriptions: the order of the cases, the Wikipedia and Wikidata
// requests and their cache files, and the shortening of the map's text.
// The cases run on a scripted transport; the wire test on the fake services
// (in-process natively, the fake-services program under Wine).

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "data/store.hpp"
#include "services/place_descriptions.hpp"
#include "support/data_dir.hpp"
#include "support/manual_clock.hpp"
#include "support/not_kept.hpp"
#include "support/service_host.hpp"

namespace {

using namespace std::chrono_literals;
using vl::DescriptionText;
using vl::HttpFailure;
using vl::HttpFailureKind;
using vl::HttpResponse;
using vl::HttpResult;
using vl::Place;
using vl::testing::DataDir;
using vl::testing::ManualClock;
using vl::testing::reply;
using vl::testing::ServiceHost;
using vl::testing::slurp;
using vl::testing::spit;

// The title is appended percent-encoded directly behind the last slash, so "Old Mill" is asked for
// at .../summary/Old%20Mill. ScriptedTransport compares whole addresses, so without that slash
// each scripted page would turn into a connection failure.
constexpr char kSummary[] = "http://wiki.test/api/rest_v1/page/summary/";
constexpr char kWikidata[] = "http://data.test/w/api.php";

// Must spell the query exactly as the code under test does, in the same order: the result is both
// a lookup key in ScriptedTransport and an expected value in the tests, and one swapped parameter
// would look like a service that is down.
std::string wikidata_url(const std::string& id) {
  return std::string(kWikidata) + "?action=wbgetentities&ids=" + id +
         "&props=sitelinks&sitefilter=enwiki&format=json";
}

// title_json goes in as raw JSON, so a text title must bring its own quotes: R"("Old Mill")" gives
// "title":"Old Mill", and R"("")" gives an item whose title is empty. The members already stand in
// byte order, so a kept copy of this reply equals it byte for byte.
std::string entity(const std::string& id, const std::string& title_json) {
  return R"({"entities":{")" + id + R"(":{"id":")" + id +
         R"(","sitelinks":{"enwiki":{"site":"enwiki","title":)" + title_json + "}}}}}";
}

// The members stand out of byte order here ("type" first, "content_urls" last). The cache tests
// rely on that: a file that starts with "content_urls" can only have been written from a parsed
// and sorted reply.
constexpr char kOldMill[] =
    R"({"type":"standard","title":"Old Mill","extract":"The Old Mill ground grain for the town.",)"
    R"("content_urls":{"desktop":{"page":"https://en.wikipedia.org/wiki/Old_Mill"}}})";

// Answers each full address with its scripted result, anything else with no
// connection, and records every exchange.
class ScriptedTransport final : public vl::HttpTransport {
 public:
  // Scripting an address a second time replaces its earlier result instead of being ignored, so a
  // test can override what the fixture's constructor set up.
  void answer(const std::string& url, HttpResult result) {
    answers_.insert_or_assign(url, std::move(result));
  }
  void answer(const std::string& url, int status, std::string body) {
    answer(url, HttpResponse{status, {}, std::move(body)});
  }
  // Records the exchange before looking it up, so an address nobody scripted still shows up in
  // urls(). The match covers the full address with its query; a typing slip in a test therefore
  // appears as a connection failure next to the address that was really asked for.
  HttpResult perform(const vl::HttpExchange& exchange) override {
    std::lock_guard lock(mutex_);
    exchanges_.push_back(exchange);
    auto found = answers_.find(exchange.url);
    if (found == answers_.end()) return HttpFailure{HttpFailureKind::Connection, 0, {}};
    return found->second;
  }
  // Gives the addresses in the order they were asked for, repeats included, so comparing the whole
  // vector checks order and number of requests at once.
  std::vector<std::string> urls() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& e : exchanges_) out.push_back(e.url);
    return out;
  }
  std::vector<vl::HttpExchange> exchanges() const {
    std::lock_guard lock(mutex_);
    return exchanges_;
  }
  // Forgets only the recorded exchanges. The scripted answers stay, which lets one fixture serve a
  // whole table of cases.
  void clear() {
    std::lock_guard lock(mutex_);
    exchanges_.clear();
  }

 private:
  std::map<std::string, HttpResult> answers_;
  mutable std::mutex mutex_;
  std::vector<vl::HttpExchange> exchanges_;
};

// Sets the kind, group and point to fixed values, as the cases differ only in the name, the two
// tags and the map's text. An empty string stands for a tag or text the map does not have.
Place place(std::string name, std::string wikipedia, std::string wikidata, std::string description) {
  Place p;
  p.name = std::move(name);
  p.kind = "museum";
  p.group = "Sights";
  p.point = {52.0, 4.0};
  p.wikipedia = std::move(wikipedia);
  p.wikidata = std::move(wikidata);
  p.description = std::move(description);
  return p;
}

// Builds a worker context whose client talks to the scripted transport, so everything above the
// transport runs as usual: choosing the case, pacing, checking the status, parsing and caching. A
// test calls describe_place with context_, then looks at three places: the result, the exchanges
// in transport_, and the files below dir_.
class DescribePlace : public ::testing::Test {
 protected:
  DescribePlace() {
    transport_ = std::make_shared<ScriptedTransport>();
    // The client shares ownership of the transport, and the fixture keeps its own pointer so that
    // tests can still script answers and read the exchanges afterwards.
    context_.client = std::make_shared<vl::HttpClient>(transport_);
    context_.clock = &clock_;
    context_.wikipedia_summary_url = kSummary;
    context_.wikidata_api_url = kWikidata;

    transport_->answer(std::string(kSummary) + "Old%20Mill", 200, kOldMill);
    transport_->answer(std::string(kSummary) + "Town%20Hall", 200,
                       R"({"type":"standard","extract":"The town hall of Harbour town.",)"
                       R"("content_urls":{"desktop":{"page":"https://en.wikipedia.org/wiki/Town_Hall"}}})");
    // From here on come replies with status 200 that hold no usable description: a disambiguation
    // page, an empty extract, and a number where the text should be. They differ from the failures
    // further down because the request itself succeeded.
    transport_->answer(std::string(kSummary) + "Mercury", 200,
                       R"({"type":"disambiguation","extract":"Mercury may refer to:"})");
    transport_->answer(std::string(kSummary) + "Blank", 200, R"({"type":"standard","extract":""})");
    transport_->answer(std::string(kSummary) + "Numbered", 200, R"({"type":"standard","extract":12})");
    // Has no "type" and a number as its page address. The extract is still spoken, with an empty
    // source, so neither member is required for a description.
    transport_->answer(std::string(kSummary) + "Unlinked", 200,
                       R"({"extract":"A page without an address.","content_urls":{"desktop":{"page":7}}})");
    transport_->answer(std::string(kSummary) + "Missing", 404, R"({"type":"not_found"})");
    transport_->answer(std::string(kSummary) + "Busy", 200, "<!DOCTYPE html><html>Busy</html>");
    // Scripts a failure instead of a response, so no status and no body exist; this is the case
    // that ends in the time-out sentence.
    transport_->answer(std::string(kSummary) + "Slow", HttpFailure{HttpFailureKind::Timeout, 0, {}});
    transport_->answer(wikidata_url("Q42"), 200, entity("Q42", R"("Old Mill")"));
    transport_->answer(wikidata_url("Q12345"), 200, entity("Q12345", R"("Town Hall")"));
    // Q7, Q8 and Q9 are three ways for an item to lead to no page: an empty title, no English link
    // at all, and a failed request.
    transport_->answer(wikidata_url("Q7"), 200, entity("Q7", R"("")"));
    transport_->answer(wikidata_url("Q8"), 200, R"({"entities":{"Q8":{"id":"Q8","sitelinks":{}}}})");
    transport_->answer(wikidata_url("Q9"), 500, R"({"error":"busy"})");
  }

  DataDir dir_;
  // Declared before context_, which holds its address, so the clock is still alive when the
  // context is destroyed. Its slept member adds up the waits, which is how the tests see the
  // pacing.
  ManualClock clock_;
  vl::WorkerContext context_;
  std::shared_ptr<ScriptedTransport> transport_;
};

TEST_F(DescribePlace, TakesTheFirstCaseThatAppliesAndAsksOnlyWhatItNeeds) {
  // The built-in artwork is recognized by name and text together. "Return" with this sentence gets
  // the built-in description, while "return" with the same sentence is treated as an ordinary
  // place and has the sentence read out as its map text.
  constexpr char kBuiltInStart[] = "The images were created from original photographs of the city.";
  struct Case {
    const char* name;
    bool google;
    Place place;
    std::string text;    // the description, or the failure
    std::string source;  // "!" marks a failure
    std::vector<std::string> urls;
  };
  const std::string mill_page = "https://en.wikipedia.org/wiki/Old_Mill";
  const std::string mill_text = "The Old Mill ground grain for the town.";
  const std::string mill = std::string(kSummary) + "Old%20Mill";
  // An empty map text and a blank one end differently after a failed summary. With "en:Missing"
  // and "" the failure itself is reported (status 404); with "   " the map text counts as present,
  // is trimmed to nothing, and the result is "No description is available". After a disambiguation
  // page an empty map text gives that same sentence, since the service did answer.
  const Case cases[] = {
      {"Google mode speaks the place's own text, whatever its tags",
       true,
       place("Cafe", "en:Old Mill", "Q42", " A cosy cafe. "),
       " A cosy cafe. ",
       "Google Maps",
       {}},
      {"Google mode without a text asks no one",
       true,
       place("Cafe", "en:Old Mill", "Q42", ""),
       "No description is available for Cafe.",
       "!",
       {}},
      {"Google mode with a text of blanks",
       true,
       place("Cafe", "", "", " \t "),
       "No description is available for Cafe.",
       "!",
       {}},
      {"the built-in artwork before every tag",
       false,
       place("Return", "en:Old Mill", "Q42", kBuiltInStart),
       "",
       "built-in",
       {}},
      {"another name is no built-in",
       false,
       place("return", "", "", kBuiltInStart),
       kBuiltInStart,
       "OpenStreetMap",
       {}},
      {"the English tag names the page, blanks encoded",
       false,
       place("Mill", "en:Old Mill", "Q12345", "Map text."),
       mill_text,
       mill_page,
       {mill}},
      {"an English tag that fails goes to the map text, not to Wikidata",
       false,
       place("Mill", "en:Missing", "Q42", "Map text."),
       "Map text.",
       "OpenStreetMap",
       {std::string(kSummary) + "Missing"}},
      {"a bare \"en:\" is no tag: the Wikidata item decides",
       false,
       place("Mill", "en:", "Q42", ""),
       mill_text,
       mill_page,
       {wikidata_url("Q42"), mill}},
      {"another language: the Wikidata item decides",
       false,
       place("Rathaus", "de:Rathaus", "Q12345", ""),
       "The town hall of Harbour town.",
       "https://en.wikipedia.org/wiki/Town_Hall",
       {wikidata_url("Q12345"), std::string(kSummary) + "Town%20Hall"}},
      {"\"EN:\" in upper case is another language",
       false,
       place("Mill", "EN:Old Mill", "", "Map text."),
       "Map text.",
       "OpenStreetMap",
       {}},
      {"a lower-case item is no item",
       false,
       place("Mill", "", "q12345", ""),
       "No description is available for Mill.",
       "!",
       {}},
      {"Q alone is no item",
       false,
       place("Mill", "", "Q", ""),
       "No description is available for Mill.",
       "!",
       {}},
      {"an item with a letter after it",
       false,
       place("Mill", "", "Q12345a", "Map text."),
       "Map text.",
       "OpenStreetMap",
       {}},
      {"an item with a leading blank",
       false,
       place("Mill", "", " Q12345", "Map text."),
       "Map text.",
       "OpenStreetMap",
       {}},
      {"a failed Wikidata request goes to the map text",
       false,
       place("Mill", "", "Q9", "Map text."),
       "Map text.",
       "OpenStreetMap",
       {wikidata_url("Q9")}},
      {"an item without an English page",
       false,
       place("Mill", "", "Q8", ""),
       "No description is available for Mill.",
       "!",
       {wikidata_url("Q8")}},
      {"an item whose English title is empty asks for no page",
       false,
       place("Mill", "", "Q7", "Map text."),
       "Map text.",
       "OpenStreetMap",
       {wikidata_url("Q7")}},
      {"a disambiguation page without a map text",
       false,
       place("Mercury", "en:Mercury", "", ""),
       "No description is available for Mercury.",
       "!",
       {std::string(kSummary) + "Mercury"}},
      {"a disambiguation page with a map text",
       false,
       place("Mercury", "en:Mercury", "", "A statue."),
       "A statue.",
       "OpenStreetMap",
       {std::string(kSummary) + "Mercury"}},
      {"an empty extract",
       false,
       place("Blank", "en:Blank", "", "Map text."),
       "Map text.",
       "OpenStreetMap",
       {std::string(kSummary) + "Blank"}},
      {"an extract that is no text",
       false,
       place("Numbered", "en:Numbered", "", ""),
       "No description is available for Numbered.",
       "!",
       {std::string(kSummary) + "Numbered"}},
      {"a page address that is no text leaves the source empty",
       false,
       place("Unlinked", "en:Unlinked", "", ""),
       "A page without an address.",
       "",
       {std::string(kSummary) + "Unlinked"}},
      {"status 404 without a map text",
       false,
       place("Gone", "en:Missing", "", ""),
       "Place description unavailable: the service answered with status 404",
       "!",
       {std::string(kSummary) + "Missing"}},
      {"a web page instead of JSON",
       false,
       place("Busy", "en:Busy", "", ""),
       "Place description unavailable: the reply is not valid JSON (expected value at line 1 column 1)",
       "!",
       {std::string(kSummary) + "Busy"}},
      {"a time-out",
       false,
       place("Slow", "en:Slow", "", ""),
       "Place description unavailable: the request timed out",
       "!",
       {std::string(kSummary) + "Slow"}},
      {"a failed summary with a map text of blanks goes to the map text, which is none",
       false,
       place("Gone", "en:Missing", "", "   "),
       "No description is available for Gone.",
       "!",
       {std::string(kSummary) + "Missing"}},
      {"a map text of blanks is no text",
       false,
       place("Bench", "", "", " \n\t\u00a0"),
       "No description is available for Bench.",
       "!",
       {}},
      {"no tags: the map text, trimmed",
       false,
       place("Bench", "", "", "  A bench.\n"),
       "A bench.",
       "OpenStreetMap",
       {}},
  };
  for (const Case& c : cases) {
    DataDir fresh;  // no case answers from another's cache file
    // The transport outlives the case, so without this the addresses of earlier rows would be
    // compared with this row's list.
    transport_->clear();
    // Set for each row because the context is shared; otherwise the true of the Google rows would
    // leak into the map rows.
    context_.google_mode = c.google;
    auto got = vl::describe_place(context_, c.place);
    if (c.source == "!") {
      // The streamed message is evaluated only when the assertion fails, that is when got holds a
      // value, so reading got->text here is valid. The ASSERT_TRUE below uses error() in the same
      // way.
      ASSERT_FALSE(got.ok()) << c.name << ": " << got->text;
      EXPECT_EQ(got.error(), c.text) << c.name;
    } else {
      ASSERT_TRUE(got.ok()) << c.name << ": " << got.error();
      if (c.source == "built-in") {
        // The built-in text is not compared word for word, as its row leaves the text empty. Its
        // size must lie between 250 and 350 bytes and its source must be a web address.
        EXPECT_GE(got->text.size(), 250u) << c.name;
        EXPECT_LE(got->text.size(), 350u) << c.name;
        EXPECT_TRUE(got->source.starts_with("https://")) << c.name;
      } else {
        EXPECT_EQ(got->text, c.text) << c.name;
        EXPECT_EQ(got->source, c.source) << c.name;
      }
    }
    // An empty list is a check too: it proves that Google mode, the built-in artwork and malformed
    // items send no request. For an item, the Wikidata address must come before the page's.
    EXPECT_EQ(transport_->urls(), c.urls) << c.name;
  }
}

TEST_F(DescribePlace, BothRequestsArePacedGetsWithTheShortTimeOutAndTheStatusCheck) {
  // An item without a Wikipedia tag takes the longest path: Wikidata is asked for the title, then
  // Wikipedia for the summary. That puts both kinds of request into one call.
  auto got = vl::describe_place(context_, place("Mill", "", "Q42", ""));
  ASSERT_TRUE(got.ok()) << got.error();
  const auto exchanges = transport_->exchanges();
  // Fatal on purpose of the loop below: with no exchanges recorded, its checks would pass without
  // having looked at anything.
  ASSERT_EQ(exchanges.size(), 2u);
  for (const auto& e : exchanges) {
    EXPECT_EQ(e.method, vl::HttpMethod::Get);
    EXPECT_EQ(e.timeout, 12s);
    EXPECT_TRUE(e.body.empty());
  }
  // The first paced request goes at once; the summary waits out the 2 s.
  EXPECT_EQ(clock_.slept, 2s);
}

TEST_F(DescribePlace, RepliesAreKeptAsReceivedAndAnswerLaterRequestsWithoutWaiting) {
  const std::string mill_file = "wikipedia_5da2f16903b42894.json";  // FNV-1a of the 8 bytes "Old Mill"
  ASSERT_EQ(vl::wikipedia_cache_name("Old Mill"), mill_file);
  // Fills both cache files in one call: the item's reply under its id, the page's under the hash
  // of its title.
  ASSERT_TRUE(vl::describe_place(context_, place("Mill", "", "Q42", "")).ok());
  // Compact, members in byte order.
  EXPECT_EQ(slurp(dir_ / mill_file),
            R"({"content_urls":{"desktop":{"page":"https://en.wikipedia.org/wiki/Old_Mill"}},)"
            R"("extract":"The Old Mill ground grain for the town.","title":"Old Mill","type":"standard"})");
  EXPECT_EQ(
      slurp(dir_ / "wikidata_Q42.json"),
      R"({"entities":{"Q42":{"id":"Q42","sitelinks":{"enwiki":{"site":"enwiki","title":"Old Mill"}}}}})");

  // Another place reaching the same item and page, with every service gone.
  transport_ = std::make_shared<ScriptedTransport>();
  // The old client still holds the old transport, so a new client is needed as well. The new
  // transport has no scripted answers, so a request that got past the cache would end in a
  // connection failure.
  context_.client = std::make_shared<vl::HttpClient>(transport_);
  const auto slept = clock_.slept;
  const auto stamp = context_.last_request;
  // Only 1 s passes, less than the 2 s kept between requests. If a cached answer went through the
  // pacing, it would have to sleep for the rest and slept would grow; after a longer pause that
  // mistake would stay unseen.
  clock_.advance(1s);
  // The first place goes through the kept item to the kept page, the second reaches the same page
  // directly by its tag. Both have new names, so the files depend on the item and the title, not
  // on the place.
  for (const Place& p : {place("Mill again", "", "Q42", ""), place("Mill tag", "en:Old Mill", "", "")}) {
    auto again = vl::describe_place(context_, p);
    ASSERT_TRUE(again.ok()) << p.name << ": " << again.error();
    EXPECT_EQ(again->text, "The Old Mill ground grain for the town.");
    EXPECT_EQ(again->source, "https://en.wikipedia.org/wiki/Old_Mill");
  }
  EXPECT_TRUE(transport_->urls().empty());
  EXPECT_EQ(clock_.slept, slept);
  EXPECT_EQ(context_.last_request, stamp);
}

TEST_F(DescribePlace, WhateverAReplyHoldsIsKeptButAFailureLeavesNoFile) {
  // The call fails because a disambiguation page describes nothing, yet the reply is valid JSON
  // with a good status and is kept. Asking again would only bring the same page.
  ASSERT_FALSE(vl::describe_place(context_, place("Mercury", "en:Mercury", "", "")).ok());
  EXPECT_TRUE(std::filesystem::exists(dir_ / vl::wikipedia_cache_name("Mercury")));
  ASSERT_TRUE(vl::describe_place(context_, place("Mill", "", "Q8", "Text.")).ok());
  EXPECT_TRUE(std::filesystem::exists(dir_ / "wikidata_Q8.json"));

  // A bad status, a body that is no JSON and a time-out: none of them may leave a file, or a
  // passing fault would be answered from the cache from then on.
  for (const char* title : {"Missing", "Busy", "Slow"}) {
    ASSERT_FALSE(vl::describe_place(context_, place("Gone", std::string("en:") + title, "", "")).ok())
        << title;
    EXPECT_FALSE(std::filesystem::exists(dir_ / vl::wikipedia_cache_name(title))) << title;
  }
  ASSERT_TRUE(vl::describe_place(context_, place("Mill", "", "Q9", "Text.")).ok());
  EXPECT_FALSE(std::filesystem::exists(dir_ / "wikidata_Q9.json"));
  // Nothing but the two replies was written, no temporary file left.
  std::size_t files = 0;
  // Walks subfolders too, so a leftover temporary file is found wherever it lies. Each bool adds 0
  // or 1; the expected 2 are the Mercury page and item Q8.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_.path()))
    files += entry.is_regular_file();
  EXPECT_EQ(files, 2u);
}

TEST_F(DescribePlace, ADescriptionThatCannotBeKeptIsSaidAndItsFailureToldOnce) {
  vl::forget_not_kept_notices();
  // Puts a folder with something in it under both cache names, so neither name can be read or
  // written as a file. Two replies fail to be kept, but the user is to hear of it a single time.
  for (const std::string& file : {vl::wikipedia_cache_name("Old Mill"), std::string("wikidata_Q42.json")})
    std::filesystem::create_directories(dir_.path() / file / "inside");
  auto got = vl::describe_place(context_, place("Mill", "", "Q42", ""));
  ASSERT_TRUE(got.ok()) << got.error();
  EXPECT_EQ(got->text, "The Old Mill ground grain for the town.");
  // The text stops after "The system said: " because what follows are the operating system's own
  // words, which differ between platforms.
  EXPECT_TRUE(
      vl::testing::told_once("The place description is not kept for offline use: a folder stands "
                             "where the file should be. The system said: "));
}

TEST_F(DescribePlace, ADamagedCacheFileIsAskedForAgainAndReplaced) {
  const std::string file = vl::wikipedia_cache_name("Old Mill");
  std::filesystem::create_directories(dir_.path());
  // Two kinds of damage: JSON cut off in the middle of a text, and a file of zero bytes. Neither
  // may be used, nor may it make the call fail.
  spit(dir_ / file, R"({"type":"standard","extract":"The Old)");
  spit(dir_ / "wikidata_Q42.json", "");
  auto got = vl::describe_place(context_, place("Mill", "", "Q42", ""));
  ASSERT_TRUE(got.ok()) << got.error();
  EXPECT_EQ(got->text, "The Old Mill ground grain for the town.");
  EXPECT_EQ(transport_->urls().size(), 2u);
  // The damaged file began with "type", so this beginning shows that the file was written anew
  // from the fresh reply.
  EXPECT_TRUE(slurp(dir_ / file).starts_with(R"({"content_urls":)"));
  EXPECT_TRUE(slurp(dir_ / "wikidata_Q42.json").starts_with(R"({"entities":)"));
}

TEST_F(DescribePlace, ALongNameFromTheMapKeepsTheSentenceShort) {
  const std::string name(1000, 'n');
  auto got = vl::describe_place(context_, place(name, "", "", ""));
  ASSERT_FALSE(got.ok());
  // The limit applies to the whole sentence, not to the name: 32 characters in front, 266 of the
  // name, the ellipsis and the full stop make exactly 300.
  EXPECT_EQ(got.error(), "No description is available for " + std::string(266, 'n') + "\u2026.");
}

TEST_F(DescribePlace, TheWikidataTitleIsTheItemsOwnEnglishLink) {
  // The reply offers two tempting wrong titles: another item's English one, standing first, and
  // the German one of Q5 itself. The only right place holds a number, so the result must be no
  // title rather than a substitute.
  transport_->answer(wikidata_url("Q5"), 200,
                     R"({"entities":{"Q6":{"sitelinks":{"enwiki":{"title":"Elsewhere"}}},)"
                     R"("Q5":{"sitelinks":{"enwiki":{"title":7},"dewiki":{"title":"Rathaus"}}}}})");
  transport_->answer(wikidata_url("Q4"), 200, R"(["Q4"])");
  // Failures are folded into "no title": an absent link, an empty title, a reply of the wrong
  // shape and a dead connection all return nullopt, so the caller cannot tell them apart.
  EXPECT_EQ(vl::fetch_wikidata_title(context_, "Q12345"), "Town Hall");
  EXPECT_EQ(vl::fetch_wikidata_title(context_, "Q5"), std::nullopt);
  EXPECT_EQ(vl::fetch_wikidata_title(context_, "Q4"), std::nullopt);
  EXPECT_EQ(vl::fetch_wikidata_title(context_, "Q7"), std::nullopt);
  EXPECT_EQ(vl::fetch_wikidata_title(context_, "Q3"), std::nullopt);  // no connection
}

TEST(EncodeTitle, KeepsTheUnreservedBytesAndEncodesEveryOther) {
  struct Case {
    const char* title;
    const char* encoded;
  };
  // Encoding works on UTF-8 bytes with upper-case hex digits, so one character can give up to four
  // groups: U+1F3DB becomes %F0%9F%8F%9B. The slash must be encoded, or "AC/DC" would split into
  // two path segments, and so must "?", which would begin a query.
  const Case cases[] = {
      {"Town Hall", "Town%20Hall"},
      {"Caf\u00e9", "Caf%C3%A9"},
      {"\u65e5\u672c", "%E6%97%A5%E6%9C%AC"},
      {"\U0001F3DB", "%F0%9F%8F%9B"},
      {"AC/DC: Live?&%", "AC%2FDC%3A%20Live%3F%26%25"},
      {"Saint_Paul's-Cathedral.~1", "Saint_Paul%27s-Cathedral.~1"},
      {"a+b", "a%2Bb"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(vl::encode_title(c.title), c.encoded) << c.title;
}

TEST(CacheNames, WikipediaFilesAreNamedByTheHashOfTheTitlesBytes) {
  // With no bytes to mix in, FNV-1a returns its starting value. Changing the hash in any way would
  // orphan the cache files already on users' disks.
  EXPECT_EQ(vl::fnv1a_64(""), 0xcbf29ce484222325ULL);
  EXPECT_EQ(vl::fnv1a_64("a"), 0xaf63dc4c8601ec8cULL);
  EXPECT_EQ(vl::wikipedia_cache_name("Town Hall"), "wikipedia_f16577b5ed262494.json");
  EXPECT_EQ(vl::wikipedia_cache_name("Caf\u00e9"), "wikipedia_061be9a13f8f0129.json");
  // Leading zeros are kept: always 16 digits.
  for (const char* title : {"", "a", "Town Hall", "x"}) {
    EXPECT_EQ(vl::wikipedia_cache_name(title).size(), std::string("wikipedia_.json").size() + 16) << title;
  }
  // The item's id goes into the name unhashed. The table of cases shows that ids with other
  // characters, such as "Q12345a", are turned away before a file is named.
  EXPECT_EQ(vl::wikidata_cache_name("Q12345"), "wikidata_Q12345.json");
}

std::string letters(std::size_t n) { return std::string(n, 'a'); }

TEST(ShortenOsmDescription, CutsALongTextThatEndsInALetterAfterItsLastSentence) {
  // 250 characters ending in a letter, the last "." at character 180.
  const std::string head = letters(179) + ".";
  const std::string cut = head + " The source description ends here.";
  struct Case {
    const char* name;
    std::string text;
    std::string spoken;
  };
  // A cut needs three things after trimming: at least 200 characters, a letter at the end, and a
  // sentence end somewhere. With head at 180 characters, 20 more letters reach 200 and are cut
  // back to head, while 19 give 199 and stay whole. A text of 250 letters without ".", "!" or "?"
  // stays whole too, as there is no place to cut.
  const Case cases[] = {
      {"250 ending in a letter", head + letters(70), cut},
      {"the last of several sentence ends", "One! Two? " + head + letters(70), "One! Two? " + cut},
      {"\"!\" ends a sentence", letters(179) + "!" + letters(70),
       letters(179) + "! The source description ends here."},
      {"\"?\" ends a sentence", letters(179) + "?" + letters(70),
       letters(179) + "? The source description ends here."},
      {"exactly 200", head + letters(20), cut},
      {"199 is short", head + letters(19), head + letters(19)},
      {"ending in \".\"", head + letters(69) + ".", head + letters(69) + "."},
      {"ending in a digit", head + letters(69) + "7", head + letters(69) + "7"},
      {"ending in \")\"", head + letters(69) + ")", head + letters(69) + ")"},
      {"no sentence end at all", letters(250), letters(250)},
      {"trimmed first: blanks do not count", "\t " + head + letters(19) + " \n\u3000", head + letters(19)},
      {"trimmed first: the blank is not the end", head + letters(70) + "  ", cut},
      {"blanks only", " \t\n", ""},
      {"short", "A bench.", "A bench."},
  };
  for (const Case& c : cases) EXPECT_EQ(vl::shorten_osm_description(c.text), c.spoken) << c.name;
}

TEST(ShortenOsmDescription, CountsCharactersAndKnowsLettersOfEveryScript) {
  // 199 two-byte characters are 398 bytes and still short.
  std::string short_text = "\u00e9.";
  // The first two characters and these 197 make 199, one below the limit. The text ends in a
  // letter and holds a ".", so if bytes were counted it would be cut after its second character.
  for (int i = 0; i < 197; ++i) short_text += "\u00e9";
  EXPECT_EQ(vl::shorten_osm_description(short_text), short_text);

  const std::string head = letters(179) + ".";
  struct Case {
    const char* name;
    const char* last;  // the final character
    bool letter;
  };
  const Case cases[] = {
      {"accented Latin", "\u00e9", true},
      {"Greek", "\u03c9", true},
      {"Cyrillic", "\u044f", true},
      {"Han", "\u5e02", true},
      {"a Devanagari vowel sign", "\u093e", true},
      {"a Roman numeral", "\u216b", true},
      {"a combining accent", "e\u0301", false},
      {"a Devanagari virama", "\u094d", false},
      {"a Thai tone mark", "\u0e48", false},
      {"an emoji with its presentation selector", "\u263a\ufe0f", false},
      {"an Arabic-Indic digit", "\u0663", false},
      {"a closing guillemet", "\u00bb", false},
  };
  for (const Case& c : cases) {
    // 180 characters of head and 60 letters put each text above 200 already, so the last character
    // alone decides whether it is cut.
    const std::string text = head + letters(60) + c.last;
    const std::string spoken = vl::shorten_osm_description(text);
    EXPECT_EQ(spoken, c.letter ? head + " The source description ends here." : text) << c.name;
  }
}

// The requests as they leave the real client, against the fake services.
TEST(DescribePlaceOnTheWire, AsksTheItemThenThePageWithTheirAddressesAndKeepsBoth) {
  DataDir dir;
  // The host finds its replies by the decoded path without the query: the entry with "(North)"
  // answers a request that was sent with %28North%29, and "/w/api.php" answers whatever parameters
  // follow.
  auto host = ServiceHost::start({
      {"/w/api.php", reply(200, entity("Q42", "\"Old_Mill_(North)\""))},
      {"/api/rest_v1/page/summary/Old_Mill_(North)", reply(200, kOldMill)},
      {"/api/rest_v1/page/summary/Busy", reply(200, "<html>Busy</html>")},
  });
  ManualClock clock;
  vl::WorkerContext context;
  auto built = vl::build_http_client();
  ASSERT_TRUE(built.ok()) << built.error();
  context.client = built.value();
  context.clock = &clock;
  context.wikipedia_summary_url = host->base_url() + "/api/rest_v1/page/summary/";
  context.wikidata_api_url = host->base_url() + "/w/api.php";

  // The French tag names no English page, so the item is asked first; its title, parentheses
  // included, then forms the second request.
  auto got = vl::describe_place(context, place("Mill", "fr:Moulin", "Q42", ""));
  ASSERT_TRUE(got.ok()) << got.error();
  EXPECT_EQ(got->text, "The Old Mill ground grain for the town.");

  auto busy = vl::describe_place(context, place("Busy", "en:Busy", "", ""));
  ASSERT_FALSE(busy.ok());
  EXPECT_EQ(busy.error(),
            "Place description unavailable: the reply is not valid JSON (expected value at line 1 column 1)");
  // No reply is set up for this title, so the summary fails and the map text steps in. The request
  // still reaches the host, which is what the list of targets below needs.
  auto accented = vl::describe_place(context, place("Caf\u00e9", "en:Caf\u00e9 \u00dc", "", "Map text."));
  ASSERT_TRUE(accented.ok()) << accented.error();
  EXPECT_EQ(accented->text, "Map text.");

  std::vector<std::string> targets;
  // Uses the target as it came over the wire, still encoded. The decoded path would hide whether
  // the client had encoded a title twice or not at all.
  for (const auto& r : host->requests()) targets.push_back(r.method + " " + r.target);
  const std::vector<std::string> expected = {
      "GET /w/api.php?action=wbgetentities&ids=Q42&props=sitelinks&sitefilter=enwiki&format=json",
      "GET /api/rest_v1/page/summary/Old_Mill_%28North%29",
      "GET /api/rest_v1/page/summary/Busy",
      "GET /api/rest_v1/page/summary/Caf%C3%A9%20%C3%9C",
  };
  EXPECT_EQ(targets, expected);
  EXPECT_TRUE(std::filesystem::exists(dir / "wikidata_Q42.json"));
  // The file's name comes from the plain title Wikidata gave, not from its percent-encoded form in
  // the address.
  EXPECT_TRUE(std::filesystem::exists(dir / vl::wikipedia_cache_name("Old_Mill_(North)")));
}

}  // namespace
