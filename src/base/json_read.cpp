// Reading JSON text into a Json tree. The parser is nlohmann's, driven through its event
// interface so that objects keep every member in document order, repeated keys included.
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/unicode.h"

namespace corvane {
namespace {

using nlohmann::json;

// Deeper documents are refused: nothing this program reads nests more than a few levels, and
// a tree is copied and destroyed recursively.
constexpr size_t kMaxDepth = 1000;

class TreeBuilder {
 public:
  bool null() { return put(Json()); }
  bool boolean(bool value) { return put(Json(value)); }
  bool number_integer(json::number_integer_t value) { return put(Json(static_cast<int64_t>(value))); }
  bool number_unsigned(json::number_unsigned_t value) {
    // Beyond int64 the literal is kept, so that a field that wants an integer can say which
    // number did not fit.
    if (value > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
      return put(Json::number(std::to_string(value)));
    }
    return put(Json(static_cast<int64_t>(value)));
  }
  bool number_float(json::number_float_t, const json::string_t& literal) {
    return put(Json::number(literal));
  }
  bool string(json::string_t& value) { return put(Json(std::move(value))); }
  bool binary(json::binary_t&) { return false; }  // never produced by JSON text
  bool start_object(size_t) { return open(Json::object()); }
  bool key(json::string_t& key) {
    key_ = std::move(key);
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(size_t) { return open(Json::array()); }
  bool end_array() { return close(); }
  bool parse_error(size_t, const std::string&, const nlohmann::detail::exception& ex) {
    error_ = ex.what();
    // "[json.exception.parse_error.101] parse error at ..." reads better without the tag.
    if (size_t tagEnd = error_.find("] "); error_.starts_with('[') && tagEnd != std::string::npos) {
      error_.erase(0, tagEnd + 2);
    }
    return false;
  }

  Json& root() { return root_; }
  const std::string& error() const { return error_; }

 private:
  // Places a value at the current position: the root, the next item of an array, or the
  // member named by the last key. Returns where it went.
  Json* place(Json value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Json& parent = *open_.back();
    if (parent.type() == Json::Type::array) {
      parent.push(std::move(value));
      return &parent.items().back();
    }
    parent.add(std::move(key_), std::move(value));
    return &parent.members().back().second;
  }

  bool put(Json value) {
    place(std::move(value));
    return true;
  }

  bool open(Json container) {
    if (open_.size() >= kMaxDepth) {
      error_ = "exceeded the maximum nesting depth of " + std::to_string(kMaxDepth);
      return false;
    }
    open_.push_back(place(std::move(container)));
    return true;
  }

  bool close() {
    open_.pop_back();
    return true;
  }

  Json root_;
  std::vector<Json*> open_;  // stays valid: only the innermost open container grows
  std::string key_;
  std::string error_;
};

// Invalid bytes become U+FFFD first, as a decoder of UTF-8 text would read them; the parser
// would otherwise refuse a whole document for one stray byte inside a string.
std::string withValidUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t pos = 0, size = 0; pos < text.size(); pos += size) {
    appendRune(out, decodeRune(text, pos, size));
  }
  return out;
}

bool isValidUtf8(std::string_view text) {
  for (size_t pos = 0, size = 0; pos < text.size(); pos += size) {
    if (decodeRune(text, pos, size) == 0xFFFD && size == 1) return false;
  }
  return true;
}

}  // namespace

Result<Json> parseJSON(std::string_view text) {
  std::string repaired;
  if (!isValidUtf8(text)) {
    repaired = withValidUtf8(text);
    text = repaired;
  }
  TreeBuilder builder;
  const bool parsed = json::sax_parse(text.begin(), text.end(), &builder, json::input_format_t::json,
                                      /*strict=*/false);
  if (!parsed) return fail("json: " + builder.error(), ErrorKind::invalidArgument);
  return std::move(builder.root());
}

}  // namespace corvane
