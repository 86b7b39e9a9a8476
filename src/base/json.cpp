// The JSON value and its writer.
#include "base/json.h"

#include "base/unicode.h"

namespace corvane {
namespace {

void appendHex4(std::string& out, uint32_t value) {
  static constexpr char kHex[] = "0123456789abcdef";
  // Writes four lowercase hex digits, high nibble first: 0x3C gives "003c" and 0x2028 gives
  // "2028".
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(value >> shift) & 0xF];
}

void appendIndent(std::string& out, int depth) {
  out += '\n';
  // Two spaces per nesting level follow the line break.
  out.append(static_cast<size_t>(depth) * 2, ' ');
}

void writeValue(std::string& out, const Json& value, JsonStyle style, int depth);

// Writes the elements of an array or object: `writeOne(i)` writes element i. Empty containers
// stay "[]" and "{}" in either style.
template <class WriteOne>
void writeContainer(std::string& out, char open, char close, size_t count, JsonStyle style, int depth,
                    WriteOne writeOne) {
  out += open;
  for (size_t i = 0; i < count; ++i) {
    // The comma precedes the line break, so each line but the last ends with ','.
    if (i > 0) out += ',';
    if (style == JsonStyle::indented) appendIndent(out, depth + 1);
    writeOne(i);
  }
  // The closing bracket gets its own line at the container's depth only when an element was
  // written, which keeps empty containers as [] and {}.
  if (count > 0 && style == JsonStyle::indented) appendIndent(out, depth);
  out += close;
}

void writeValue(std::string& out, const Json& value, JsonStyle style, int depth) {
  switch (value.type()) {
    case Json::Type::null:
      out += "null";
      break;
    case Json::Type::boolean:
      out += value.boolean() ? "true" : "false";
      break;
    case Json::Type::integer:
      out += std::to_string(value.integer());
      break;
    case Json::Type::number:
      // A number keeps the literal the reader met, such as "-2.5e3", unchanged.
      out += value.text();
      break;
    case Json::Type::string:
      appendJSONString(out, value.text());
      break;
    case Json::Type::array:
      writeContainer(out, '[', ']', value.items().size(), style, depth,
                     [&](size_t i) { writeValue(out, value.items()[i], style, depth + 1); });
      break;
    case Json::Type::object:
      writeContainer(out, '{', '}', value.members().size(), style, depth, [&](size_t i) {
        const Json::Member& member = value.members()[i];
        appendJSONString(out, member.first);
        // Indented output puts one blank after the colon; compact output puts none.
        out += style == JsonStyle::indented ? ": " : ":";
        // Member values go one level deeper, so a nested container indents relative to its key.
        writeValue(out, member.second, style, depth + 1);
      });
      break;
  }
}

// The escape of an ASCII byte, or null when it is written as it is. <, > and & are escaped so
// that the text is safe inside HTML.
const char* asciiEscape(unsigned char c) {
  switch (c) {
    case '"': return "\\\"";
    case '\\': return "\\\\";
    case '\n': return "\\n";
    case '\r': return "\\r";
    case '\t': return "\\t";
    default: return nullptr;
  }
}

}  // namespace

Json::Json(const Time& t) : Json(formatRFC3339(t)) {}

Json::Json(const std::vector<std::string>& list) : type_(Type::array) {
  items_.reserve(list.size());
  for (const std::string& s : list) items_.emplace_back(s);
}

Json::Json(const std::optional<std::vector<std::string>>& list) {
  // An absent list leaves the default-constructed null.
  if (list) *this = Json(*list);
}

Json Json::array(std::vector<Json> items) {
  Json j;
  j.type_ = Type::array;
  j.items_ = std::move(items);
  return j;
}

Json Json::object(std::vector<Member> members) {
  Json j;
  j.type_ = Type::object;
  j.members_ = std::move(members);
  return j;
}

Json Json::number(std::string text) {
  Json j;
  j.type_ = Type::number;
  j.text_ = std::move(text);
  return j;
}

Json& Json::add(std::string key, Json value) {
  members_.emplace_back(std::move(key), std::move(value));
  return *this;
}

Json& Json::addUnlessEmpty(std::string key, Json value) {
  // A number is never treated as empty, even when its literal is "0.0", whereas integer 0 and
  // false are dropped.
  if (!value.isEmptyValue()) add(std::move(key), std::move(value));
  return *this;
}

Json& Json::push(Json value) {
  items_.push_back(std::move(value));
  return *this;
}

bool Json::isEmptyValue() const {
  switch (type_) {
    case Type::null: return true;
    case Type::boolean: return !bool_;
    case Type::integer: return int_ == 0;
    case Type::number: return false;
    case Type::string: return text_.empty();
    case Type::array: return items_.empty();
    case Type::object: return members_.empty();
  }
  return false;
}

void appendJSONString(std::string& out, std::string_view text) {
  out += '"';
  // pos advances by each rune's byte length, which is 1 for ASCII and set by decodeRune otherwise.
  for (size_t pos = 0, size = 0; pos < text.size(); pos += size) {
    const unsigned char c = static_cast<unsigned char>(text[pos]);
    if (c < 0x80) {
      size = 1;
      if (const char* escape = asciiEscape(c)) {
        out += escape;
      } else if (c < 0x20 || c == '<' || c == '>' || c == '&') {
        out += "\\u";
        appendHex4(out, c);
      } else {
        out += static_cast<char>(c);
      }
      continue;
    }
    const char32_t r = decodeRune(text, pos, size);
    if (r == 0x2028 || r == 0x2029) {
      out += "\\u";
      appendHex4(out, r);
    } else {
      // An invalid byte decodes as U+FFFD and is written as that rune.
      appendRune(out, r);
    }
  }
  out += '"';
}

std::string formatJSON(const Json& value, JsonStyle style) {
  std::string out;
  // Writing starts at depth 0, so the top-level closing bracket has no indent.
  writeValue(out, value, style, 0);
  return out;
}

}  // namespace corvane
