/*
 * Checks how the Google key is chosen from three sources: an environment variable, google_key.txt
 * beside the executable and data/google_key.txt below that folder. google_key_from is driven with
 * explicit values and scratch folders, load_google_key through the real environment. Both answers
 * pass through outcome, so a key and an error text compare as plain strings.
 */
#include "google/google_key.hpp"

#include <gtest/gtest.h>

#include "support/data_dir.hpp"
#include "support/environment.hpp"

namespace {

namespace fs = std::filesystem;
using vl::testing::DataDir;
using vl::testing::spit;

constexpr const char* kMissing = vl::kGoogleKeyMissingText;

// The prefix keeps success and failure apart: a key whose text happened to equal the error message
// would still compare as different.
std::string outcome(const vl::Result<std::string>& key) { return key ? "key " + *key : key.error(); }

TEST(GoogleKey, TheFirstSourceThatCountsDecidesAndABlankOneEndsTheSearch) {
  struct Case {
    const char* name;
    std::optional<std::string> variable;
    std::optional<std::string> beside;  // google_key.txt beside the executable
    std::optional<std::string> data;    // data/google_key.txt under its folder
    std::string expected;
  };
  // Present but blank stops the search, so an empty variable gives the missing text although both
  // files hold keys. Only an unset variable, an absent file or one that is not UTF-8 passes the
  // turn on. White space goes from the ends alone, so the gap and the tab inside a key survive.
  const std::vector<Case> cases = {
      {"variable", " \tvar-key\n", "file-key", "data-key", "key var-key"},
      {"blank variable", " \n\t", "file-key", "data-key", kMissing},
      {"empty variable", "", "file-key", "data-key", kMissing},
      {"file beside", std::nullopt, "file-key\r\n", "data-key", "key file-key"},
      {"inner white space stays", std::nullopt, " a b\tc \n", std::nullopt, "key a b\tc"},
      {"empty file", std::nullopt, "", "data-key", kMissing},
      {"line break only", std::nullopt, "\n", "data-key", kMissing},
      {"not UTF-8 counts as absent", std::nullopt, "bad\xff", "data-key", "key data-key"},
      {"data file", std::nullopt, std::nullopt, "  data-key\n", "key data-key"},
      {"blank data file", std::nullopt, std::nullopt, " ", kMissing},
      {"no source", std::nullopt, std::nullopt, std::nullopt, kMissing},
  };
  for (const Case& c : cases) {
    DataDir exe_folder("exe");
    // The data folder exists in each row, so nullopt there means a missing file and not a missing
    // folder.
    fs::create_directories(exe_folder.path() / "data");
    if (c.beside) spit(exe_folder / "google_key.txt", *c.beside);
    if (c.data) spit(exe_folder.path() / "data" / "google_key.txt", *c.data);
    EXPECT_EQ(outcome(vl::google_key_from(c.variable, exe_folder.path())), c.expected) << c.name;
  }
}

TEST(GoogleKey, WithoutTheExecutablesFolderOnlyTheVariableCounts) {
  EXPECT_EQ(outcome(vl::google_key_from(std::nullopt, std::nullopt)), kMissing);
  EXPECT_EQ(outcome(vl::google_key_from(std::nullopt, fs::path())), kMissing);
  EXPECT_EQ(outcome(vl::google_key_from(std::string("k"), std::nullopt)), "key k");
}

TEST(GoogleKey, TheDataFileIsLookedForUnderTheExecutableNotInTheDataFolder) {
  DataDir data;  // VANTERLOOK_DATA points here
  fs::create_directories(data.path());
  spit(data / "google_key.txt", "elsewhere");
  DataDir exe_folder("exe");
  fs::create_directories(exe_folder.path());
  // The same call fails here and succeeds once the file is written below, so the answer cannot be
  // remembered between calls.
  EXPECT_EQ(outcome(vl::google_key_from(std::nullopt, exe_folder.path())), kMissing);
  fs::create_directories(exe_folder.path() / "data");
  spit(exe_folder.path() / "data" / "google_key.txt", "under-exe");
  EXPECT_EQ(outcome(vl::google_key_from(std::nullopt, exe_folder.path())), "key under-exe");
}

TEST(GoogleKey, TheProgramReadsTheVariableAtEveryCall) {
  vl::testing::set_env("VANTERLOOK_GOOGLE_KEY", " first\n");
  EXPECT_EQ(outcome(vl::load_google_key()), "key first");
  vl::testing::set_env("VANTERLOOK_GOOGLE_KEY", "second");
  EXPECT_EQ(outcome(vl::load_google_key()), "key second");
  // Set but blank must give the missing text, not the earlier "second".
  vl::testing::set_env("VANTERLOOK_GOOGLE_KEY", "   ");
  EXPECT_EQ(outcome(vl::load_google_key()), kMissing);
  vl::testing::unset_env("VANTERLOOK_GOOGLE_KEY");
  EXPECT_EQ(outcome(vl::load_google_key()), kMissing);  // no key file beside the test
}

}  // namespace
