#pragma once

// A fresh data folder for one test: VANTERLOOK_DATA points at an empty
// temporary folder while the object lives. The folder is this process's
// own, so that tests run side by side never share one.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "data/system.hpp"
#include "support/environment.hpp"

namespace vl::ui::testing {

using vl::testing::set_env;

class DataFolder {
 public:
  explicit DataFolder(const std::string& name)
      : path_(std::filesystem::temp_directory_path() /
              ("vl_" + name + "_" + std::to_string(current_process_id()))) {
    std::filesystem::remove_all(path_);
    set_env("VANTERLOOK_DATA", path_.string().c_str());
  }
  ~DataFolder() {
    set_env("VANTERLOOK_DATA", nullptr);
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  DataFolder(const DataFolder&) = delete;
  DataFolder& operator=(const DataFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

  void write(const std::string& file, const std::string& text) const {
    std::filesystem::create_directories(path_);
    std::ofstream(path_ / file, std::ios::binary | std::ios::trunc) << text;
  }
  std::string read(const std::string& file) const {
    std::ifstream in(path_ / file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  bool exists(const std::string& file) const { return std::filesystem::exists(path_ / file); }

 private:
  std::filesystem::path path_;
};

}  // namespace vl::ui::testing
