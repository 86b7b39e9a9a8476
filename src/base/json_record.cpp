// Decoding JSON objects into records: keys bound to fields, matched exactly or else by case
// folding, applied in document order.
#include "base/json.h"
#include "base/quote.h"
#include "base/unicode.h"

namespace corvane {
namespace {

// How the decoder names the kind of a value in its messages.
std::string kindName(const Json& value) {
  // A plain integer is just "number", while a number kept as text shows its literal, such as
  // "number 1e3".
  switch (value.type()) {
    case Json::Type::null: return "null";
    case Json::Type::boolean: return "bool";
    case Json::Type::integer: return "number";
    case Json::Type::number: return "number " + value.text();
    case Json::Type::string: return "string";
    case Json::Type::array: return "array";
    case Json::Type::object: return "object";
  }
  return "value";
}

Result<std::vector<std::string>> stringList(const Json& value, std::string_view key) {
  // A non-array fails with wanted "[]string", and a non-string item fails naming that item's kind
  // with wanted "string" under the same key.
  if (value.type() != Json::Type::array) return fail(jsonTypeError(value, "[]string", key));
  std::vector<std::string> list;
  list.reserve(value.items().size());
  for (const Json& item : value.items()) {
    if (item.type() != Json::Type::string) return fail(jsonTypeError(item, "string", key));
    list.push_back(item.text());
  }
  return list;
}

// The field whose key is `key`, else the first whose key folds to it, else null.
template <class Fields>
const JsonRecord::Apply* findField(const Fields& fields, std::string_view key) {
  // An exact match wins even when a folded match came earlier; among folded matches the first
  // registered wins. With fields "Name" and "name", key "NAME" picks "Name" and key "name" picks
  // "name".
  const JsonRecord::Apply* folded = nullptr;
  for (const auto& [fieldKey, apply] : fields) {
    if (fieldKey == key) return &apply;
    if (folded == nullptr && equalFold(fieldKey, key)) folded = &apply;
  }
  return folded;
}

}  // namespace

Error jsonTypeError(const Json& value, std::string_view wanted, std::string_view field) {
  return Error("json: cannot unmarshal " + kindName(value) + " into field " + std::string(field) +
                   " of type " + std::string(wanted),
               ErrorKind::invalidArgument);
}

// A null leaves a text, number, flag or time as it was, as if the key were absent.
JsonRecord& JsonRecord::field(std::string_view key, std::string& out) {
  // The key is copied because the view may not outlive this call, while out is held by reference,
  // so the bound variable must outlive every decode.
  return field(key, [&out, key = std::string(key)](const Json& value) -> Status {
    if (value.isNull()) return ok();
    if (value.type() != Json::Type::string) return fail(jsonTypeError(value, "string", key));
    out = value.text();
    return ok();
  });
}

JsonRecord& JsonRecord::field(std::string_view key, int64_t& out) {
  return field(key, [&out, key = std::string(key)](const Json& value) -> Status {
    if (value.isNull()) return ok();
    // Only whole integers pass; a number kept as text (fraction, exponent or beyond int64) fails
    // with its literal in the message.
    if (value.type() != Json::Type::integer) return fail(jsonTypeError(value, "int64", key));
    out = value.integer();
    return ok();
  });
}

JsonRecord& JsonRecord::field(std::string_view key, bool& out) {
  return field(key, [&out, key = std::string(key)](const Json& value) -> Status {
    if (value.isNull()) return ok();
    if (value.type() != Json::Type::boolean) return fail(jsonTypeError(value, "bool", key));
    out = value.boolean();
    return ok();
  });
}

JsonRecord& JsonRecord::field(std::string_view key, Time& out) {
  return field(key, [&out, key = std::string(key)](const Json& value) -> Status {
    if (value.isNull()) return ok();
    if (value.type() != Json::Type::string) return fail(jsonTypeError(value, "Time", key));
    // A malformed time fails with the time parser's own error, unwrapped.
    auto parsed = parseRFC3339(value.text());
    if (!parsed) return fail(parsed.error());
    out = *parsed;
    return ok();
  });
}

JsonRecord& JsonRecord::field(std::string_view key, std::vector<std::string>& out) {
  return field(key, [&out, key = std::string(key)](const Json& value) -> Status {
    // For a list, null clears it rather than leaving it as it was.
    if (value.isNull()) {
      out.clear();
      return ok();
    }
    auto list = stringList(value, key);
    if (!list) return fail(list.error());
    out = std::move(*list);
    return ok();
  });
}

JsonRecord& JsonRecord::field(std::string_view key, std::optional<std::vector<std::string>>& out) {
  return field(key, [&out, key = std::string(key)](const Json& value) -> Status {
    if (value.isNull()) {
      // Null makes the list absent, which stays distinct from an empty [].
      out.reset();
      return ok();
    }
    auto list = stringList(value, key);
    if (!list) return fail(list.error());
    out = std::move(*list);
    return ok();
  });
}

JsonRecord& JsonRecord::field(std::string_view key, Apply apply) {
  // Fields keep registration order, which findField uses among folded matches; a repeated key adds
  // a second entry that an exact match never reaches.
  fields_.emplace_back(std::string(key), std::move(apply));
  return *this;
}

Status JsonRecord::decode(const Json& value, UnknownKeys unknown) const {
  // A null record changes nothing, as if the object were absent.
  if (value.isNull()) return ok();
  if (value.type() != Json::Type::object) {
    return fail("json: cannot unmarshal " + kindName(value) + " into " + typeName_,
                ErrorKind::invalidArgument);
  }
  // Members apply in document order, so a repeated key applies each time and the last value wins.
  // A failure stops before later keys, but fields already applied keep their new values.
  for (const auto& [key, member] : value.members()) {
    const Apply* apply = findField(fields_, key);
    if (apply == nullptr) {
      if (unknown == UnknownKeys::ignore) continue;
      return fail("json: unknown field " + quote(key), ErrorKind::invalidArgument);
    }
    if (Status applied = (*apply)(member); !applied) return applied;
  }
  return ok();
}

}  // namespace corvane
