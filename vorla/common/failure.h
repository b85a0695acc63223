// How vorla reports a failure. One value says what failed, where in it and why; the subcommand
// that meets it prints it once, at the edge, as one line "vorla SUBCOMMAND: MESSAGE" on standard
// error, and exits with its status. Nothing below the subcommand prints a failure.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <utility>

namespace Vorla {

// Exit statuses of a subcommand.
inline constexpr int kExitFailed = 1;    // the work could not be done
inline constexpr int kExitBadUsage = 2;  // the command line asked for something wrong

// Where in what failed the failure lies.
struct Place {
  enum class Unit : uint8_t { kNone, kRecord, kLine, kRow, kByte };
  Unit unit = Unit::kNone;
  uint64_t number = 0;  // records and lines count from 1, rows and byte offsets from 0
  std::string column;   // the column of the cell the failure is about; empty for none

  static Place Record(uint64_t n) { return {Unit::kRecord, n, {}}; }
  static Place Line(uint64_t n) { return {Unit::kLine, n, {}}; }
  static Place Row(uint64_t n) { return {Unit::kRow, n, {}}; }
  static Place Byte(uint64_t offset) { return {Unit::kByte, offset, {}}; }
  Place InColumn(std::string name) && {
    column = std::move(name);
    return std::move(*this);
  }
};

struct Failure {
  Failure() = default;
  Failure(std::string what_, std::string why_, int status_ = kExitFailed)
      : what(std::move(what_)), why(std::move(why_)), status(status_) {}
  Failure(std::string what_, Place where_, std::string why_, bool aboutPlace_ = false)
      : what(std::move(what_)), where(std::move(where_)), why(std::move(why_)), aboutPlace(aboutPlace_) {}

  std::string what;  // what failed: a file, an option as given; empty when `why` says it all
  Place where;
  std::string why;
  // How `why` reads beside its place: as a statement about it ("record 7 has 3 fields"), or as
  // something found there ("a quote inside an unquoted field in record 7", "line 7: invalid
  // JSON").
  bool aboutPlace = false;
  int status = kExitFailed;

  // The message: "WHAT: " (when there is a what), then the reason at its place:
  //   in a column      "record 7, column 'x': WHY" (any unit)
  //   about the place  "record 7 WHY", "row 7 WHY"
  //   found there      "WHY in record 7", "line 7: WHY", "row 7: WHY", "WHY at byte 7"
  std::string Message() const;
};

// A failure of the command line.
inline Failure BadUsage(std::string what, std::string why) {
  return {std::move(what), std::move(why), kExitBadUsage};
}

// The failure an exception stands for: "out of memory" for std::bad_alloc, else its what();
// "an unexpected failure" for an exception of no standard type. REQUIRES: `thrown` is not null.
Failure FailureOfException(const std::exception_ptr& thrown);

// What a step that can fail returns: nothing when it went well, else its failure.
class [[nodiscard]] Status {
 public:
  Status() = default;
  // Implicit, so that a step returns a Failure where its Status is due.
  Status(Failure failure) : failure_(std::move(failure)) {}

  bool Ok() const { return !failure_.has_value(); }
  explicit operator bool() const { return Ok(); }
  // REQUIRES: !Ok().
  const Failure& Error() const { return *failure_; }
  Failure& Error() { return *failure_; }

 private:
  std::optional<Failure> failure_;
};

// Prints `failure` as "vorla SUBCOMMAND: MESSAGE" on standard error; returns its exit status.
int Report(const char* subcommand, const Failure& failure);

// Prints `warning` as "vorla SUBCOMMAND: warning: WARNING" on standard error.
void ReportWarning(const char* subcommand, const std::string& warning);

}  // namespace Vorla
