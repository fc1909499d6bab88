#include <gtest/gtest.h>

#include "common/json_reader.hpp"
#include "data/store.hpp"
#include "search/search_cache.hpp"
#include "support/data_dir.hpp"

namespace {

using vl::SearchResult;
using vl::testing::DataDir;
using vl::testing::slurp;
using vl::testing::spit;

TEST(SearchResultForm, ObjectAndArrayFormsReadAndBadOnesFailWithTheRecordText) {
  struct Case {
    std::string text;
    std::optional<SearchResult> result;
    std::string error;
  };
  const std::vector<Case> cases = {
      {R"([["Home",{"lat":1.5,"lon":2}]])", SearchResult{"Home", {1.5, 2}}, ""},
      {R"([{"note":[1],"point":{"lat":1,"lon":2},"name":"X"}])", SearchResult{"X", {1, 2}}, ""},
      {R"([{"name":"B","point":{"lat":1,"lon":2},"area_file":"area_v9_cover_1.json"}])",
       SearchResult{"B", {1, 2}, "area_v9_cover_1.json"}, ""},
      {R"([["B",{"lat":1,"lon":2},"area_v9_cover_1.json"]])",
       SearchResult{"B", {1, 2}, "area_v9_cover_1.json"}, ""},
      {R"([["Home"]])", std::nullopt,
       "invalid length 1, expected struct SearchResult with 3 elements at line 1 column "},
      {R"([{"name":"Home"}])", std::nullopt, "missing field `point` at line 1 column "},
      {R"([{"name":"A","name":"B","point":{"lat":1,"lon":2}}])", std::nullopt,
       "duplicate field `name` at line 1 column "},
      {R"([7])", std::nullopt, "invalid type: integer `7`, expected struct SearchResult at line 1 column "},
      {R"([{"name":"A","point":")" + std::string(1'000'000, 'x') + "\"}]", std::nullopt,
       "invalid type: string \"" + std::string(40, 'x') +
           "\xE2\x80\xA6\", expected struct Point at line 1 column "},
  };
  for (const Case& c : cases) {
    vl::json::Reader r(c.text);
    std::vector<SearchResult> out;
    bool ok = vl::read_search_result(r, out) && r.finish();
    ASSERT_EQ(ok, c.result.has_value()) << c.text;
    if (ok) {
      ASSERT_EQ(out.size(), 1u);
      EXPECT_EQ(out[0], *c.result);
      // Written back in the object form, with the area file only where there is one.
      std::string text;
      vl::json::Writer w(text);
      vl::write_search_result(out[0], w);
      EXPECT_EQ(text.find("area_file") != std::string::npos, !c.result->area_file.empty()) << text;
      std::vector<SearchResult> again;
      const std::string list = "[" + text + "]";
      vl::json::Reader back(list);
      ASSERT_TRUE(vl::read_search_result(back, again) && back.finish()) << text;
      EXPECT_EQ(again, out);
    } else {
      EXPECT_EQ(r.error().message.substr(0, c.error.size()), c.error) << c.text;
    }
  }
}

TEST(SearchCacheFile, KeysAreWrittenInByteOrderAndReadBack) {
  DataDir dir;
  vl::SearchCache cache;
  cache["z\xc3\xbcrich"] = {{"Z\xc3\xbcrich", {47.37, 8.54}}};
  cache["main street 5"] = {{"Main Street 5", {1, 2}}, {"Main Street 5, Other", {3, 4}}};
  cache["paris"] = {};
  ASSERT_TRUE(vl::save_search_cache(cache).ok());
  EXPECT_EQ(slurp(dir / "searches_v2.json"),
            R"({"main street 5":[{"name":"Main Street 5","point":{"lat":1.0,"lon":2.0}},)"
            R"({"name":"Main Street 5, Other","point":{"lat":3.0,"lon":4.0}}],"paris":[],)"
            R"("z)"
            "\xc3\xbc"
            R"(rich":[{"name":"Z)"
            "\xc3\xbc"
            R"(rich","point":{"lat":47.37,"lon":8.54}}]})");
  EXPECT_EQ(vl::load_search_cache(), cache);
}

TEST(SearchCacheFile, ABadFileIsEmptyAndABadEntryCostsOnlyItself) {
  struct Case {
    const char* name;
    std::string text;
    vl::SearchCache expected;
  };
  const std::vector<Case> cases = {
      {"top level is a list", R"([])", {}},
      {"text after the object", R"({"a":[]} x)", {}},
      {"not JSON", R"({"a":)", {}},
      {"a key given twice keeps the later list", R"({"a":[["One",{"lat":1,"lon":1}]],"a":[]})", {{"a", {}}}},
      {"one malformed entry",
       R"({"a":[["One",{"lat":1,"lon":1}]],"b":[{"name":"no point"}],"c":"text"})",
       {{"a", {{"One", {1, 1}}}}}},
  };
  for (const Case& c : cases) {
    DataDir dir;
    std::filesystem::create_directories(dir.path());
    spit(dir / "searches_v2.json", c.text);
    EXPECT_EQ(vl::load_search_cache(), c.expected) << c.name;
  }
  DataDir none;
  EXPECT_TRUE(vl::load_search_cache().empty());
}

}  // namespace
