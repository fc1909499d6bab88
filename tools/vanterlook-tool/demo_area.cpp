/*
 * Writes the built-in demo area to standard output as compact JSON plus a line break, taking no
 * arguments and reading no file.
 */
#include <iostream>

#include "command.hpp"
#include "map/demo.hpp"

namespace {

int run_demo_area(const vl::tool::Args& args) {
  if (!args.empty()) return vl::tool::usage_error("demo-area");
  std::string out;
  vl::write_area(vl::demo_area(), out);
  std::cout << out << '\n';
  return 0;
}

const vl::tool::Registration reg{"demo-area", "", "prints the built-in demo neighbourhood as compact JSON",
                                 run_demo_area};

}  // namespace
