// What vorla import's readers (csv_reader.h, jsonl_reader.h) have in common: the field they
// hand over, the sink that takes the fields of each record in order, and how a read ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "vorla/common/failure.h"

namespace Vorla {

// One field as the sink sees it. `present` tells a null (an unquoted empty CSV field, a JSON
// null or missing key: no text) from a text, which may be empty. `text` views the input or a
// buffer of the reader's and is valid only during the call.
struct InputField {
  std::string_view text;
  bool present;
};

// Receives the records in order: Field once per field, EndRecord once per record. Either may
// return false to stop the read.
struct FieldSink {
  void* context;
  bool (*Field)(void* context, const InputField& field);
  bool (*EndRecord)(void* context);
  // When set, called about every MiB of input and at the end with the bytes read so far and
  // the total.
  void (*Progress)(void* context, size_t done, size_t total) = nullptr;
};

// How a read ended. Places count the text's records or lines from 1.
struct ReadResult {
  uint64_t records = 0;  // records whose EndRecord took them
  uint64_t skipped = 0;  // bad lines passed over (JSON Lines read with skipBad)
  // A sink callback stopped the read, at the record or line `stoppedAt`; why is the sink's to
  // say.
  bool stopped = false;
  Place stoppedAt;
  // The text's own failure, at its record or line.
  Status status;

  // The text was read to its end.
  bool Ok() const { return status.Ok() && !stopped; }
};

}  // namespace Vorla
