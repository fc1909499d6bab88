/*
 * Gives each test its own folder on the disk, with helpers to set environment variables and to
 * read or write a whole file as raw bytes. The process number and a counter make the folder's
 * name, so test processes running side by side stay apart.
 */
#pragma once

// A fresh data folder for one test: VANTERLOOK_DATA points at it while the
// object lives.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "data/system.hpp"

namespace vl::testing {

inline void set_env(const char* name, const std::string& value) {
#ifdef _WIN32
  _putenv_s(name, value.c_str());
#else
  setenv(name, value.c_str(), 1);
#endif
}

inline void unset_env(const char* name) {
#ifdef _WIN32
  _putenv_s(name, "");  // the CRT has no other way; tests that need "unset" run natively
#else
  unsetenv(name);
#endif
}

inline std::string slurp(const std::filesystem::path& file) {
  // A file that cannot be opened gives an empty text, the same as an empty file.
  std::ifstream in(file, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void spit(const std::filesystem::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

class DataDir {
 public:
  explicit DataDir(const std::string& name = "data") {
    static int counter = 0;
    root_ = std::filesystem::temp_directory_path() /
            ("vl_data_" + std::to_string(current_process_id()) + "_" + std::to_string(counter++));
    // Clears what an earlier run with the same process number may have left.
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
    // Only named here, not created: tests that need the folder make it themselves.
    path_ = root_ / name;
    set_env("VANTERLOOK_DATA", path_.string());
  }
  ~DataDir() {
    // The error code keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  const std::filesystem::path& path() const { return path_; }
  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path operator/(const std::string& file) const { return path_ / file; }

 private:
  std::filesystem::path root_;
  std::filesystem::path path_;
};

}  // namespace vl::testing
