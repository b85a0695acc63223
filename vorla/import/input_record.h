// The records of vorla import's input, whole: the readers hand over a record field by field,
// and each pass of the import looks at a record only once it is complete, so that a record
// of the wrong width can be skipped before any of its fields counted. A pass that refuses a
// record says why without knowing where the record is; the reader places it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vorla/common/failure.h"
#include "vorla/import/field_sink.h"

namespace Vorla {

// The longest field text a record keeps: more than any cell holds. A longer field keeps its
// first bytes and its true length, so that a huge field never takes its size in memory twice.
inline constexpr size_t kKeptFieldBytes = 65536;

class InputRecord {
 public:
  size_t Size() const { return fields_.size(); }
  // The field's text, cut to kKeptFieldBytes when longer.
  std::string_view Text(size_t field) const {
    const Field& f = fields_[field];
    const size_t kept = static_cast<size_t>(std::min<uint64_t>(f.length, kKeptFieldBytes));
    return f.view != nullptr ? std::string_view(f.view, kept)
                             : std::string_view(bytes_).substr(f.begin, kept);
  }
  // The length of the field as read; beyond kKeptFieldBytes the text is cut.
  uint64_t Length(size_t field) const { return fields_[field].length; }
  // False for a null: an unquoted empty CSV field, a JSON null or missing key.
  bool Present(size_t field) const { return fields_[field].present; }

  // A field whose text lies within `lasting` (the input, which outlives the record) is
  // viewed where it lies; any other is copied.
  void Add(const InputField& field, std::string_view lasting) {
    const char* at = field.text.data();
    const bool inside = at >= lasting.data() && at + field.text.size() <= lasting.data() + lasting.size();
    if (inside && !field.text.empty()) {
      fields_.push_back({at, 0, field.text.size(), field.present});
      return;
    }
    fields_.push_back({nullptr, bytes_.size(), field.text.size(), field.present});
    bytes_.append(field.text.substr(0, kKeptFieldBytes));
  }
  void Clear() {
    bytes_.clear();
    fields_.clear();
  }

 private:
  struct Field {
    const char* view;  // the text where it lies, or null when it is in bytes_
    size_t begin;      // where it starts in bytes_
    uint64_t length;
    bool present;
  };
  std::string bytes_;
  std::vector<Field> fields_;
};

// What a pass does with each complete record.
class RecordReceiver {
 public:
  // Takes one record; false stops the read, Refusal then saying why.
  virtual bool Record(const InputRecord& record) = 0;
  // Why the read was stopped: the refusal, placed `at` the record that was handed over (which
  // the reader knows) unless it is about the input as a whole.
  Failure Refusal(const Place& at) const;

 protected:
  ~RecordReceiver() = default;
  // Each stops the read: for the record at hand, said of it as a whole ("has 3 fields, expected
  // 4") or of its cell in `column`; or for the input as a whole, whatever the record.
  bool RefuseRecord(std::string why);
  bool RefuseCell(std::string column, std::string why);
  bool RefuseInput(std::string why);

 private:
  Failure refusal_;
  bool aboutRecord_ = false;
};

// A FieldSink (the readers' callbacks) that gathers each record of `input` and hands it over
// complete; texts that lie in `input` are not copied.
class RecordCollector {
 public:
  RecordCollector(RecordReceiver& receiver, std::string_view input) : receiver_(receiver), input_(input) {}
  FieldSink Sink() {
    return {this,
            [](void* c, const InputField& f) {
              auto* self = static_cast<RecordCollector*>(c);
              self->record_.Add(f, self->input_);
              return true;
            },
            [](void* c) {
              auto* self = static_cast<RecordCollector*>(c);
              const bool go_on = self->receiver_.Record(self->record_);
              self->record_.Clear();
              return go_on;
            }};
  }

 private:
  RecordReceiver& receiver_;
  std::string_view input_;
  InputRecord record_;
};

}  // namespace Vorla
