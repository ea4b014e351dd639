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

// Loads as the system would for the program, then frees it again. A library
// in the folder is loaded from there, the libraries it imports looked for
// beside it first (as for the program's own folder); any other name only
// among the system's libraries, so that a copy elsewhere on the search path
// cannot stand in for a file the folder lacks.
bool Loads(const std::string& folder, const std::string& name) {
  const std::filesystem::path path = InFolder(folder, name);
  HMODULE module = IsFile(path) ? LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH)
                                : LoadLibraryExW(PathFromUtf8(name).c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!module) return false;
  FreeLibrary(module);
  return true;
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

std::vector<TLibraryProblem> LibraryProblems(const std::string& folder, const std::string& library) {
  TLibraryProbe probe;
  probe.Loads = [&folder](const std::string& name) { return Loads(folder, name); };
  probe.Read = [&folder](const std::string& name) { return Read(folder, name); };
  probe.Machine = sizeof(void*) == 8 ? kMachineAmd64 : kMachineI386;
  // A library that fails to load is the program's own question here: no
  // system message box for it.
  DWORD previous = 0;
  SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previous);
  std::vector<TLibraryProblem> problems = FindLibraryProblems(library, probe);
  SetThreadErrorMode(previous, nullptr);
  return problems;
}
