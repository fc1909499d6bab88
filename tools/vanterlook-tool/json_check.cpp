// json-check FILE: "ok" when FILE holds one valid JSON text, else the reader's
// error with its line and column (exit 1).

#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "command.hpp"
#include "common/json_reader.hpp"

namespace {

int run_json_check(const vl::tool::Args& args) {
  if (args.size() != 1) return vl::tool::usage_error("json-check");
  std::ifstream in(args[0], std::ios::binary);
  if (!in) {
    std::cout << "Could not open " << args[0] << ".\n";
    return 1;
  }
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto value = vl::json::parse(text);
  if (!value) {
    std::cout << value.error() << '\n';
    return 1;
  }
  std::cout << "ok\n";
  return 0;
}

const vl::tool::Registration reg{"json-check", "FILE", "checks that FILE holds one strict JSON text",
                                 run_json_check};

}  // namespace
