/*
 * Checks the three parts of failure reporting: how a Failure becomes its one-line message for each
 * kind of place, what Report writes and returns, and how a Status and an exception become
 * failures. The message cases are one table of Failures paired with their expected text, covering
 * no place, each unit, a column, and the "about the place" form. Report is run under output
 * capture to show that standard output stays empty. The exception cases show which standard
 * exceptions collapse to "out of memory" and what an exception of no standard type reads as.
 */
#include "vorla/common/failure.h"

#include <gtest/gtest.h>

#include <exception>
#include <new>
#include <stdexcept>

#include "testing/capture.h"

namespace Vorla {
namespace {

// Uses the constructor with a place, which sets no status, so every failure built here keeps
// kExitFailed.
Failure At(const char* what, Place where, const char* why, bool aboutPlace = false) {
  return {what, std::move(where), why, aboutPlace};
}

TEST(FailureTest, TheMessagePutsTheReasonAtItsPlace) {
  const struct {
    Failure failure;
    const char* message;
  } cases[] = {
      {At("", {}, "--max-gap needs --speed"), "--max-gap needs --speed"},
      {At("data.csv", {}, "no records, so no columns"), "data.csv: no records, so no columns"},
      {At("data.csv", Place::Record(7), "has 3 fields, expected 4", true), "data.csv: record 7 has 3 fields, expected 4"},
      {At("data.csv", Place::Record(3), "a quote inside an unquoted field"),
       "data.csv: a quote inside an unquoted field in record 3"},
      {At("e.jsonl", Place::Line(2), "invalid JSON: TAPE_ERROR"), "e.jsonl: line 2: invalid JSON: TAPE_ERROR"},
      {At("e.jsonl", Place::Line(2).InColumn("x"), "'a' is not a INT"), "e.jsonl: line 2, column 'x': 'a' is not a INT"},
      {At("", Place::Row(0).InColumn("t"), "no event time"), "row 0, column 't': no event time"},
      {At("", Place::Row(12), "has a cell that cannot be read", true), "row 12 has a cell that cannot be read"},
      {At("", Place::Row(12), "cannot be read"), "row 12: cannot be read"},
      {At("t.vorla", Place::Byte(40), "a record runs past the end"), "t.vorla: a record runs past the end at byte 40"},
  };
  // Messages are compared whole, so a change of spacing or punctuation in Placed breaks a case.
  for (const auto& c : cases) EXPECT_EQ(c.failure.Message(), c.message);
}

TEST(FailureTest, ReportPrintsOneLineOnStandardErrorAndGivesTheStatus) {
  int status = 0;
  const testsupport::Captured printed =
      testsupport::CaptureOutput([&] { status = Report("stream", BadUsage("--stats out/s.json", "cannot create the file")); });
  EXPECT_EQ(status, kExitBadUsage);
  EXPECT_EQ(printed.out, "");
  EXPECT_EQ(printed.err, "vorla stream: --stats out/s.json: cannot create the file\n");
}

TEST(FailureTest, AStatusIsOkUntilItHoldsAFailure) {
  const Status fine;
  EXPECT_TRUE(fine.Ok());
  // The Failure converts implicitly to a failed Status.
  const Status failed = Failure{"x", "why"};
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.Error().Message(), "x: why");
  EXPECT_EQ(failed.Error().status, kExitFailed);
}

TEST(FailureTest, AnExceptionSaysWhatFailed) {
  const struct {
    const char* name;
    std::exception_ptr thrown;
    const char* message;
  } cases[] = {
      {"memory", std::make_exception_ptr(std::bad_alloc()), "out of memory"},
      {"an array too long", std::make_exception_ptr(std::bad_array_new_length()), "out of memory"},
      {"a standard exception", std::make_exception_ptr(std::runtime_error("the disk went away")),
       "the disk went away"},
      {"anything else", std::make_exception_ptr(42), "an unexpected failure"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Failure failure = FailureOfException(c.thrown);
    EXPECT_EQ(failure.Message(), c.message);
    EXPECT_EQ(failure.status, kExitFailed);
  }
}

}  // namespace
}  // namespace Vorla
