// Serialization of one column's format record into a nested stream, the form
// it takes inside the "ColFormat" record of a stored table.
#include "table/column_format.h"

// Record order is part of the stored table: "Code", "Formula", "Theme",
// "Reference", "DisplayName". MiniFrad::PreAllocateInfo relies on these five
// records and their key lengths when it sizes the "ColFormat" record.
ByteStream ColumnFormat::ToByteStream() const {
  ByteStream stream(false);
  stream.AddString("Code", Code);
  stream.AddString("Formula", Formula);
  stream.AddInt32Vector("Theme", Theme);
  stream.AddString("Reference", Reference);
  stream.AddString("DisplayName", DisplayName);
  return stream;
}
