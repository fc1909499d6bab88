/*
 * Turns the outcome of keeping the data folder within its budget into spoken sentences, and puts a
 * budget changed in the options into force. keep_new_data_budget sets the new limit first, then
 * gives write_off_the_keys one callback that does the removing and one that words the result. An
 * empty sentence means there is nothing to announce.
 */
#include "app/budget_check.hpp"

#include <memory>

#include "app/app_state.hpp"
#include "app/file_writes.hpp"
#include "app/option_rows.hpp"
#include "app/speech.hpp"
#include "common/counted.hpp"

namespace vl::ui {
namespace {

// Rounds to the nearest megabyte by adding half of one first: 1.5 MB gives 2, while less than half
// gives 0 and is worded as less than 1 MB.
std::string megabytes_text(std::uint64_t bytes) {
  const std::uint64_t mb = (bytes + kMegabyte / 2) / kMegabyte;
  return mb == 0 ? std::string("less than 1 MB") : data_budget_text(mb);
}

std::string budget_text(std::uint64_t bytes) { return data_budget_text(bytes / kMegabyte); }

constexpr const char* kWhatIsLeft =
    ": the rest is your saved places' maps, the maps in use and your own files, which are never removed.";

}  // namespace

std::string over_budget_sentence(std::uint64_t budget_bytes) {
  return "The data folder stays over its budget of " + budget_text(budget_bytes) + kWhatIsLeft;
}

std::string budget_check_sentence(const BudgetCheck& check) {
  if (check.removed.empty()) return check.over_budget() ? over_budget_sentence(check.budget) : std::string();
  const std::size_t maps = removed_maps(check);
  const std::size_t others = check.removed.size() - maps;
  std::string what;
  if (maps > 0) what = counted(maps, "map", "maps");
  if (others > 0) {
    if (!what.empty()) what += " and ";
    // Other only makes sense after maps: 2 maps and 1 other download, but 3 downloads when no map
    // went.
    what += maps > 0 ? counted(others, "other download", "other downloads")
                     : counted(others, "download", "downloads");
  }
  what += ", " + megabytes_text(check.removed_bytes()) + ", ";
  what += check.removed.size() == 1 ? "was" : "were";
  if (check.over_budget())
    return what + " removed, and the data folder stays over its budget of " + budget_text(check.budget) +
           kWhatIsLeft;
  return what + " removed to keep within the data folder budget of " + budget_text(check.budget) + ".";
}

void keep_new_data_budget(AppState& state) {
  const std::uint64_t budget = state.settings.data_budget_mb * kMegabyte;
  if (budget == data_budget()) return;
  set_data_budget(budget);
  // Shared by both callbacks, as this function may return before they run: the first fills it, the
  // second reads it.
  auto check = std::make_shared<BudgetCheck>();
  write_off_the_keys(
      state,
      [check, budget] {
        *check = keep_data_folder_within(budget);
        return ok_status();
      },
      [check](AppState& s, const Status&) {
        if (const std::string said = budget_check_sentence(*check); !said.empty()) announce(s, said);
      });
}

}  // namespace vl::ui
