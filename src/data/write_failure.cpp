/*
 * Turns the text of a failed write into a sentence for the user, and holds back repeats of the
 * same notice. A system code is read from the end of the text and sorted into a fault, which picks
 * the wording and decides whether a retry is worthwhile. write_failure_reason looks at what stands
 * on the disk before it goes by the code, and the "not saved" and "not kept" sentences wrap its
 * answer. Separately, notices queue under one mutex until they are taken, each thing once a run
 * unless the record is cleared.
 */
#include "data/write_failure.hpp"

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <utility>

#include "common/failure_text.hpp"
#include "data/atomic_write.hpp"
#include "data/system.hpp"

namespace vl {

namespace fs = std::filesystem;

namespace {

// The system's code at the end of "{message} (os error {code})".
std::optional<long> os_error_code(std::string_view error) {
  constexpr std::string_view kMark = " (os error ";
  const std::size_t at = error.rfind(kMark);
  // The mark ends in a space, so a text that ends in ')' leaves at least that bracket after it to
  // drop. "x (os error 112)" gives 112; a sign, a letter or an empty number gives no code.
  if (at == std::string_view::npos || !error.ends_with(')')) return std::nullopt;
  std::string_view digits = error.substr(at + kMark.size());
  digits.remove_suffix(1);
  if (digits.empty()) return std::nullopt;
  long code = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    code = code * 10 + (c - '0');
  }
  return code;
}

std::string_view fault_words(WriteFault fault) {
  switch (fault) {
    case WriteFault::DiskFull:
      return "the disk is full";
    case WriteFault::Denied:
      return "the data folder may not be written to";
    case WriteFault::ReadOnly:
      return "the disk is read-only";
    case WriteFault::FileInTheWay:
      return "a file stands where the data folder should be";
    case WriteFault::NotFound:
      return "the data folder's place could not be found";
    case WriteFault::InUse:
      return "another program is using the file";
    case WriteFault::DiskError:
      return "the disk could not be written";
    case WriteFault::Other:
      break;
  }
  return "the system refused to write it";
}

// Whether the data folder or one of its parents is a file.
constexpr std::string_view kNotReadRefusal = "not written over, as it could not be read: ";

// Climbs from the folder to the nearest path that exists and judges only that one, since missing
// levels say nothing. With /a/b a file and /a/b/c asked for, c is not found and b answers true. A
// root is its own parent, so the loop has to stop there itself.
bool file_in_the_folder_path(const fs::path& dir) {
  for (fs::path p = dir; !p.empty(); p = p.parent_path()) {
    std::error_code ec;
    const fs::file_status status = fs::status(p, ec);
    if (fs::exists(status)) return !fs::is_directory(status);
    if (p == p.parent_path()) break;
  }
  return false;
}

}  // namespace

// A text without a code is never worth a retry.
bool worth_retrying(std::string_view error) {
  const std::optional<long> code = os_error_code(error);
  if (!code) return false;
  const WriteFault fault = write_fault(*code);
  return fault == WriteFault::InUse || fault == WriteFault::Denied;
}

bool held_by_another_program(std::string_view error) {
  const std::optional<long> code = os_error_code(error);
  return code && write_fault(*code) == WriteFault::InUse;
}

std::string not_read_sentence(std::string_view before, std::string_view error, std::string_view after) {
  if (!held_by_another_program(error)) return failure_sentence(before, error, after);
  return failure_sentence(
      std::string(before) + std::string(fault_words(WriteFault::InUse)) + ". The system said: ", error,
      after);
}

std::string not_read_refusal(std::string_view read_error) {
  return std::string(kNotReadRefusal) + std::string(read_error);
}

std::string write_failure_reason(std::string_view file_name, std::string_view error) {
  // Tested first, because the quoted read error may carry a system code of its own, which would
  // otherwise be worded as a write fault.
  if (error.starts_with(kNotReadRefusal)) {
    error.remove_prefix(kNotReadRefusal.size());
    return failure_sentence("the file could not be read, so it is left as it is. The system said: ", error);
  }
  std::string_view words;
  const fs::path dir = resolve_data_dir();
  std::error_code ec;
  // What stands in the way tells more than a code, which on Windows reads
  // access denied for a folder in a file's place.
  if (file_in_the_folder_path(dir)) {
    words = "a file stands where the data folder should be";
  } else if (fs::is_directory(dir / utf8_path(file_name), ec)) {
    words = "a folder stands where the file should be";
  } else if (std::optional<long> code = os_error_code(error)) {
    words = fault_words(write_fault(*code));
  } else {
    words = fault_words(WriteFault::Other);
  }
  return failure_sentence(std::string(words) + ". The system said: ", error);
}

std::string not_saved_sentence(std::string_view thing, std::string_view file_name, std::string_view error) {
  std::string sentence = std::string(thing) + " was not saved: " + write_failure_reason(file_name, error);
  // A text ending in "(os error 112)" gets its full stop here; one that already has it is not
  // given a second.
  if (!sentence.ends_with('.')) sentence += '.';
  return sentence;
}

std::string not_kept_sentence(std::string_view thing, std::string_view file_name, std::string_view error) {
  std::string sentence =
      std::string(thing) + " is not kept for offline use: " + write_failure_reason(file_name, error);
  if (!sentence.ends_with('.')) sentence += '.';
  return sentence;
}

namespace {

struct NotKeptNotices {
  std::mutex guard;
  std::set<std::string, std::less<>> said;  // the things already told of in this run
  std::vector<std::string> waiting;
};
NotKeptNotices& not_kept_notices() {
  // Never destroyed, so a thread that reports while the program exits still finds a live mutex.
  static auto& notices = *new NotKeptNotices;
  return notices;
}

}  // namespace

void report_not_kept(std::string_view thing, std::string sentence) {
  NotKeptNotices& n = not_kept_notices();
  std::lock_guard lock(n.guard);
  // A thing told once is dropped from then on, even with a different sentence and even after its
  // notice was taken.
  if (!n.said.insert(std::string(thing)).second) return;
  n.waiting.push_back(std::move(sentence));
}

std::vector<std::string> take_not_kept_notices() {
  NotKeptNotices& n = not_kept_notices();
  std::lock_guard lock(n.guard);
  // Empties the queue but leaves `said` alone, which is what keeps a taken notice from coming
  // back.
  return std::exchange(n.waiting, {});
}

void forget_not_kept_notices() {
  NotKeptNotices& n = not_kept_notices();
  std::lock_guard lock(n.guard);
  n.said.clear();
  n.waiting.clear();
}

}  // namespace vl
