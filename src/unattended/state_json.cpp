/*
 * Reads a state file, parses its JSON and hands the value to the caller's decoder, returning the
 * first error.
 */
#include "unattended/state_json.h"

namespace corvane {

Status readStateDocument(FileSystem& fs, const std::string& path, const std::function<Status(const Json&)>& decode) {
  auto text = fs.readFile(path);
  if (!text) return fail(text.error());
  auto document = parseJSON(*text);
  if (!document) return fail(document.error());
  return decode(*document);
}

}  // namespace corvane
