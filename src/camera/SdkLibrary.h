// Whether the camera maker's SDK library can be loaded, asked before the
// first SDK call, and if not, which file is to blame.
//
// On Windows the program loads EDSDK.dll from its own folder the first time it
// calls the SDK (a delayed import), so a booth whose SDK files are missing
// still starts and can say so instead of the system refusing the program. A
// library fails to load when its file is not there, is not a library, was
// built for the other kind of processor (a 32-bit DLL beside the 64-bit
// program), or when a library it imports fails in turn: the SDK's companion
// DLLs beside it, or a system runtime the machine lacks. The blame goes to the
// deepest file that fails for a reason of its own.
//
// FindLibraryProblems is the reasoning, over a probe that answers for the
// files; LibraryProblems is the system's probe over a folder (Windows; on
// other systems no library is loaded at run time and it finds nothing).
// Neither throws for a missing or damaged file.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

enum class TLibraryFault {
  Missing,            // neither in the folder nor among the system's libraries
  NotALibrary,        // the file is there but is not a Windows library
  OtherArchitecture,  // a library for the other processor kind
  NotLoaded,          // there, of the right kind, everything it imports loads, yet it does not
  MissingCalls,       // it loads, but lacks calls the program makes (another version)
};

struct TLibraryProblem {
  std::string File;  // the library's name as the importer wrote it ("EdsImage.dll")
  TLibraryFault Fault = TLibraryFault::Missing;
  std::vector<std::string> Calls = {};  // MissingCalls: the calls it lacks, in the order asked for
  bool operator==(const TLibraryProblem&) const = default;
};

struct TLibraryProbe {
  // Whether the system loads the library of this name as it would for the
  // program: from the folder when it is there, else from its own libraries.
  std::function<bool(const std::string& name)> Loads;
  // The bytes of the file of this name in the folder; nullopt when there is
  // none.
  std::function<std::optional<std::vector<std::uint8_t>>(const std::string& name)> Read;
  // Whether the library of this name, which Loads said loads, exports the
  // call of this name. Asked only when calls are asked for.
  std::function<bool(const std::string& name, const std::string& call)> Exports;
  // The program's own processor kind (kMachineI386 or kMachineAmd64).
  std::uint16_t Machine = 0;
};

// Empty when `library` loads and exports every one of `calls`. Otherwise the
// files to blame, each once, in the order the import tables name them, or
// `library` alone with the calls it lacks. Names of files are compared as
// Windows does, without regard to case; names of calls exactly.
std::vector<TLibraryProblem> FindLibraryProblems(const std::string& library, const TLibraryProbe& probe,
                                                 const std::vector<std::string>& calls = {});

// FindLibraryProblems with the system's probe: `library` and the libraries it
// imports are looked for in `folder` (UTF-8) first, then among the system's
// own libraries, for this program's processor kind, and `calls` are looked up
// in it. When `library` loads with all of them it stays loaded for the rest of
// the process (the SDK calls then use it); whatever else the probe loads is
// freed again before it returns.
std::vector<TLibraryProblem> LibraryProblems(const std::string& folder, const std::string& library,
                                             const std::vector<std::string>& calls = {});
