/*
 * Checks the notice that lists faulty camera SDK libraries. Each file appears on its own line with
 * its fault, and the architecture line names this build's bit width. The program folder closes the
 * text, and a version mismatch names at most the first three missing calls.
 */
#include <gtest/gtest.h>

#include "app/SdkLibraryNotice.h"

namespace {

TEST(SdkLibraryNoticeTest, NamesEveryFileOnALineWithWhatIsWrongAndWhereTheFilesBelong) {
  // The pointer size of this build gives the bit width the architecture line must ask for.
  const std::string bits = sizeof(void*) == 8 ? "64" : "32";
  const std::string text = SdkLibraryNotice({{"EDSDK.dll", TLibraryFault::Missing},
                                             {"EdsImage.dll", TLibraryFault::NotALibrary},
                                             {"Second.dll", TLibraryFault::OtherArchitecture},
                                             {"Third.dll", TLibraryFault::NotLoaded}},
                                            "C:\\Program Files\\Sulo");
  // Each expected entry is bounded by newlines, so only a whole line matches, not a fragment of
  // one.
  for (const std::string& line : {std::string("\nEDSDK.dll: 파일이 없습니다.\n"),
                                  std::string("\nEdsImage.dll: DLL 파일이 아닙니다. 파일이 손상되었습니다.\n"),
                                  "\nSecond.dll: 이 Sulo 와 맞지 않는 파일입니다. " + bits + "비트용 카메라 SDK 의 파일이 필요합니다.\n",
                                  std::string("\nThird.dll: 파일은 있지만 불러올 수 없습니다.\n")})
    EXPECT_NE(text.find(line), std::string::npos) << line << "in:\n" << text;
  const std::string folder = "\n프로그램 폴더: C:\\Program Files\\Sulo";
  ASSERT_GE(text.size(), folder.size());
  // Comparing the tail shows the folder line is the very last thing in the text.
  EXPECT_EQ(text.substr(text.size() - folder.size()), folder) << "the folder comes last";
}

// A DLL of another version: the calls it lacks, the first few of them, so the
// box stays readable when none of the calls is there.
TEST(SdkLibraryNoticeTest, ADllOfAnotherVersionIsNamedWithTheFirstCallsItLacks) {
  struct TRow {
    std::vector<std::string> Calls;
    const char* Named;
  };
  // One, three and five missing calls: up to three are all named, and five give the first three
  // followed by an ellipsis.
  const TRow rows[] = {
      {{"EdsDownloadEvfImage"}, "EdsDownloadEvfImage"},
      {{"EdsInitializeSDK", "EdsTerminateSDK", "EdsGetCameraList"},
       "EdsInitializeSDK, EdsTerminateSDK, EdsGetCameraList"},
      {{"EdsInitializeSDK", "EdsTerminateSDK", "EdsGetCameraList", "EdsGetChildCount", "EdsRelease"},
       "EdsInitializeSDK, EdsTerminateSDK, EdsGetCameraList, …"},
  };
  for (const TRow& row : rows) {
    const std::string text =
        SdkLibraryNotice({{"EDSDK.dll", TLibraryFault::MissingCalls, row.Calls}}, "C:\\Program Files\\Sulo");
    // The missing calls are joined by a comma and a space after the version sentence, and the line
    // ends with a newline.
    const std::string line =
        std::string("\nEDSDK.dll: 이 Sulo 가 쓸 수 없는 버전의 카메라 SDK 파일입니다. 없는 함수: ") + row.Named + "\n";
    EXPECT_NE(text.find(line), std::string::npos) << line << "in:\n" << text;
  }
}

}  // namespace
