/*
 * Gives the scheduled and monitor passes a path beside the configuration and sums up a pass's
 * errors.
 */
#include "unattended/pass.h"

namespace corvane {

std::string besideConfig(const std::string& configPath, std::string_view name) {
  PathFlavour flavour = hostFlavour();
  return joinPath(flavour, parentPath(flavour, configPath), name);
}

// For example, two job errors and a failed final write give three errors joined in that order.
Status passResult(std::vector<Error> collected, const Status& finalWrite) {
  if (!finalWrite) collected.push_back(finalWrite.error());
  if (collected.empty()) return ok();
  if (collected.size() == 1) return fail(collected.front());
  return fail(joinErrors(std::move(collected)));
}

}  // namespace corvane
