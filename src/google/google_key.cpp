/*
 * Finds the Google key by trying the environment variable and then two files near the executable.
 * The lookup rule takes its sources as arguments, while the loader gathers the real ones.
 */
#include "google/google_key.hpp"

#include "data/store.hpp"
#include "data/system.hpp"
#include "map/overpass.hpp"

namespace vl {

namespace {

Result<std::string> key_or_missing(std::string key) {
  if (key.empty()) return make_error(kGoogleKeyMissingText);
  return key;
}

}  // namespace

Result<std::string> google_key_from(const std::optional<std::string>& variable,
                                    const std::optional<std::filesystem::path>& executable_folder) {
  // A variable that is set but blank ends the search here with the missing-key text; the files are
  // not read.
  if (variable) return key_or_missing(std::string(trim_unicode_space(*variable)));
  if (!executable_folder || executable_folder->empty()) return make_error(kGoogleKeyMissingText);
  for (const auto& file :
       {*executable_folder / "google_key.txt", *executable_folder / "data" / "google_key.txt"}) {
    // The first file that yields a value decides, so a blank one hides the file after it.
    if (std::optional<std::string> key = read_key_file(file)) return key_or_missing(std::move(*key));
  }
  return make_error(kGoogleKeyMissingText);
}

Result<std::string> load_google_key() {
  std::optional<std::filesystem::path> folder;
  if (std::optional<std::filesystem::path> exe = executable_path(); exe && exe->has_parent_path()) {
    folder = exe->parent_path();
  }
  return google_key_from(environment_text("VANTERLOOK_GOOGLE_KEY"), folder);
}

}  // namespace vl
