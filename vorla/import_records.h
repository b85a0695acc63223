// The records of vorla import's input, whole: the readers hand over a record field by field,
// and each pass of the import looks at a record only once it is complete, so that a record
// of the wrong width can be skipped before any of its fields counted.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vorla/csv.h"

namespace Vorla {

// The longest field text a record keeps: more than any cell holds. A longer field keeps its
// first bytes and its true length, so that a huge field never takes its size in memory twice.
inline constexpr size_t kKeptFieldBytes = 65536;

class ImportRecord {
 public:
  size_t Size() const { return lengths_.size(); }
  // The field's text, cut to kKeptFieldBytes when longer.
  std::string_view Text(size_t field) const {
    return std::string_view(bytes_).substr(begins_[field], std::min<uint64_t>(lengths_[field], kKeptFieldBytes));
  }
  // The length of the field as read; beyond kKeptFieldBytes the text is cut.
  uint64_t Length(size_t field) const { return lengths_[field]; }
  // False for a null: an unquoted empty CSV field, a JSON null or missing key.
  bool Present(size_t field) const { return present_[field] != 0; }

  void Add(const CsvField& field) {
    begins_.push_back(bytes_.size());
    lengths_.push_back(field.text.size());
    present_.push_back(field.present ? 1 : 0);
    bytes_.append(field.text.substr(0, kKeptFieldBytes));
  }
  void Clear() {
    bytes_.clear();
    begins_.clear();
    lengths_.clear();
    present_.clear();
  }

 private:
  std::string bytes_;
  std::vector<size_t> begins_;
  std::vector<uint64_t> lengths_;
  std::vector<unsigned char> present_;
};

// What a pass does with each complete record; false stops the read, the reason left with the
// receiver.
class RecordReceiver {
 public:
  virtual bool Record(const ImportRecord& record) = 0;

 protected:
  ~RecordReceiver() = default;
};

// A CsvSink (the readers' callbacks) that gathers each record and hands it over complete.
class RecordCollector {
 public:
  explicit RecordCollector(RecordReceiver& receiver) : receiver_(receiver) {}
  CsvSink Sink() {
    return {this,
            [](void* c, const CsvField& f) {
              static_cast<RecordCollector*>(c)->record_.Add(f);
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
  ImportRecord record_;
};

}  // namespace Vorla
