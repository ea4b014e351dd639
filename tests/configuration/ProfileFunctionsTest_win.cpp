// The store and Windows' own profile functions on the same files: what the
// system wrote, the store reads as the system reads it; what the store
// wrote, the system reads back. Run on the system's own ANSI code page,
// whichever it is, and on UTF-16 files.
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <iterator>
#include <string>

#include "configuration/IniFile.h"
#include "platform/CodePage.h"
#include "platform/Files.h"
#include "platform/WideText.h"
#include "support/TempDir.h"

namespace {

const std::string KoreanFolder = "C:\\\xEC\x82\xAC\xEC\xA7\x84\\\xED\x99\x98\xEC\x9E\x90";

std::wstring ProfileRead(const std::string& path, const char* section, const char* key) {
  wchar_t buffer[4096] = {};
  GetPrivateProfileStringW(WideFromUtf8(section).c_str(), WideFromUtf8(key).c_str(), L"", buffer, 4096,
                           WideFromUtf8(path).c_str());
  return buffer;
}

bool ProfileWrite(const std::string& path, const char* section, const char* key, const std::string& value) {
  return WritePrivateProfileStringW(WideFromUtf8(section).c_str(), WideFromUtf8(key).c_str(),
                                    WideFromUtf8(value).c_str(), WideFromUtf8(path).c_str()) != 0;
}

}  // namespace

TEST(ProfileFunctionsTest, StoreAndSystemReadEachOthersFiles) {
  // A folder the system's code page can hold: Korean on a Korean Windows,
  // a Western European one elsewhere (all code pages here hold ASCII).
  const unsigned codePage = SystemAnsiCodePage();
  std::string folder = "C:\\Caf\xC3\xA9\\Patients";
  if (!CodePageFromUtf8(folder, codePage)) folder = KoreanFolder;
  if (!CodePageFromUtf8(folder, codePage)) folder = "C:\\Photos\\Patients";
  struct {
    const char* Name;
    bool Unicode;  // the file starts as an empty UTF-16 LE file, which the system keeps
  } rows[] = {{"ANSI", false}, {"UTF-16 LE", true}};
  TTempDir dir;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    const std::string path = dir.File(std::string("profile-") + (row.Unicode ? "utf16" : "ansi") + ".configuration");
    if (row.Unicode) std::ofstream(PathFromUtf8(path), std::ios::binary) << "\xFF\xFE";
    ASSERT_TRUE(ProfileWrite(path, "Sulo", "ISO", "72"));
    ASSERT_TRUE(ProfileWrite(path, "General", "SaveLocation", row.Unicode ? KoreanFolder : folder));
    const std::wstring systemRead = ProfileRead(path, "General", "SaveLocation");

    TIniFile ini;
    ini.LoadFromFile(path);
    EXPECT_EQ(ini.ReadString("General", "SaveLocation"), Utf8FromWide(systemRead));
    EXPECT_EQ(ini.ReadString("General", "SaveLocation"), row.Unicode ? KoreanFolder : folder);
    EXPECT_EQ(ini.ReadInteger("Sulo", "ISO", 0), 72);

    // Written back by the store: a Korean folder, which an ANSI file of a
    // non-Korean system can only take by turning into UTF-16 LE.
    ini.WriteString("General", "SaveLocation", KoreanFolder);
    ini.WriteInteger("Sulo", "ISO", 88);
    ini.SaveToFile(path);
    EXPECT_EQ(Utf8FromWide(ProfileRead(path, "General", "SaveLocation")), KoreanFolder);
    EXPECT_EQ(ProfileRead(path, "Sulo", "ISO"), L"88");
  }
}

// Korean bytes in CP949 given directly, on whatever system this runs: the
// system's converter reads them as the store's Korean folder.
TEST(ProfileFunctionsTest, Cp949FileReadsAsKorean) {
  TTempDir dir;
  const std::string path = dir.File("cp949.configuration");
  std::ofstream(PathFromUtf8(path), std::ios::binary) << "[General]\r\nSaveLocation=C:\\\xBB\xE7\xC1\xF8\\\xC8\xAF\xC0\xDA\r\n";
  TIniFile ini;
  ini.LoadFromFile(path, 949);
  EXPECT_EQ(ini.ReadString("General", "SaveLocation"), KoreanFolder);
}

// On a Korean system (code page 949) the profile functions write a Korean
// folder into a new file as CP949 bytes, and the store reads it, and writes
// it back, as they do. Elsewhere there is nothing Korean about the system's
// code page to check.
TEST(ProfileFunctionsTest, KoreanSystemsFileOfCp949Bytes) {
  if (SystemAnsiCodePage() != 949) GTEST_SKIP() << "the system's code page is " << SystemAnsiCodePage() << ", not 949";
  TTempDir dir;
  const std::string path = dir.File("korean.configuration");
  ASSERT_TRUE(ProfileWrite(path, "General", "SaveLocation", KoreanFolder));
  std::ifstream in(PathFromUtf8(path), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  EXPECT_NE(bytes.find("C:\\\xBB\xE7\xC1\xF8\\\xC8\xAF\xC0\xDA"), std::string::npos) << "written as CP949";
  TIniFile ini;
  ini.LoadFromFile(path);
  EXPECT_EQ(ini.ReadString("General", "SaveLocation"), KoreanFolder);
  ini.WriteString("General", "SaveLocation", "D:\\\xED\x99\xA9");  // "D:\황": CP949 bytes that are UTF-8 as well
  ini.SaveToFile(path);
  EXPECT_EQ(Utf8FromWide(ProfileRead(path, "General", "SaveLocation")), "D:\\\xED\x99\xA9");
  TIniFile again;
  again.LoadFromFile(path);
  EXPECT_EQ(again.ReadString("General", "SaveLocation"), "D:\\\xED\x99\xA9");
}
