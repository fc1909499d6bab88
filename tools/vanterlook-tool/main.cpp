/*
 * Holds the command registry and picks the subcommand to run. Registration objects fill the list
 * during static initialisation, before main looks up the first argument in it and hands over the
 * rest.
 */
#include <algorithm>
#include <iostream>

#include "command.hpp"
#include "platform/native/system_posix.hpp"

namespace vl::tool {

// The static is built on first call, so registrations in other source files can use it whatever
// their initialisation order.
std::vector<Command>& commands() {
  static std::vector<Command> all;
  return all;
}

int usage_error(const std::string& name) {
  for (const Command& c : commands()) {
    if (c.name == name) std::cerr << "usage: vanterlook-tool " << c.name << ' ' << c.usage << '\n';
  }
  return 2;
}

}  // namespace vl::tool

namespace {

void print_help(std::ostream& out) {
  // A copy, so sorting for display leaves the registry's order alone.
  auto list = vl::tool::commands();
  std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  out << "usage: vanterlook-tool COMMAND [ARGS...]\n\n"
         "Runs parts of the Vanterlook core by hand.\n\ncommands:\n";
  for (const auto& c : list) {
    out << "  " << c.name << ' ' << c.usage << "\n      " << c.summary << '\n';
  }
  if (list.empty()) out << "  (none yet)\n";
}

}  // namespace

int main(int argc, char** argv) {
  vl::install_system_services(vl::native::posix_system());
  if (argc < 2) {
    print_help(std::cerr);
    return 2;
  }
  std::string name = argv[1];
  if (name == "--help" || name == "-h" || name == "help") {
    print_help(std::cout);
    return 0;
  }
  for (const auto& c : vl::tool::commands()) {
    // With only a name given, argc is 2 and the range is empty, giving no arguments.
    if (c.name == name) return c.run(vl::tool::Args(argv + 2, argv + argc));
  }
  std::cerr << "vanterlook-tool: unknown command " << name << "\n";
  print_help(std::cerr);
  return 2;
}
