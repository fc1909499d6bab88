// vanterlook-script SCRIPT: runs a script and prints its transcript.

#include <fstream>
#include <iostream>

#include "platform/native/system_posix.hpp"
#include "support/script_driver.hpp"

int main(int argc, char** argv) {
  // The services are installed before anything else in the program runs.
  vl::install_system_services(vl::native::posix_system());
  if (argc != 2) {
    std::cerr << "usage: vanterlook-script SCRIPT\n";
    return 2;
  }
  const std::filesystem::path script = argv[1];
  // Binary mode leaves line ends untouched; run_script drops the carriage return itself.
  std::ifstream in(script, std::ios::binary);
  if (!in) {
    std::cerr << "cannot read " << script.string() << '\n';
    return 2;
  }
  // For a bare name such as a.txt, parent_path() is empty.
  return vl::testing::run_script(in, script.parent_path(), std::cout);
}
