/*
 * Builds errors as shared nodes, finds a kind through the cause chain, tests identity across
 * causes and joined members, and makes new nodes that wrap or join existing errors.
 */
#include "base/error.h"

#include <cassert>

namespace corvane {

Error::Error(std::string message, ErrorKind kind)
    : node_(std::make_shared<Node>(Node{std::move(message), kind, nullptr, {}})) {}

ErrorKind Error::kind() const {
  // Walks causes outward and returns the first kind that is not other; joined members are not
  // consulted, so a join reports other.
  for (const Error* e = this; e != nullptr; e = e->cause()) {
    if (e->node_->kind != ErrorKind::other) return e->node_->kind;
  }
  return ErrorKind::other;
}

bool Error::is(const Error& other) const {
  // Identity is node identity: two errors made separately with equal message and kind are not the
  // same.
  if (node_ == other.node_) return true;
  if (const Error* c = cause(); c != nullptr && c->is(other)) return true;
  for (const Error& member : joined()) {
    if (member.is(other)) return true;
  }
  return false;
}

Error wrap(std::string_view prefix, const Error& cause) {
  return wrapFormat(std::string(prefix) + ": " + cause.message(), cause);
}

Error wrapFormat(std::string message, const Error& cause) {
  return Error(std::make_shared<Error::Node>(
      Error::Node{std::move(message), ErrorKind::other, std::make_shared<const Error>(cause), {}}));
}

Error joinErrors(std::vector<Error> errors) {
  assert(!errors.empty());
  // A single error is returned itself, keeping its own identity and kind.
  if (errors.size() == 1) return errors.front();
  std::string message;
  for (const Error& e : errors) {
    if (!message.empty()) message += '\n';
    message += e.message();
  }
  return Error(std::make_shared<Error::Node>(
      Error::Node{std::move(message), ErrorKind::other, nullptr, std::move(errors)}));
}

}  // namespace corvane
