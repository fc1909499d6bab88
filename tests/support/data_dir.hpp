/*
 * Gives a test its own data folder, with helpers to read and write whole files as raw bytes. The
 * constructor clears and creates a root in the temporary directory and names a folder below it in
 * the environment; the destructor deletes the root with everything in it.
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
#include "support/environment.hpp"

namespace vl::testing {

inline std::string slurp(const std::filesystem::path& file) {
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
    // Together with the process id this keeps several objects in one run, and parallel runs,
    // apart.
    static int counter = 0;
    root_ = std::filesystem::temp_directory_path() /
            ("vl_data_" + std::to_string(current_process_id()) + "_" + std::to_string(counter++));
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
    // Only named here, not created.
    path_ = root_ / name;
    set_env("VANTERLOOK_DATA", path_.string());
  }
  ~DataDir() {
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
