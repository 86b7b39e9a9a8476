/*
 * Turns Win32 file metadata into FileInfo. kindOf picks the kind from the attributes and reparse
 * tag, and the time helpers move between 100 ns ticks since 1601 and Unix nanoseconds. Two
 * builders fill FileInfo, one from a listing entry and one from an open handle; only the handle
 * gives a file identity.
 */
#include "platform/windows/file_attributes.h"

#include <algorithm>

#include "platform/windows/os_error.h"

namespace corvane {
namespace {

// The 11644473600 seconds from 1601 to 1970, times 10^7 ticks per second.
constexpr int64_t kTicksFrom1601To1970 = 116444736000000000;
constexpr int64_t kNanosPerTick = 100;

uint64_t ticksOf(const FILETIME& time) { return (uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime; }

int64_t sizeOf(DWORD high, DWORD low) { return static_cast<int64_t>((uint64_t(high) << 32) | low); }

}  // namespace

FileKind kindOf(DWORD attributes, DWORD reparseTag) {
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    if (reparseTag == IO_REPARSE_TAG_SYMLINK) return FileKind::symlink;
    if (reparseTag == kReparseTagAfUnix) return FileKind::other;
    // Any tag other than symlink, AF_UNIX or dedup stays a reparsePoint. A dedup tag falls
    // through, so the directory bit decides as for an ordinary entry.
    if (reparseTag != kReparseTagDedup) return FileKind::reparsePoint;
  }
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::directory : FileKind::regular;
}

int64_t unixNanosFromFileTime(const FILETIME& time) {
  // Ticks up to 2^64 times 100 overflow int64, so the difference is computed in 128 bits and then
  // clamped.
  __int128 nanos = (__int128(ticksOf(time)) - kTicksFrom1601To1970) * kNanosPerTick;
  return static_cast<int64_t>(std::clamp<__int128>(nanos, INT64_MIN, INT64_MAX));
}

FILETIME fileTimeFromUnixNanos(int64_t nanos) {
  // Floors instead of truncating: -1 ns gives 0 - 1 = -1 tick, the tick before the epoch, where
  // plain division would give 0.
  int64_t ticks = nanos / kNanosPerTick - (nanos % kNanosPerTick < 0 ? 1 : 0);
  uint64_t value = static_cast<uint64_t>(ticks + kTicksFrom1601To1970);
  return FILETIME{static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)};
}

FileInfo infoFromFindData(const WIN32_FIND_DATAW& data) {
  DWORD tag = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? data.dwReserved0 : 0;
  FileInfo info;
  info.kind = kindOf(data.dwFileAttributes, tag);
  info.size = sizeOf(data.nFileSizeHigh, data.nFileSizeLow);
  info.modifiedNanos = unixNanosFromFileTime(data.ftLastWriteTime);
  info.reparseTag = tag;
  return info;
}

Result<FileInfo> infoFromHandle(HANDLE handle, std::string_view op, std::string_view path) {
  DWORD type = GetFileType(handle);
  // FILE_TYPE_UNKNOWN is also a valid answer, so it counts as a failure only when the last error
  // is set.
  if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) return fail(lastOsError(op, path));
  if (type != FILE_TYPE_DISK) return FileInfo{};
  BY_HANDLE_FILE_INFORMATION data;
  if (!GetFileInformationByHandle(handle, &data)) return fail(lastOsError(op, path));
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag)) {
      return fail(lastOsError(op, path));
    }
  }
  FileInfo info;
  info.kind = kindOf(data.dwFileAttributes, tag.ReparseTag);
  info.size = sizeOf(data.nFileSizeHigh, data.nFileSizeLow);
  info.modifiedNanos = unixNanosFromFileTime(data.ftLastWriteTime);
  info.id = FileId{data.dwVolumeSerialNumber, data.nFileIndexHigh, data.nFileIndexLow};
  info.reparseTag = tag.ReparseTag;
  return info;
}

}  // namespace corvane
