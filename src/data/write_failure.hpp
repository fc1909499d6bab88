#pragma once

// Why a write failed, in plain words, from the system's error code at the
// end of "{message} (os error {code})" and from what stands in the data
// folder's way; and the sentences that tell the user.

#include <string>
#include <string_view>
#include <vector>

namespace vl {

// Whether a refused replace may succeed a moment later: another program
// (a backup tool, a virus scanner) holds the target open for a while.
bool worth_retrying(std::string_view error);

// Whether a failed read's `error` says that another program holds the file.
bool held_by_another_program(std::string_view error);
// before + why + after in at most 300 characters, `why` being "another
// program is using the file. The system said: {error}" for a file another
// program holds, else the error as it is.
std::string not_read_sentence(std::string_view before, std::string_view error, std::string_view after);

// The error of a write refused because the file it would replace could not
// be read in this run: write_failure_reason says so and quotes `read_error`.
std::string not_read_refusal(std::string_view read_error);

// Why a write of `file_name` failed (`error` as the store returned it), in
// plain words, then the system's own text: "the disk is full. The system
// said: {error}".
std::string write_failure_reason(std::string_view file_name, std::string_view error);
// "{thing} was not saved: {reason}." ("The bookmark", "The session", ...)
std::string not_saved_sentence(std::string_view thing, std::string_view file_name, std::string_view error);
// "{thing} is not kept for offline use: {reason}." ("The route", "The map")
std::string not_kept_sentence(std::string_view thing, std::string_view file_name, std::string_view error);

// A cache that could not be written is told once a run per `thing` (a
// short key such as "address"): `sentence` waits for the user-interface
// thread, which takes the waiting ones in order.
void report_not_kept(std::string_view thing, std::string sentence);
std::vector<std::string> take_not_kept_notices();
// For tests: every thing may be told again.
void forget_not_kept_notices();

}  // namespace vl
