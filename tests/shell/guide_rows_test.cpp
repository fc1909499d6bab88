// The options' rows as the user guide tells them, against the row table:
// the guide's list names every row in the table's order with its default,
// and what it says of a row's place ("the last row, on the second page")
// holds for that row.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <regex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/lists.hpp"
#include "app/option_rows.hpp"
#include "screens/guide.hpp"

namespace vl::ui {
namespace {

constexpr std::string_view kListOpens = "The rows and their defaults:";

// One line of the guide's list: the rows it names, in its order.
struct GuideEntry {
  std::vector<std::string> labels;
  std::string text;
};

std::vector<std::string> guide_lines() {
  std::vector<std::string> out;
  const std::string_view guide = built_in_guide();
  std::size_t from = 0;
  while (from <= guide.size()) {
    std::size_t to = guide.find('\n', from);
    if (to == std::string_view::npos) to = guide.size();
    out.emplace_back(guide.substr(from, to - from));
    from = to + 1;
  }
  return out;
}

bool is_row_label(std::string_view label) {
  for (const OptionRow& row : option_row_table()) {
    if (row.label == label) return true;
  }
  return false;
}

// "Route", or a line for several rows that share their last word:
// "Built-up, Suburban, Rural and Open-road fallback".
std::vector<std::string> labels_of(const std::string& label) {
  if (is_row_label(label)) return {label};
  std::vector<std::string> parts;
  static const std::regex kBetween(", | and ");
  for (std::sregex_token_iterator it(label.begin(), label.end(), kBetween, -1), end; it != end; ++it)
    parts.push_back(*it);
  const std::size_t space = parts.back().find(' ');
  const std::string shared = space == std::string::npos ? std::string() : parts.back().substr(space);
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) parts[i] += shared;
  return parts;
}

// The list's lines ("- Route: Fastest ..."), or the lines of the list as
// the test found them are the failure.
std::vector<GuideEntry> guide_list() {
  const std::vector<std::string> lines = guide_lines();
  std::size_t i = 0;
  while (i < lines.size() && !lines[i].ends_with(kListOpens)) ++i;
  std::vector<GuideEntry> out;
  if (i == lines.size()) {
    ADD_FAILURE() << "no paragraph of the guide ends \"" << kListOpens << '"';
    return out;
  }
  for (++i; i < lines.size() && (lines[i].empty() || lines[i].starts_with("- ")); ++i) {
    if (lines[i].empty()) {
      if (out.empty()) continue;
      break;
    }
    const std::size_t colon = lines[i].find(':');
    if (colon == std::string::npos) {
      ADD_FAILURE() << "a row of the guide's list without its label: " << lines[i];
      continue;
    }
    out.push_back({labels_of(lines[i].substr(2, colon - 2)), lines[i]});
  }
  return out;
}

std::size_t row_index(std::string_view label) {
  const std::span<const OptionRow> rows = option_row_table();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].label == label) return i;
  }
  return rows.size();
}

// `words` in `text`, not inside a longer word ("On" is not in "Open").
bool has_words(std::string_view text, std::string_view words) {
  const auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
  for (std::size_t at = text.find(words); at != std::string_view::npos; at = text.find(words, at + 1)) {
    const std::size_t end = at + words.size();
    if ((at == 0 || !word(text[at - 1])) && (end == text.size() || !word(text[end]))) return true;
  }
  return false;
}

TEST(GuideRows, TheGuideListsEveryRowInTheTablesOrder) {
  std::vector<std::string> listed;
  for (const GuideEntry& entry : guide_list())
    listed.insert(listed.end(), entry.labels.begin(), entry.labels.end());
  std::vector<std::string> table;
  for (const OptionRow& row : option_row_table()) table.emplace_back(row.label);
  EXPECT_EQ(listed, table);
}

// "Route: Fastest (the default)"; a line of several rows gives their
// defaults in their order: "35, 50, 70 and 95 km/h".
TEST(GuideRows, EachRowOfTheListSaysItsDefault) {
  const Settings defaults;
  const std::span<const OptionRow> rows = option_row_table();
  for (const GuideEntry& entry : guide_list()) {
    std::vector<std::string> values;
    for (const std::string& label : entry.labels) {
      const std::size_t i = row_index(label);
      if (i == rows.size()) continue;  // the order's test names it
      values.push_back(rows[i].value(defaults));
    }
    if (values.size() == 1) {
      EXPECT_TRUE(has_words(entry.text, values[0])) << values[0] << ": " << entry.text;
      continue;
    }
    std::string series;
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (i > 0) series += i + 1 == values.size() ? " and " : ", ";
      series += values[i].substr(0, values[i].find(' '));
    }
    EXPECT_TRUE(has_words(entry.text, series)) << series << ": " << entry.text;
  }
}

// The sentences outside the list that speak of one row's place, by how
// they begin, and the row.
struct Passage {
  const char* begins;
  const char* row;
};
constexpr Passage kPassages[] = {
    {"The data folder keeps within its budget", "Data folder budget"},
};

constexpr std::string_view kOrdinals[] = {"first",   "second", "third", "fourth", "fifth",    "sixth",
                                          "seventh", "eighth", "ninth", "tenth",  "eleventh", "twelfth"};

// "first" is 1, "last" the count given.
std::size_t ordinal(const std::string& word, std::size_t last) {
  if (word == "last") return last;
  const auto* it = std::find(std::begin(kOrdinals), std::end(kOrdinals), word);
  return static_cast<std::size_t>(it - std::begin(kOrdinals)) + 1;
}

std::regex place_words(const std::string& before, const std::string& after) {
  std::string words = "last";
  for (std::string_view w : kOrdinals) words += "|" + std::string(w);
  return std::regex("\\b" + before + " (" + words + ") " + after + "\\b");
}

const std::regex kRowPlace = place_words("the", "(?:row|of the options)");
const std::regex kPagePlace = place_words("on the", "page");

bool claims_a_place(const std::string& text) {
  return std::regex_search(text, kRowPlace) || std::regex_search(text, kPagePlace);
}

// What `text` says of the place of the row `label`, each claim checked.
void check_places(const std::string& text, const std::string& label) {
  const std::size_t count = option_row_table().size();
  const std::size_t index = row_index(label);
  ASSERT_LT(index, count) << "no row " << label << ": " << text;
  const std::size_t pages = (count + kRowsPerPage - 1) / kRowsPerPage;
  for (std::sregex_iterator it(text.begin(), text.end(), kRowPlace), end; it != end; ++it) {
    EXPECT_EQ(ordinal((*it)[1], count), index + 1)
        << label << " is row " << index + 1 << " of " << count << ", not " << (*it)[0] << ": " << text;
  }
  for (std::sregex_iterator it(text.begin(), text.end(), kPagePlace), end; it != end; ++it) {
    EXPECT_EQ(ordinal((*it)[1], pages), index / kRowsPerPage + 1)
        << label << " is on page " << index / kRowsPerPage + 1 << ", not " << (*it)[0] << ": " << text;
  }
}

std::vector<std::string> sentences_of(const std::string& line) {
  std::vector<std::string> out;
  std::size_t from = 0;
  for (std::size_t at = line.find(". "); at != std::string::npos; at = line.find(". ", from)) {
    out.push_back(line.substr(from, at + 1 - from));
    from = at + 2;
  }
  if (from < line.size()) out.push_back(line.substr(from));
  return out;
}

TEST(GuideRows, WhatTheGuideSaysOfARowsPlaceHoldsForThatRow) {
  const std::vector<GuideEntry> list = guide_list();
  for (const GuideEntry& entry : list) {
    if (!claims_a_place(entry.text)) continue;
    ASSERT_EQ(entry.labels.size(), 1u) << "a place said of several rows: " << entry.text;
    check_places(entry.text, entry.labels[0]);
  }
  // Elsewhere a sentence of a row's place speaks of the options; the lists'
  // own rows ("Down on the last row") are any list's.
  std::vector<bool> used(std::size(kPassages), false);
  for (const std::string& line : guide_lines()) {
    if (std::any_of(list.begin(), list.end(), [&](const GuideEntry& e) { return e.text == line; })) continue;
    for (const std::string& sentence : sentences_of(line)) {
      if (!claims_a_place(sentence) || sentence.find("options") == std::string::npos) continue;
      bool tied = false;
      for (std::size_t i = 0; i < std::size(kPassages); ++i) {
        if (!sentence.starts_with(kPassages[i].begins)) continue;
        used[i] = tied = true;
        check_places(sentence, kPassages[i].row);
      }
      EXPECT_TRUE(tied) << "the guide says a row's place, but of which row? " << sentence;
    }
  }
  for (std::size_t i = 0; i < std::size(kPassages); ++i)
    EXPECT_TRUE(used[i]) << "the guide has no sentence of a row's place beginning \"" << kPassages[i].begins
                         << '"';
}

}  // namespace
}  // namespace vl::ui
