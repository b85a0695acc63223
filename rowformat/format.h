// The row formats: how each row of a table becomes one message or one line.
#pragma once

namespace RowFormat {

enum class Format {
  kMessages,  // the row message kelvokgen publishes (message_encoder.h)
  kJson,      // one strict JSON object
  kCsv,       // one RFC 4180 record
};

}  // namespace RowFormat
