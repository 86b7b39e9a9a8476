// Reading the two pass documents: the file's JSON text decoded into a record, and members that
// map job names to entries.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "base/error.h"
#include "base/json.h"
#include "platform/file_system.h"

namespace corvane {

// Reads `path` and hands its first JSON value to `decode`. A read error comes back unchanged;
// a parse error before `decode` runs.
Status readStateDocument(FileSystem& fs, const std::string& path, const std::function<Status(const Json&)>& decode);

// A record field holding an object from job names to entries, each decoded into a fresh entry
// by `decodeEntry` (a later repeated name wins). null leaves no entries. An entry that fails
// to decode is kept as far as it got, and its error ends the decoding.
template <class Entry>
JsonRecord::Apply mapField(std::map<std::string, Entry>& out, std::string wanted,
                           Status (*decodeEntry)(const Json&, Entry&)) {
  return [&out, wanted = std::move(wanted), decodeEntry](const Json& value) -> Status {
    out.clear();
    if (value.isNull()) return ok();
    if (value.type() != Json::Type::object) return fail(jsonTypeError(value, wanted, "jobs"));
    for (const auto& [name, item] : value.members()) {
      Entry entry;
      Status decoded = decodeEntry(item, entry);
      out[name] = std::move(entry);
      if (!decoded) return decoded;
    }
    return ok();
  };
}

}  // namespace corvane
