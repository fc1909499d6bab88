// The keys the user guide and the run command's terminal legend name,
// against the key table: each key the guide names for a screen does
// something there, each key of the table is in the guide, and the legend
// speaks of keys of the table and sends them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "assets/terminal_keys.hpp"
#include "screens/guide.hpp"
#include "shell/key_table.hpp"
#include "shell/walk_keys.hpp"

namespace vl::ui {
namespace {

using C = Control;

// One name can stand for several presses, each carrying the full name for failure texts: "keypad"
// gives two, one for plus and one for minus.
struct Press {
  std::string name;  // as written
  KeyEvent key;
};

// The codes of a key name as the guide writes it; "keypad" is the keypad's
// plus and minus.
std::vector<int> codes_of(const std::string& base) {
  static const std::map<std::string, std::vector<int>> kNamed{
      {"Page Up", {VK_PAGE_UP}},     {"Page Down", {VK_PAGE_DOWN}},
      {"Up", {VK_UP_KEY}},           {"Down", {VK_DOWN_KEY}},
      {"Left", {VK_LEFT_KEY}},       {"Right", {VK_RIGHT_KEY}},
      {"Enter", {VK_ENTER}},         {"Escape", {VK_ESCAPE_KEY}},
      {"Backspace", {VK_BACKSPACE}}, {"Space", {VK_SPACE_KEY}},
      {"Tab", {VK_TAB_KEY}},         {"F1", {VK_F1_KEY}},
      {"F2", {VK_F2_KEY}},           {"plus", {VK_OEM_PLUS_KEY}},
      {"minus", {VK_OEM_MINUS_KEY}}, {"keypad", {VK_ADD_KEY, VK_SUBTRACT_KEY}},
      {"]", {VK_CLOSE_BRACKET_KEY}}, {"[", {VK_OPEN_BRACKET_KEY}},
  };
  // Whole names are tried before single letters. Anything else, such as a lower-case letter, gives
  // an empty list and so no press at all.
  if (const auto it = kNamed.find(base); it != kNamed.end()) return it->second;
  if (base.size() == 1 && base[0] >= 'A' && base[0] <= 'Z') return {vk_letter(base[0])};
  return {};
}

// Takes modifiers off the front until none is left, in whatever order they stand. "Ctrl+Shift+L"
// sets ctrl and shift and leaves "L", which gives one press.
std::vector<Press> presses_of(const std::string& name) {
  KeyEvent k;
  std::string base = name;
  for (;;) {
    if (base.starts_with("Ctrl+")) {
      k.ctrl = true;
    } else if (base.starts_with("Shift+")) {
      k.shift = true;
    } else if (base.starts_with("Alt+")) {
      k.alt = true;
    } else {
      break;
    }
    // Erases up to and including the first plus sign, which is the end of the prefix just
    // recognised: "Shift+L" becomes "L".
    base.erase(0, base.find('+') + 1);
  }
  std::vector<Press> out;
  for (int code : codes_of(base)) {
    k.key = code;
    out.push_back({name, k});
  }
  return out;
}

// The cast is needed because isalnum is undefined for negative values, which bytes of non-ASCII
// text can have where char is signed.
bool word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The keys a sentence names. A lone capital is a key but for the article
// A; the brackets count only standing alone, not around a link.
std::vector<Press> keys_named(const std::string& text) {
  // Group 1 holds the modifiers and group 2 the bare key. Alternatives are tried from left to
  // right, so the long names must stand before [A-Z]; otherwise "Enter" would match as a lone E
  // and then be dropped for the letter after it.
  static const std::regex kKey(
      R"(((?:Ctrl\+|Shift\+|Alt\+)*)(Page Up|Page Down|Up|Down|Left|Right|Enter|Escape|Backspace|Space|Tab|F1|F2|plus|minus|keypad|\]|\[|[A-Z]))");
  std::vector<Press> out;
  for (std::sregex_iterator it(text.begin(), text.end(), kKey), end; it != end; ++it) {
    const std::size_t from = static_cast<std::size_t>(it->position());
    const std::size_t to = from + static_cast<std::size_t>(it->length());
    // The ends of the text count as spaces, so a key that opens or closes a sentence is still
    // found.
    const char before = from == 0 ? ' ' : text[from - 1];
    const char after = to < text.size() ? text[to] : ' ';
    const std::string base = (*it)[2];
    if (base == "[" || base == "]") {
      // In "[link](target)" the opening bracket has a letter after it and the closing one a letter
      // before it, so both are skipped. A closing parenthesis may follow, for a key named last in
      // a parenthesis.
      if (before != ' ' || (after != ' ' && after != ')')) continue;
    } else {
      if (word_char(before) || before == '+' || word_char(after) || after == '\'') continue;
      // "A place" is the article, while "Ctrl+A place" has a modifier in group 1 and stays a key.
      if (base == "A" && (*it)[1].length() == 0 && after == ' ' && to + 1 < text.size() &&
          std::islower(static_cast<unsigned char>(text[to + 1])))
        continue;
    }
    for (Press& p : presses_of((*it)[0])) out.push_back(std::move(p));
  }
  return out;
}

// Cuts at line ends and after a full stop, colon or semicolon that has a space behind it. "Press
// K: it starts. Stop" gives "Press K:", "it starts." and "Stop", while "1.5" stays whole. Empty
// lines give nothing.
std::vector<std::string> sentences(std::string_view text) {
  std::vector<std::string> out;
  std::string current;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n') {
      if (!current.empty()) out.push_back(current);
      current.clear();
      continue;
    }
    current += c;
    if ((c == '.' || c == ':' || c == ';') && i + 1 < text.size() && text[i + 1] == ' ') {
      out.push_back(current);
      current.clear();
      // Skips the space, so the next sentence starts with its first word; the passages are matched
      // by how a sentence begins.
      ++i;
    }
  }
  if (!current.empty()) out.push_back(current);
  return out;
}

// The name is what the passages refer to, and the context is what the key lookup is given for that
// screen.
struct GuideScreen {
  const char* name;
  KeyContext context;
};

// Builds the lookup's context for one focused control. The single row set for the two lists lets
// keys bound to the first row and keys bound to the last row both be found with one context.
KeyContext at(C focus, Screen screen, ListKind kind = ListKind::SearchResults, bool destination = false) {
  KeyContext c;
  c.focus = focus;
  c.screen = screen;
  c.list_kind = kind;
  c.destination_search = destination;
  if (focus == C::PlacesList || focus == C::DirectionsList) {
    // One row, so that it is both the first and the last.
    c.list_selection = 0;
    c.list_count = 1;
  }
  return c;
}

// The vector is built once and never changed, so the pointers and references that the tests take
// to its elements stay valid.
const std::vector<GuideScreen>& guide_screens() {
  static const std::vector<GuideScreen> kScreens{
      {"walk view", at(C::WalkButton, Screen::Explore)},
      {"transcript", at(C::TranscriptEdit, Screen::Explore)},
      {"search box", at(C::SearchEdit, Screen::Search)},
      {"heading field", at(C::HeadingEdit, Screen::Explore)},
      {"turn field", at(C::TurnEdit, Screen::Explore)},
      {"place list", at(C::PlacesList, Screen::NearbyPlaces, ListKind::AllPois)},
      {"category places", at(C::PlacesList, Screen::NearbyPlaces, ListKind::CategoryPlaces)},
      {"search results", at(C::PlacesList, Screen::Search)},
      {"destination results", at(C::PlacesList, Screen::Search, ListKind::SearchResults, true)},
      {"saved places", at(C::PlacesList, Screen::SavedPlaces)},
      {"Street Preview", at(C::PlacesList, Screen::StreetPreview, ListKind::RoadChoices)},
      {"options", at(C::PlacesList, Screen::Options, ListKind::Options)},
      {"route screen", at(C::DirectionsList, Screen::RouteDirections)},
  };
  return kScreens;
}

// An unknown name fails the test but still returns the first screen, the walk view, so callers
// need no null check.
const GuideScreen& screen_named(std::string_view name) {
  for (const GuideScreen& s : guide_screens()) {
    if (s.name == name) return s;
  }
  ADD_FAILURE() << "no screen " << name;
  return guide_screens().front();
}

// A row that does something: not dialog navigation, not the walk view's
// keys without a command.
bool runs_something(const KeyRow* row) {
  // A null row means the lookup found nothing. A WalkKey row counts if it has either a key or a
  // walk command; with neither it does nothing.
  return row && row->action.kind != ActionKind::PassOn &&
         !(row->action.kind == ActionKind::WalkKey && row->action.key == 0 && row->walk == WalkCommand::None);
}

// The sentences about a screen other than the walk view, by how they begin.
struct Passage {
  // Compared with the start of a sentence as sentences() cuts it, so it may begin after a colon or
  // semicolon, in lower case.
  const char* begins;
  std::vector<const char*> screens;  // none: every screen
};

// A passage replaces the walk view as the place to look, so one that holds there too must list it,
// as "T says the next instruction" does. If a sentence fits several passages, the last one in this
// order decides.
const std::vector<Passage>& passages() {
  static const std::vector<Passage> kPassages{
      {"Press Ctrl+F, type", {"search box"}},
      {"Choose a result with the arrow keys", {"search results"}},
      {"Tab and Shift+Tab move", {"transcript"}},
      {"Tab or Shift+Tab into the transcript", {"transcript"}},
      {"Escape brings you back to it from anywhere", {}},
      {"Type a heading into Heading degrees", {"heading field"}},
      {"type a turn step", {"turn field"}},
      {"Enter opens one, Backspace goes back", {"category places"}},
      {"Page Up and Page Down turn the page", {"place list"}},
      {"Down on the last row", {"place list", "options", "route screen"}},
      {"Enter on a place jumps there", {"place list"}},
      {"Backspace on any list",
       {"place list", "category places", "search results", "saved places", "Street Preview", "options",
        "route screen"}},
      {"I (or Ctrl+I", {"place list", "walk view"}},
      {"K starts a looping sound", {"walk view", "place list", "search results", "saved places"}},
      {"Enter on one jumps there", {"Street Preview"}},
      {"Enter jumps to one, and B there", {"saved places"}},
      {"Enter on a result plans a walking route", {"destination results"}},
      {"Enter on a result inside the loaded map", {"search results"}},
      {"On a place list or a search result, Ctrl+Enter", {"place list", "search results"}},
      {"The route screen lists the instructions", {"route screen"}},
      {"each key does what its button does", {"route screen"}},
      {"Escape or Backspace returns to walking", {"route screen"}},
      {"T says the next instruction", {"route screen", "walk view"}},
      {"Choose a destination in a place list", {"place list", "search results"}},
      {"Choose a row with Up and Down", {"options"}},
      {"Enter or Right increases it", {"options"}},
      {"Escape returns to Explore", {"options"}},
      {"| Ctrl+L |", {}},
      {"| Ctrl+Shift+L |", {}},
      {"| Escape |", {}},
      {"| F1 or Ctrl+F1 |", {}},
      {"| F2 |", {}},
      {"| Tab / Shift+Tab |", {"transcript"}},
  };
  return kPassages;
}

TEST(GuideKeys, EveryKeyTheGuideNamesForAScreenIsARowOfTheTableThere) {
  // Marks the passages that matched a sentence, so that an entry whose wording has left the guide
  // is reported at the end.
  std::vector<bool> used(passages().size(), false);
  int keys = 0;
  for (const std::string& sentence : sentences(built_in_guide())) {
    // A sentence that fits no passage is taken to speak of the walk view.
    std::vector<const GuideScreen*> screens{&screen_named("walk view")};
    for (std::size_t i = 0; i < passages().size(); ++i) {
      // The second form lets a passage match an item of a bulleted list without the "- " in its
      // text.
      if (!sentence.starts_with(passages()[i].begins) &&
          !sentence.starts_with(std::string("- ") + passages()[i].begins))
        continue;
      used[i] = true;
      screens.clear();
      for (const char* name : passages()[i].screens) screens.push_back(&screen_named(name));
      // A passage without screens speaks of all of them, such as the table line for Escape.
      if (screens.empty()) {
        for (const GuideScreen& s : guide_screens()) screens.push_back(&s);
      }
    }
    for (const Press& p : keys_named(sentence)) {
      ++keys;
      // The key must work on all the screens chosen, not just one: K in its passage is looked up
      // on four.
      for (const GuideScreen* s : screens) {
        EXPECT_TRUE(runs_something(find_key_row(p.key, s->context)))
            << p.name << " on the " << s->name << ": " << sentence;
      }
    }
  }
  // Guards against an empty success: if the key pattern stopped matching, the loops above would
  // check nothing and still pass.
  EXPECT_GT(keys, 100);
  for (std::size_t i = 0; i < passages().size(); ++i)
    EXPECT_TRUE(used[i]) << "the guide has no sentence beginning \"" << passages()[i].begins << '"';
}

// The guide quotes the start of the field's name that Ctrl+D gives, which
// Ctrl+F's does not share.
TEST(GuideKeys, CtrlDNamesTheSearchFieldAsTheGuideQuotes) {
  const std::string_view guide = built_in_guide();
  const std::string_view lead =
      "Ctrl+D searches for a destination instead, and the search field's name then begins \"";
  const std::size_t at = guide.find(lead);
  ASSERT_NE(at, std::string_view::npos);
  const std::size_t from = at + lead.size();
  // Takes the text up to the next quotation mark. Were that mark gone, substr would stop at the
  // guide's end and the comparison with the label would fail. An empty quotation fails too, since
  // every label starts with it, the plain search label included.
  const std::string_view quoted = guide.substr(from, guide.find('"', from) - from);
  EXPECT_TRUE(kDestinationSearchLabel.starts_with(quoted)) << quoted;
  EXPECT_FALSE(kSearchLabel.starts_with(quoted)) << quoted;
  // Ties the sentence to the key: Ctrl+D in the walk view must open the search with its flag set.
  const KeyRow* row = find_key_row({vk_letter('D'), true}, screen_named("walk view").context);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->action.kind, ActionKind::OpenSearch);
  EXPECT_TRUE(row->action.flag);
}

// A row's key as the guide would write it, for the failure text: "Ctrl+H",
// or the code where the guide has no name for it.
std::string row_key_name(const KeyRow& row) {
  std::string name;
  // Only modifiers that the row demands are written; other settings leave no trace in the name.
  if (row.mods.ctrl == Mod::Yes) name += "Ctrl+";
  if (row.mods.shift == Mod::Yes) name += "Shift+";
  if (row.mods.alt == Mod::Yes) name += "Alt+";
  for (char c = 'A'; c <= 'Z'; ++c) {
    if (row.key == vk_letter(c)) return name + c;
  }
  return name + "key " + std::to_string(row.key);
}

// Checks the opposite direction to the first test. Keys are gathered from the whole guide without
// regard to screen, so being named anywhere is enough here.
TEST(GuideKeys, EveryKeyOfTheTableIsInTheGuide) {
  std::vector<Press> named;
  for (const std::string& sentence : sentences(built_in_guide())) {
    for (Press& p : keys_named(sentence)) named.push_back(std::move(p));
  }
  for (const KeyRow& row : key_table()) {
    // Rows that do nothing need no mention, and a row for kAnyKey has no one key to look for.
    if (!runs_something(&row) || row.key == kAnyKey) continue;
    // The edits' Ctrl+A is what every Windows edit is expected to do.
    if (row.action.kind == ActionKind::SelectAll) continue;
    // The row's modifier rule is applied to the press as the guide writes it, so a row that
    // accepts several combinations needs just one of them named.
    const bool found = std::any_of(named.begin(), named.end(), [&](const Press& p) {
      return p.key.key == row.key && mods_fit(row.mods, p.key);
    });
    EXPECT_TRUE(found) << row_key_name(row) << " on the " << key_place_name(row.place) << " ("
                       << (row.walk == WalkCommand::None ? action_name(row.action.kind)
                                                         : explore::walk_command_name(row.walk))
                       << ")";
  }
}

// The legend's "Ctrl+E for Ctrl+Enter": what the terminal types, and the
// key it stands for.
std::vector<std::pair<std::string, std::string>> legend_pairs(const std::string& script) {
  // The body runs from the sub's opening line to the first closing brace alone on a line. If
  // either end isn't found the result is empty, which the caller's minimum count turns into a
  // failure.
  const std::size_t from = script.find("sub legend {");
  const std::size_t to = script.find("\n}\n", from);
  std::vector<std::pair<std::string, std::string>> out;
  if (from == std::string::npos || to == std::string::npos) return out;
  const std::string body = script.substr(from, to - from);
  // Takes the two names around " for ": "Ctrl+E for Ctrl+Enter" gives the pair "Ctrl+E" and
  // "Ctrl+Enter".
  static const std::regex kPair(R"(((?:Ctrl\+|Shift\+)*\w+) for ((?:Ctrl\+|Shift\+|Alt\+)*\w+))");
  for (std::sregex_iterator it(body.begin(), body.end(), kPair), end; it != end; ++it)
    out.emplace_back((*it)[1], (*it)[2]);
  return out;
}

// xdotool's name of a key of the guide's form: "Ctrl+Shift+Enter" is
// "ctrl+shift+Return".
std::string xdotool_name(std::string name) {
  std::string out;
  // Modifiers are taken off in this fixed order and added in lower case. For "Ctrl+Shift+Enter"
  // the output grows to "ctrl+shift+" and "Enter" is left.
  for (const char* mod : {"Ctrl+", "Shift+", "Alt+"}) {
    if (name.starts_with(mod)) {
      for (const char* c = mod; *c; ++c)
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
      name.erase(0, std::string_view(mod).size());
    }
  }
  // xdotool's key names are case-sensitive, so these three are spelled out before the general
  // lowering, which turns "L" into "l".
  if (name == "Enter") return out + "Return";
  if (name == "Tab") return out + "Tab";
  if (name == "Space") return out + "space";
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out + name;
}

TEST(TerminalLegend, NamesKeysOfTheTableAndTheForwarderSendsThemForTheSubstitutes) {
  // The length is passed explicitly, so the asset needs no terminating zero.
  const std::string script(reinterpret_cast<const char*>(assets::terminal_keys), assets::terminal_keys_size);
  const auto pairs = legend_pairs(script);
  // Stops the test if the legend was not found or lost pairs, since the loop below would otherwise
  // pass with little or nothing to check.
  ASSERT_GE(pairs.size(), 6u);

  // The bytes the forwarder sends as one key: "\x05" => 'ctrl+Return'.
  std::map<int, std::string> single;
  // The pattern looks for the escape as written in the script, a backslash, an x and two hex
  // digits, not for the byte itself. The "re" delimiter is needed because the pattern contains a
  // parenthesis followed by a quotation mark, which would end a plain raw string.
  static const std::regex kSingle(R"re("\\x([0-9a-f]{2})" => '([^']+)')re");
  for (std::sregex_iterator it(script.begin(), script.end(), kSingle), end; it != end; ++it)
    single[std::stoi((*it)[1], nullptr, 16)] = (*it)[2];

  for (const auto& [typed, meant] : pairs) {
    const std::vector<Press> presses = presses_of(meant);
    // One press exactly, because the forwarder sends one key for a byte; "keypad" would give two
    // and an unknown name none.
    ASSERT_EQ(presses.size(), 1u) << meant;
    // The legend names no screen, so it is enough that the key does something on one of them.
    const bool in_table = std::any_of(
        guide_screens().begin(), guide_screens().end(),
        [&](const GuideScreen& s) { return runs_something(find_key_row(presses[0].key, s.context)); });
    EXPECT_TRUE(in_table) << meant;

    // Ctrl with a letter is that letter's control code, Ctrl+Space NUL.
    ASSERT_TRUE(typed.starts_with("Ctrl+")) << typed;
    const std::string base = typed.substr(5);
    // "Ctrl+E" gives 'E' - 'A' + 1 = 5, the byte written "\x05". A longer base gives -1, which two
    // hex digits can't produce, so the next check fails for it.
    const int byte = base == "Space" ? 0 : base.size() == 1 ? base[0] - 'A' + 1 : -1;
    // Must come before the lookup with [], which would add an empty entry for a missing byte.
    ASSERT_TRUE(single.contains(byte)) << typed;
    EXPECT_EQ(single[byte], xdotool_name(meant)) << typed << " for " << meant;
  }
}

}  // namespace
}  // namespace vl::ui
