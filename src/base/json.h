// One JSON value type for writing and reading. Objects keep their members in order (and, when
// read, every occurrence of a repeated key), so a record is written in declared order and read
// in document order. formatJSON applies the system's conventions: <, > and & as \u003c, \u003e
// and \u0026, U+2028 and U+2029 escaped, invalid UTF-8 as U+FFFD, and either the compact form or
// two-space indentation with one blank after each colon and [] for an empty list.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/time.h"

namespace corvane {

class Json {
 public:
  enum class Type { null, boolean, integer, number, string, array, object };
  using Member = std::pair<std::string, Json>;

  Json() = default;  // null
  Json(std::nullptr_t) {}
  Json(bool b) : type_(Type::boolean), bool_(b) {}
  Json(int v) : Json(static_cast<int64_t>(v)) {}
  Json(int64_t v) : type_(Type::integer), int_(v) {}
  Json(std::string s) : type_(Type::string), text_(std::move(s)) {}
  Json(std::string_view s) : Json(std::string(s)) {}
  Json(const char* s) : Json(std::string(s)) {}
  Json(const Time& t);  // RFC 3339 text
  Json(const std::vector<std::string>& list);
  // An absent list is null, an empty one [].
  Json(const std::optional<std::vector<std::string>>& list);

  static Json array(std::vector<Json> items = {});
  static Json object(std::vector<Member> members = {});
  // A number as the reader met it (fraction or exponent), kept as text.
  static Json number(std::string text);

  Type type() const { return type_; }
  bool isNull() const { return type_ == Type::null; }
  bool boolean() const { return bool_; }
  int64_t integer() const { return int_; }
  // The text of a string, or the literal of a number.
  const std::string& text() const { return text_; }
  const std::vector<Json>& items() const { return items_; }
  const std::vector<Member>& members() const { return members_; }
  std::vector<Json>& items() { return items_; }
  std::vector<Member>& members() { return members_; }

  // Appends a member to an object.
  Json& add(std::string key, Json value);
  // Appends a member unless the value is empty: false, 0, "", null, [] or {}.
  Json& addUnlessEmpty(std::string key, Json value);
  // Appends an item to an array.
  Json& push(Json value);

  bool isEmptyValue() const;

 private:
  Type type_ = Type::null;
  bool bool_ = false;
  int64_t int_ = 0;
  std::string text_;
  std::vector<Json> items_;
  std::vector<Member> members_;
};

enum class JsonStyle { compact, indented };

// Encodes with the system's conventions; `indented` is two spaces per level, no prefix, and no
// line break after the closing bracket.
std::string formatJSON(const Json& value, JsonStyle style);
// Appends a JSON string literal for `text` with the system's escapes.
void appendJSONString(std::string& out, std::string_view text);

// Decodes the first JSON value of `text`; anything after it is not examined.
Result<Json> parseJSON(std::string_view text);

// Decoding of records. Fields are matched to keys exactly, else by simple case folding; keys
// are applied in document order, so a later value wins.
class JsonRecord {
 public:
  using Apply = std::function<Status(const Json&)>;

  explicit JsonRecord(std::string typeName) : typeName_(std::move(typeName)) {}

  JsonRecord& field(std::string_view key, std::string& out);
  JsonRecord& field(std::string_view key, int64_t& out);
  JsonRecord& field(std::string_view key, bool& out);
  JsonRecord& field(std::string_view key, Time& out);
  JsonRecord& field(std::string_view key, std::vector<std::string>& out);
  JsonRecord& field(std::string_view key, std::optional<std::vector<std::string>>& out);
  JsonRecord& field(std::string_view key, Apply apply);

  enum class UnknownKeys { ignore, refuse };
  // Applies the members of `value`, which must be an object or null (null changes nothing).
  // With `refuse`, a key that matches no field fails with "json: unknown field %q".
  Status decode(const Json& value, UnknownKeys unknown = UnknownKeys::ignore) const;

 private:
  std::string typeName_;
  std::vector<std::pair<std::string, Apply>> fields_;
};

// A decoding error for a value of the wrong type, in the decoder's words.
Error jsonTypeError(const Json& value, std::string_view wanted, std::string_view field);

}  // namespace corvane
