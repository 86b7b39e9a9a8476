/*
 * Builds a FileInfo from struct stat: the type bits of the mode select one of four kinds, the size
 * and the modification time are copied, and the device and inode numbers form the file's identity.
 */
#include "platform/posix/file_info.h"

namespace corvane {
namespace {

FileKind kindOf(mode_t mode) {
  if (S_ISLNK(mode)) return FileKind::symlink;
  if (S_ISREG(mode)) return FileKind::regular;
  if (S_ISDIR(mode)) return FileKind::directory;
  return FileKind::other;  // FIFOs, sockets and devices
}

}  // namespace

FileInfo fileInfoFromStat(const struct stat& st) {
  FileInfo info;
  info.kind = kindOf(st.st_mode);
  info.size = st.st_size;
  // Seconds and nanoseconds are merged into one count; for example, 2 s plus 500 ns gives
  // 2'000'000'500.
  info.modifiedNanos = int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec;
  // The second FileId field is zero here, so two results have equal ids exactly when their device
  // and inode match.
  info.id = FileId{static_cast<uint64_t>(st.st_dev), 0, static_cast<uint64_t>(st.st_ino)};
  return info;
}

}  // namespace corvane
