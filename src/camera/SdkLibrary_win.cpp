#include <windows.h>

#include <cstdio>
#include <filesystem>

#include "camera/LibraryImage.h"
#include "camera/SdkLibrary.h"
#include "platform/Files.h"

namespace {

std::filesystem::path InFolder(const std::string& folder, const std::string& name) {
  return PathFromUtf8(folder) / PathFromUtf8(name);
}

bool IsFile(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

// Loads as the system would for the program. A library in the folder is
// loaded from there, the libraries it imports looked for beside it first (as
// for the program's own folder); any other name only among the system's
// libraries, so that a copy elsewhere on the search path cannot stand in for
// a file the folder lacks.
HMODULE Load(const std::string& folder, const std::string& name) {
  const std::filesystem::path path = InFolder(folder, name);
  return IsFile(path) ? LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH)
                      : LoadLibraryExW(PathFromUtf8(name).c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
}

std::optional<std::vector<std::uint8_t>> Read(const std::string& folder, const std::string& name) {
  const std::filesystem::path path = InFolder(folder, name);
  if (!IsFile(path)) return std::nullopt;
  std::FILE* file = OpenFile(Utf8FromPath(path), "rb");
  if (!file) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  std::uint8_t chunk[65536];
  std::size_t count;
  while ((count = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + count);
  std::fclose(file);
  return bytes;
}

}  // namespace

std::vector<TLibraryProblem> LibraryProblems(const std::string& folder, const std::string& library,
                                             const std::vector<std::string>& calls) {
  TLibraryProbe probe;
  HMODULE loaded = nullptr;
  // The library itself, once loaded, stays loaded for the calls that follow:
  // it is started once, as the program's first call would start it, and a
  // library carrying its own copy of the compiler's runtime is never unloaded
  // and loaded again (the stand-in EDSDK.dll, unloaded after this check, left
  // the program spinning at times under Wine). The libraries probed because
  // it failed are freed.
  probe.Loads = [&folder, &library, &loaded](const std::string& name) {
    HMODULE module = Load(folder, name);
    if (!module) return false;
    if (name == library)
      loaded = module;
    else
      FreeLibrary(module);
    return true;
  };
  probe.Read = [&folder](const std::string& name) { return Read(folder, name); };
  // Looked up as the delayed import's helper would at the call, which
  // otherwise ends the process when it finds none.
  probe.Exports = [&loaded](const std::string&, const std::string& call) {
    return GetProcAddress(loaded, call.c_str()) != nullptr;
  };
  probe.Machine = sizeof(void*) == 8 ? kMachineAmd64 : kMachineI386;
  // A library that fails to load is the program's own question here: no
  // system message box for it.
  DWORD previous = 0;
  SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previous);
  std::vector<TLibraryProblem> problems = FindLibraryProblems(library, probe, calls);
  SetThreadErrorMode(previous, nullptr);
  // A library lacking calls is not used: the program ends.
  if (!problems.empty() && loaded) FreeLibrary(loaded);
  return problems;
}
