/*
 * Lists a folder with FindFirstFileExW and FindNextFileW. openFindDirReader opens a search for the
 * folder's \* pattern and hands the first result to a FindDirReader. The reader returns that entry
 * first, fetches later ones on demand, skips "." and "..", and closes the search at the end or on
 * error. When the search finds nothing, a check tells an empty drive root from a missing path or a
 * file.
 */
#include "platform/windows/find_dir_reader.h"

#include <windows.h>

#include <utility>

#include "platform/windows/file_attributes.h"
#include "platform/windows/os_error.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/win32_path.h"

namespace corvane {
namespace {

class FindDirReader final : public DirReader {
 public:
  // `first` is the entry FindFirstFileExW already returned; a null `find` lists nothing.
  FindDirReader(HANDLE find, const WIN32_FIND_DATAW& first, std::string path)
      : find_(find), current_(first), pending_(find != nullptr), path_(std::move(path)) {}
  FindDirReader(const FindDirReader&) = delete;
  FindDirReader& operator=(const FindDirReader&) = delete;
  ~FindDirReader() override {
    if (find_ != nullptr) FindClose(find_);
  }

  // pending_ marks current_ as already filled by the first search, so the first call returns it
  // without fetching.
  Result<std::optional<DirEntry>> next() override {
    for (;;) {
      if (!pending_) {
        if (find_ == nullptr) return std::nullopt;
        if (!FindNextFileW(find_, &current_)) {
          DWORD code = GetLastError();
          // The handle is closed and nulled at the end or on error, so later calls return end and
          // the destructor does not close it again.
          FindClose(std::exchange(find_, nullptr));
          if (code == ERROR_NO_MORE_FILES) return std::nullopt;
          return fail(osError("readdir", path_, code));
        }
      }
      pending_ = false;
      std::wstring_view name = current_.cFileName;
      if (name == L"." || name == L"..") continue;
      return DirEntry{toUtf8(name), infoFromFindData(current_)};
    }
  }

 private:
  HANDLE find_;
  WIN32_FIND_DATAW current_;
  bool pending_;
  std::string path_;
};

// An empty folder without "." and ".." entries (a drive root) gives ERROR_FILE_NOT_FOUND for its
// pattern; anything else that answers so is missing or no folder.
Result<std::unique_ptr<DirReader>> emptyOrMissing(const std::wstring& folder, const std::string& path) {
  DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return fail(lastOsError("open", path));
  // A path that exists but is not a folder is reported with ERROR_DIRECTORY.
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return fail(osError("open", path, ERROR_DIRECTORY));
  WIN32_FIND_DATAW none{};
  return std::make_unique<FindDirReader>(nullptr, none, path);
}

}  // namespace

Result<std::unique_ptr<DirReader>> openFindDirReader(const std::string& path) {
  // An empty path is reported as a missing path.
  if (path.empty()) return fail(osError("open", path, ERROR_PATH_NOT_FOUND));
  auto folder = win32Path("open", path);
  if (!folder) return fail(folder.error());
  std::wstring pattern = *folder;
  if (!pattern.ends_with(L'\\')) pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW first;
  HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &first, FindExSearchNameMatch,
                                 nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) {
    DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND) return emptyOrMissing(*folder, path);
    return fail(osError("open", path, code));
  }
  return std::make_unique<FindDirReader>(find, first, path);
}

}  // namespace corvane

