// RunProgram on Windows: CreateProcessW with the standard streams in temporary files, so that
// neither output can fill up and stall the program while the other is read.
#include <windows.h>
#include <psapi.h>

#include <map>
#include <stdexcept>

#include "archive/platform.h"
#include "archive/testing/program_runner.h"

namespace kestrel::testing {
namespace {

using platform::Wide;


// One argument as CommandLineToArgvW reads it back: quoted when it holds a space, a tab or a
// quote, with the backslashes before a quote (or before the closing quote) doubled.
std::wstring Quoted(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

// The build names the programs by their paths on the machine that built them; on Windows they
// stand beside the test program, in the same bin folder.
std::wstring ProgramPath(const std::string& program) {
  const size_t slash = program.find_last_of("/\\");
  if (program.rfind('/', 0) != 0 || slash == std::string::npos) return Wide(program);
  wchar_t self[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring folder(self, n);
  folder.resize(folder.find_last_of(L"\\/") + 1);
  return folder + Wide(program.substr(slash + 1));
}

// The inherited environment with `changes` applied (NAME=VALUE sets, a bare NAME removes), as the
// sorted block CreateProcessW takes. Names compare without case, as Windows compares them.
std::wstring EnvironmentBlock(const std::vector<std::string>& changes) {
  struct NoCase {
    bool operator()(const std::wstring& a, const std::wstring& b) const { return _wcsicmp(a.c_str(), b.c_str()) < 0; }
  };
  std::map<std::wstring, std::wstring, NoCase> variables;
  wchar_t* inherited = GetEnvironmentStringsW();
  for (const wchar_t* p = inherited; *p; p += wcslen(p) + 1) {
    const std::wstring pair(p);
    const size_t eq = pair.find(L'=', 1);  // "=C:=C:\x" names start with '='
    if (eq != std::wstring::npos) variables[pair.substr(0, eq)] = pair.substr(eq + 1);
  }
  FreeEnvironmentStringsW(inherited);
  for (const std::string& change : changes) {
    const std::wstring pair = Wide(change);
    const size_t eq = pair.find(L'=');
    if (eq == std::wstring::npos)
      variables.erase(pair);
    else
      variables[pair.substr(0, eq)] = pair.substr(eq + 1);
  }
  std::wstring block;
  for (const auto& [name, value] : variables) block += name + L"=" + value + L'\0';
  return block + L'\0';
}

// A temporary file the child inherits, removed when the last handle to it closes.
HANDLE InheritableTemporary() {
  static LONG counter = 0;
  const std::wstring path = Wide(platform::TemporaryFolder()) + L"\\kestrel-run-" +
                            std::to_wstring(GetCurrentProcessId()) + L"-" +
                            std::to_wstring(InterlockedIncrement(&counter));
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot make a temporary file for a program's output");
  return file;
}

std::string ReadAll(HANDLE file) {
  std::string text;
  SetFilePointer(file, 0, nullptr, FILE_BEGIN);
  char buffer[4096];
  DWORD n = 0;
  while (ReadFile(file, buffer, sizeof buffer, &n, nullptr) && n > 0) text.append(buffer, n);
  CloseHandle(file);
  return text;
}

}  // namespace

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const ProgramOptions& options) {
  if (options.fileSizeLimit || options.killWhen || options.progressSeen)
    throw std::logic_error("Windows has no file size limit and no /proc to follow a program's progress by");
  const HANDLE in = InheritableTemporary();
  const HANDLE out = InheritableTemporary();
  const HANDLE err = InheritableTemporary();
  DWORD written = 0;
  if (!options.input.empty() && !WriteFile(in, options.input.data(), static_cast<DWORD>(options.input.size()), &written, nullptr))
    throw std::runtime_error("cannot stage the input");
  SetFilePointer(in, 0, nullptr, FILE_BEGIN);

  const std::wstring path = ProgramPath(program);
  std::wstring commandLine = Quoted(path);
  for (const std::string& a : args) commandLine += L" " + Quoted(Wide(a));
  std::wstring environment = EnvironmentBlock(options.environment);
  const std::wstring directory = Wide(options.workingDirectory);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                      environment.data(), directory.empty() ? nullptr : directory.c_str(), &startup, &process))
    throw std::runtime_error("cannot start " + program);
  CloseHandle(process.hThread);
  CloseHandle(in);
  WaitForSingleObject(process.hProcess, INFINITE);

  ProgramRun run;
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  if (code >= 0xC0000000u) {
    // An exception ended it (0xC0000005, an access violation, ...): its code stands for the signal.
    run.signal = static_cast<int>(code & 0x7FFFFFFFu);
  } else {
    run.status = static_cast<int>(code);
  }
  PROCESS_MEMORY_COUNTERS memory{};
  if (GetProcessMemoryInfo(process.hProcess, &memory, sizeof memory))
    run.peakMemoryKiB = static_cast<long>(memory.PeakWorkingSetSize / 1024);
  IO_COUNTERS io{};
  if (GetProcessIoCounters(process.hProcess, &io)) run.progress.io = io.ReadTransferCount + io.WriteTransferCount;
  CloseHandle(process.hProcess);
  run.out = ReadAll(out);
  run.err = ReadAll(err);
  return run;
}

}  // namespace kestrel::testing
