// Error values. An Error carries one message, an optional cause that the message wraps, or a
// list of joined errors; and a kind that callers test instead of the text. Copies share their
// node, so an error keeps its identity through any wrapping or joining.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

enum class ErrorKind {
  other,
  notFound,
  alreadyExists,
  permissionDenied,
  notDirectory,
  isDirectory,
  invalidArgument,
  noSpace,
  busy,  // a lock or sharing violation: someone else holds the file
};

class Error {
 public:
  explicit Error(std::string message, ErrorKind kind = ErrorKind::other);

  const std::string& message() const { return node_->message; }
  // The kind of this error, or of the error it wraps when it has none of its own.
  ErrorKind kind() const;
  // The wrapped cause ("%s: %w"), or null.
  const Error* cause() const { return node_->cause.get(); }
  // The members of a joined error; empty for any other error.
  const std::vector<Error>& joined() const { return node_->joined; }

  // True when `other` is this very error value, or is reachable from it through causes and
  // joined members.
  bool is(const Error& other) const;

  friend Error wrap(std::string_view prefix, const Error& cause);
  friend Error wrapFormat(std::string message, const Error& cause);
  friend Error joinErrors(std::vector<Error> errors);

 private:
  struct Node {
    std::string message;
    ErrorKind kind = ErrorKind::other;
    std::shared_ptr<const Error> cause;
    std::vector<Error> joined;
  };
  explicit Error(std::shared_ptr<const Node> node) : node_(std::move(node)) {}
  std::shared_ptr<const Node> node_;
};

// "%s: %w": the prefix, a colon, a blank and the cause's message; the cause stays attached.
Error wrap(std::string_view prefix, const Error& cause);
// An error whose message was formatted by the caller around the cause's message (formats such
// as "retention stopped: %w"); the cause stays attached.
Error wrapFormat(std::string message, const Error& cause);
// Independent failures in order; the message is theirs joined by "\n". Requires at least one.
Error joinErrors(std::vector<Error> errors);

inline bool isError(const Error& err, const Error& target) { return err.is(target); }

// std::expected made [[nodiscard]].
template <class T>
class [[nodiscard]] Result : public std::expected<T, Error> {
 public:
  using std::expected<T, Error>::expected;
  Result(std::expected<T, Error> e) : std::expected<T, Error>(std::move(e)) {}
};

using Status = Result<void>;

inline std::unexpected<Error> fail(std::string message, ErrorKind kind = ErrorKind::other) {
  return std::unexpected(Error(std::move(message), kind));
}
inline std::unexpected<Error> fail(Error err) { return std::unexpected(std::move(err)); }

inline Status ok() { return {}; }

// Collects the first failure of several steps (write, then flush, then close).
inline void keepFirst(std::optional<Error>& first, const Status& step) {
  if (!first && !step) first = step.error();
}

}  // namespace corvane
