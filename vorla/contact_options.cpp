// The first-contact options (see contact_options.h).
#include "vorla/contact_options.h"

namespace Vorla {

// Registers the same --connect-timeout and --verbose options as AddConnectOptions, but into
// separate variables. Both variables must outlive the parse, and each keeps its value when its
// option is absent.
void AddContactOptions(CLI::App& command, uint64_t& connectTimeoutMs, bool& verbose) {
  command.add_option("--connect-timeout", connectTimeoutMs,
                     "Milliseconds to wait for the cluster's first answer before giving up with the reason "
                     "(default 10000)");
  command.add_flag("--verbose", verbose,
                   "Show librdkafka's own log lines as they are, instead of one vorla line per problem with "
                   "repeats folded");
}

}  // namespace Vorla
