/*
 * Tests FindLibraryProblems against a folder faked in memory. Probe turns a map from file names to
 * TFakeFile into a TLibraryProbe whose Loads, Read and Exports callbacks answer from that map;
 * KERNEL32.dll and msvcrt.dll always load and the program's machine is fixed to x64. Library
 * builds real image bytes with TLibraryImageBuilder so the search can read a file's imports and
 * machine. The first table checks which file is blamed, and for what, when the library does not
 * load; the second checks which calls are reported missing when it does.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "LibraryImageBuilder.h"
#include "camera/SdkLibrary.h"

// Lets gtest print a problem readably when a comparison fails: the file, the fault as a number,
// then any missing calls.
void PrintTo(const TLibraryProblem& problem, std::ostream* out) {
  *out << problem.File << " (fault " << static_cast<int>(problem.Fault) << ")";
  for (const std::string& call : problem.Calls) *out << " " << call;
}

namespace {

// A folder as the probe sees it: the files in it (each loading or not) and
// the system's own libraries, which always load.
struct TFakeFile {
  // Loads defaults to false; Bytes is what Read returns; Exports is consulted only for a file that
  // loads.
  bool Loads = false;
  std::vector<std::uint8_t> Bytes;
  std::vector<std::string> Exports = {};  // when it loads
};

std::vector<std::uint8_t> Library(std::uint16_t machine, std::vector<std::string> imports) {
  TLibraryImageBuilder builder;
  builder.Machine = machine;
  // The header kind follows the machine: PE32+ only for x64.
  builder.Pe32Plus = machine == kMachineAmd64;
  builder.Imports = std::move(imports);
  return builder.Bytes();
}

// The callbacks hold the folder by reference, so the map must outlive the probe; the test loops
// keep each row alive while its probe is used.
TLibraryProbe Probe(const std::map<std::string, TFakeFile>& folder) {
  TLibraryProbe probe;
  probe.Loads = [&folder](const std::string& name) {
    // System libraries load without being in the folder.
    if (name == "KERNEL32.dll" || name == "msvcrt.dll") return true;
    const auto file = folder.find(name);
    return file != folder.end() && file->second.Loads;
  };
  probe.Read = [&folder](const std::string& name) -> std::optional<std::vector<std::uint8_t>> {
    const auto file = folder.find(name);
    // A file absent from the folder reads as nullopt, which the search reports as Missing.
    if (file == folder.end()) return std::nullopt;
    return file->second.Bytes;
  };
  probe.Exports = [&folder](const std::string& name, const std::string& call) {
    const auto file = folder.find(name);
    // The search must ask exports only of libraries that load; asking any other file fails the
    // test.
    if (file == folder.end() || !file->second.Loads) {
      ADD_FAILURE() << "asked " << name << ", which does not load, for " << call;
      return false;
    }
    const std::vector<std::string>& exports = file->second.Exports;
    return std::find(exports.begin(), exports.end(), call) != exports.end();
  };
  probe.Machine = kMachineAmd64;
  return probe;
}

TEST(SdkLibraryTest, NamesTheFilesThatKeepTheLibraryFromLoading) {
  using F = TLibraryFault;
  const auto x64 = kMachineAmd64;
  struct TRow {
    const char* Name;
    std::map<std::string, TFakeFile> Folder;
    std::vector<TLibraryProblem> Expected;
  };
  // Worked examples: with EdsImage.dll, KERNEL32.dll, Second.dll and EDSIMAGE.DLL imported, only
  // EdsImage.dll and Second.dll are blamed, so a repeat differing in case is not reported twice;
  // EDSDK.dll and EdsImage.dll importing each other still ends, blaming Missing.dll only; a
  // library whose imports all load but which itself does not load is NotLoaded.
  const TRow rows[] = {
      {"everything loads", {{"EDSDK.dll", {true, {}}}}, {}},
      {"the library is not there", {{"EdsImage.dll", {true, {}}}}, {{"EDSDK.dll", F::Missing}}},
      {"its companion is not there",
       {{"EDSDK.dll", {false, Library(x64, {"KERNEL32.dll", "EdsImage.dll"})}}},
       {{"EdsImage.dll", F::Missing}}},
      {"the companion needs a runtime the system lacks",
       {{"EDSDK.dll", {false, Library(x64, {"EdsImage.dll"})}},
        {"EdsImage.dll", {false, Library(x64, {"KERNEL32.dll", "MSVCP140.dll"})}}},
       {{"MSVCP140.dll", F::Missing}}},
      {"two companions missing, named in import order, each once",
       {{"EDSDK.dll", {false, Library(x64, {"EdsImage.dll", "KERNEL32.dll", "Second.dll", "EDSIMAGE.DLL"})}}},
       {{"EdsImage.dll", F::Missing}, {"Second.dll", F::Missing}}},
      {"the library is not a library", {{"EDSDK.dll", {false, {'t', 'e', 'x', 't'}}}}, {{"EDSDK.dll", F::NotALibrary}}},
      {"the 32-bit library beside the 64-bit program",
       {{"EDSDK.dll", {false, Library(kMachineI386, {"KERNEL32.dll"})}}},
       {{"EDSDK.dll", F::OtherArchitecture}}},
      {"a 32-bit companion",
       {{"EDSDK.dll", {false, Library(x64, {"EdsImage.dll"})}},
        {"EdsImage.dll", {false, Library(kMachineI386, {})}}},
       {{"EdsImage.dll", F::OtherArchitecture}}},
      {"everything it imports loads, yet it does not",
       {{"EDSDK.dll", {false, Library(x64, {"KERNEL32.dll", "EdsImage.dll"})}}, {"EdsImage.dll", {true, {}}}},
       {{"EDSDK.dll", F::NotLoaded}}},
      {"libraries importing each other: the search ends",
       {{"EDSDK.dll", {false, Library(x64, {"EdsImage.dll"})}},
        {"EdsImage.dll", {false, Library(x64, {"EDSDK.dll", "Missing.dll"})}}},
       {{"Missing.dll", F::Missing}}},
  };
  for (const TRow& row : rows) {
    const TLibraryProbe probe = Probe(row.Folder);
    // Without a list of calls, only whether the library loads is checked.
    EXPECT_EQ(FindLibraryProblems("EDSDK.dll", probe), row.Expected) << row.Name;
  }
}

// A library of another version loads but lacks calls the program makes; the
// delayed import would end the program at the first of them.
TEST(SdkLibraryTest, ALibraryThatLoadsIsAskedForEveryCallTheProgramMakes) {
  using F = TLibraryFault;
  // The calls asked for, in the order the problems must name them.
  const std::vector<std::string> calls = {"EdsInitializeSDK", "EdsGetCameraList", "EdsDownloadEvfImage"};
  struct TRow {
    const char* Name;
    std::map<std::string, TFakeFile> Folder;
    std::vector<std::string> Calls;
    std::vector<TLibraryProblem> Expected;
  };
  // Names must match exactly, so lower case or an @4 suffix counts as missing; a library that does
  // not load is blamed for its imports and its exports are never asked.
  const TRow rows[] = {
      {"every call there, and more",
       {{"EDSDK.dll", {true, {}, {"EdsGetCameraList", "EdsDownloadEvfImage", "EdsOther", "EdsInitializeSDK"}}}},
       calls,
       {}},
      {"two calls missing, named in the order asked",
       {{"EDSDK.dll", {true, {}, {"EdsGetCameraList"}}}},
       calls,
       {{"EDSDK.dll", F::MissingCalls, {"EdsInitializeSDK", "EdsDownloadEvfImage"}}}},
      {"names are matched exactly", {{"EDSDK.dll", {true, {}, {"edsinitializesdk", "EdsGetCameraList@4"}}}},
       {"EdsInitializeSDK", "EdsGetCameraList"},
       {{"EDSDK.dll", F::MissingCalls, {"EdsInitializeSDK", "EdsGetCameraList"}}}},
      {"no calls asked for: a library exporting none loads", {{"EDSDK.dll", {true, {}, {}}}}, {}, {}},
      {"a library that does not load is blamed for that, its calls not asked",
       {{"EDSDK.dll", {false, Library(kMachineAmd64, {"EdsImage.dll"})}}},
       calls,
       {{"EdsImage.dll", F::Missing}}},
  };
  for (const TRow& row : rows) {
    const TLibraryProbe probe = Probe(row.Folder);
    EXPECT_EQ(FindLibraryProblems("EDSDK.dll", probe, row.Calls), row.Expected) << row.Name;
  }
}

}  // namespace
