// Child processes on Win32: one pipe takes both output streams, and only that pipe and the
// NUL input are inherited, so a child started by another thread at the same moment cannot
// keep this child's pipe open.
#include <windows.h>

#include <vector>

#include "platform/process.h"
#include "platform/windows/command_line.h"
#include "platform/windows/os_error.h"
#include "platform/windows/unique_handle.h"
#include "platform/windows/wide_text.h"

namespace corvane {
namespace {

struct ChildStreams {
  UniqueHandle input;   // the NUL device
  UniqueHandle output;  // write end of the pipe, for standard output and standard error
  UniqueHandle reader;  // read end of the pipe, kept by this process
};

Result<ChildStreams> makeChildStreams(const std::string& program) {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE reader = nullptr;
  HANDLE writer = nullptr;
  if (!CreatePipe(&reader, &writer, &inheritable, 0)) return fail(lastOsError("fork/exec", program));
  ChildStreams streams{{}, UniqueHandle(writer), UniqueHandle(reader)};
  if (!SetHandleInformation(reader, HANDLE_FLAG_INHERIT, 0)) return fail(lastOsError("fork/exec", program));
  streams.input = UniqueHandle(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                           &inheritable, OPEN_EXISTING, 0, nullptr));
  if (!streams.input) return fail(lastOsError("fork/exec", program));
  return streams;
}

Result<UniqueHandle> startChild(const std::string& program, std::wstring& commandLine, const ChildStreams& streams) {
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<std::byte> storage(size);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
  if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size)) return fail(lastOsError("fork/exec", program));
  HANDLE inherited[] = {streams.input.get(), streams.output.get()};
  BOOL created = UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                           sizeof inherited, nullptr, nullptr);
  PROCESS_INFORMATION process{};
  if (created) {
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = streams.input.get();
    startup.StartupInfo.hStdOutput = streams.output.get();
    startup.StartupInfo.hStdError = streams.output.get();
    startup.lpAttributeList = attributes;
    created = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                             CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr,
                             &startup.StartupInfo, &process);
  }
  DWORD code = GetLastError();
  DeleteProcThreadAttributeList(attributes);
  if (!created) return fail(osError("fork/exec", program, code));
  CloseHandle(process.hThread);
  return UniqueHandle(process.hProcess);
}

// Reads until every holder of the pipe's write end has closed it.
Status readOutput(HANDLE reader, const std::string& program, ProcessResult& result,
                  const std::function<void(std::string_view)>& onOutput) {
  std::vector<char> buffer(1 << 16);
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(reader, buffer.data(), DWORD(buffer.size()), &got, nullptr)) {
      DWORD code = GetLastError();
      if (code == ERROR_BROKEN_PIPE) return ok();
      return fail(osError("read", "output of " + program, code));
    }
    std::string_view chunk(buffer.data(), got);
    result.output += chunk;
    if (onOutput && !chunk.empty()) onOutput(chunk);
  }
}

class WindowsChildProcess final : public ChildProcess {
 public:
  WindowsChildProcess(std::string program, UniqueHandle process, UniqueHandle reader)
      : program_(std::move(program)), process_(std::move(process)), reader_(std::move(reader)) {}
  ~WindowsChildProcess() override {
    reader_.close();
    if (!waited_) {
      (void)kill();
      WaitForSingleObject(process_.get(), INFINITE);
    }
  }

  // A process that has ended refuses TerminateProcess with access denied; that is no error.
  Status kill() override {
    if (TerminateProcess(process_.get(), kKilledExitCode)) return ok();
    DWORD code = GetLastError();
    if (WaitForSingleObject(process_.get(), 0) == WAIT_OBJECT_0) return ok();
    return fail(osError("kill", program_, code));
  }

  Result<ProcessResult> wait(const std::function<void(std::string_view)>& onOutput) override {
    ProcessResult result;
    Status read = readOutput(reader_.get(), program_, result, onOutput);
    reader_.close();
    DWORD exitCode = 0;
    waited_ = true;
    if (WaitForSingleObject(process_.get(), INFINITE) == WAIT_FAILED ||
        !GetExitCodeProcess(process_.get(), &exitCode)) {
      return fail(lastOsError("wait", program_));
    }
    if (!read) return fail(read.error());
    result.exitCode = static_cast<int>(exitCode);
    return result;
  }

 private:
  std::string program_;
  UniqueHandle process_;
  UniqueHandle reader_;
  bool waited_ = false;
};

}  // namespace

Result<std::unique_ptr<ChildProcess>> startProcess(const std::string& program,
                                                   const std::vector<std::string>& arguments) {
  auto line = buildCommandLine(program, arguments);
  auto commandLine = line ? toWide(*line) : std::nullopt;
  if (!commandLine) return fail(invalidArgumentError("fork/exec", program));
  auto streams = makeChildStreams(program);
  if (!streams) return fail(streams.error());
  auto child = startChild(program, *commandLine, *streams);
  if (!child) return fail(child.error());
  // The child holds its own copies now; ours would keep the pipe from ever reporting its end.
  streams->output.close();
  streams->input.close();
  return std::unique_ptr<ChildProcess>(
      std::make_unique<WindowsChildProcess>(program, std::move(*child), std::move(streams->reader)));
}

// The loader may report the path with the long-path prefix; callers join names to it, so it
// comes back in its ordinary form.
Result<std::string> executablePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
    if (n == 0) return fail(lastOsError("GetModuleFileName", ""));
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  if (path.starts_with(L"\\\\?\\UNC\\")) return toUtf8(L"\\\\" + path.substr(8));
  if (path.starts_with(L"\\\\?\\")) return toUtf8(path.substr(4));
  return toUtf8(path);
}

}  // namespace corvane
