// The system's probe against real libraries: SdkTestLibrary.dll importing
// SdkTestCompanion.dll, built beside this test program and copied into a
// folder of the test's own, one file taken away or spoilt per row.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "camera/SdkLibrary.h"
#include "platform/Files.h"
#include "support/TempDir.h"

void PrintTo(const TLibraryProblem& problem, std::ostream* out);

namespace {

TEST(SdkLibraryWindowsTest, NamesTheFileThatIsMissingOrSpoilt) {
  using F = TLibraryFault;
  const std::filesystem::path built = PathFromUtf8(ExecutablePath()).parent_path();
  struct TRow {
    const char* Name;
    const char* Removed;   // nullptr: none
    const char* Spoilt;    // written over with text; nullptr: none
    std::vector<std::string> Calls;  // asked for
    std::vector<TLibraryProblem> Expected;
  };
  // A library that loads with every call asked for stays loaded, with its
  // companion, and would then answer for the companion of the rows after it:
  // the row where both load comes last.
  const TRow rows[] = {
      {"the companion removed", "SdkTestCompanion.dll", nullptr, {}, {{"SdkTestCompanion.dll", F::Missing}}},
      {"the library removed", "SdkTestLibrary.dll", nullptr, {}, {{"SdkTestLibrary.dll", F::Missing}}},
      {"the library spoilt", nullptr, "SdkTestLibrary.dll", {}, {{"SdkTestLibrary.dll", F::NotALibrary}}},
      {"the companion spoilt", nullptr, "SdkTestCompanion.dll", {}, {{"SdkTestCompanion.dll", F::NotALibrary}}},
      {"a call the library lacks", nullptr, nullptr,
       {"SdkTestNoSuchCall", "SdkTestLibraryValue", "SdkTestCompanionValue"},
       {{"SdkTestLibrary.dll", F::MissingCalls, {"SdkTestNoSuchCall", "SdkTestCompanionValue"}}}},
      {"the companion removed again (nothing of the failures stayed loaded)", "SdkTestCompanion.dll", nullptr, {},
       {{"SdkTestCompanion.dll", F::Missing}}},
      {"both there, with the call asked for", nullptr, nullptr, {"SdkTestLibraryValue"}, {}},
  };
  for (const TRow& row : rows) {
    TTempDir folder;
    for (const char* name : {"SdkTestLibrary.dll", "SdkTestCompanion.dll"}) {
      if (row.Removed && std::string(row.Removed) == name) continue;
      std::filesystem::copy_file(built / name, folder.Path() / name);
      if (row.Spoilt && std::string(row.Spoilt) == name) std::ofstream(folder.Path() / name) << "not a library";
    }
    EXPECT_EQ(LibraryProblems(Utf8FromPath(folder.Path()), "SdkTestLibrary.dll", row.Calls), row.Expected) << row.Name;
  }
}

}  // namespace
