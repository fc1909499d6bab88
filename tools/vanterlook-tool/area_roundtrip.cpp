// area-roundtrip FILE: reads an Area and writes its compact JSON to standard
// output, with no line break added, so that compact input comes back byte for
// byte; on failure the reader's error on standard error (exit 1).

#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "command.hpp"
#include "map/records.hpp"

namespace {

int run_area_roundtrip(const vl::tool::Args& args) {
  if (args.size() != 1) return vl::tool::usage_error("area-roundtrip");
  std::ifstream in(args[0], std::ios::binary);
  if (!in) {
    std::cerr << "Could not open " << args[0] << ".\n";
    return 1;
  }
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto area = vl::read_area(text);
  if (!area) {
    std::cerr << area.error() << '\n';
    return 1;
  }
  std::string out;
  vl::write_area(*area, out);
  std::cout << out << std::flush;
  return 0;
}

const vl::tool::Registration reg{"area-roundtrip", "FILE",
                                 "reads an area file and writes it back as compact JSON", run_area_roundtrip};

}  // namespace
