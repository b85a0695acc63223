// vorla import (see import.h): one Importer run, its failure or what it skipped told once.
#include "vorla/import/import.h"

#include <cstdio>

#include "vorla/import/importer.h"

namespace Vorla {

int RunImport(const ImportOptions& options) {
  Importer importer(options);
  if (const Status done = importer.Run(); !done) return Report("import", done.Error());
  if (const uint64_t skipped = importer.Skipped(); skipped != 0) {
    std::fprintf(stderr, "vorla import: skipped %llu bad %s%s\n", static_cast<unsigned long long>(skipped),
                 UnitName(importer.Settings().format), skipped == 1 ? "" : "s");
  }
  return 0;
}

}  // namespace Vorla
