/*
 * Turns an errno value into an Error whose kind callers can test and whose message names the
 * operation, the path and the C library's reason. checkPath refuses a path holding a NUL byte with
 * that same message shape.
 */
#include "platform/posix/os_error.h"

#include <cerrno>
#include <cstring>

namespace corvane {

ErrorKind errorKindOf(int err) {
  switch (err) {
    case ENOENT: return ErrorKind::notFound;
    case EEXIST: return ErrorKind::alreadyExists;
    case EACCES:
    case EPERM: return ErrorKind::permissionDenied;
    case ENOTDIR: return ErrorKind::notDirectory;
    case EISDIR: return ErrorKind::isDirectory;
    case EINVAL: return ErrorKind::invalidArgument;
    case ENOSPC:
    case EDQUOT: return ErrorKind::noSpace;
    // A call told not to block reports EWOULDBLOCK when it would have to wait, so callers see this
    // as busy rather than as a failure of their request.
    case EWOULDBLOCK: return ErrorKind::busy;
    default: return ErrorKind::other;
  }
}

Error osError(std::string_view op, std::string_view path, int err) {
  char buffer[256];
  // The GNU strerror_r, safe from several threads; it may return a static text instead of
  // filling the buffer.
  const char* reason = strerror_r(err, buffer, sizeof buffer);
  std::string message(op);
  if (!path.empty()) {
    message += ' ';
    message += path;
  }
  message += ": ";
  message += reason;
  return Error(std::move(message), errorKindOf(err));
}

Status checkPath(std::string_view op, std::string_view path) {
  // EINVAL is passed in so the refusal gets the kind invalidArgument and reads as a real system
  // call's error would.
  if (path.find('\0') != std::string_view::npos) return fail(osError(op, path, EINVAL));
  return ok();
}

}  // namespace corvane
