#pragma once

// What the user hears of the data folder's budget checks.

#include <cstdint>
#include <string>

#include "data/data_budget.hpp"

namespace vl::ui {

struct AppState;

// A check the user asked for by leaving the options with a new budget:
// what it removed and whether the folder fits now; empty when it removed
// nothing and the folder fits.
std::string budget_check_sentence(const BudgetCheck& check);
// Once a run: a check after a download could not keep the budget.
std::string over_budget_sentence(std::uint64_t budget_bytes);

// Leaving the options: a budget changed there comes into force, and a
// smaller one is met at once, away from the keys, its outcome said.
void keep_new_data_budget(AppState& state);

}  // namespace vl::ui
