// Configuration files in the encodings Windows' profile functions write: the
// ANSI code page (Korean: CP949), UTF-16 LE with its mark, and UTF-8. Read
// into the same values, and written back in the encoding they came in.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <iterator>
#include <string>

#include "configuration/IniFile.h"
#include "configuration/ProfileText.h"
#include "support/TempDir.h"

namespace {

// "C:\사진\환자" in UTF-8 and in CP949.
const std::string KoreanFolder = "C:\\\xEC\x82\xAC\xEC\xA7\x84\\\xED\x99\x98\xEC\x9E\x90";
const std::string KoreanFolderCp949 = "C:\\\xBB\xE7\xC1\xF8\\\xC8\xAF\xC0\xDA";
// A Thai folder name: no place for it in CP949.
const std::string ThaiFolder = "D:\\\xE0\xB8\xA0\xE0\xB8\xB2\xE0\xB8\x9E";

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// UTF-16 LE with its mark, for ASCII and the UTF-8 text given.
std::string Utf16(const std::string& utf8) {
  std::string out = "\xFF\xFE";
  for (std::size_t at = 0; at < utf8.size();) {
    const unsigned char c = static_cast<unsigned char>(utf8[at]);
    std::uint32_t cp;
    if (c < 0x80) {
      cp = c;
      at += 1;
    } else {  // three-byte sequences are all these tests use
      cp = ((c & 0x0F) << 12) | ((static_cast<unsigned char>(utf8[at + 1]) & 0x3F) << 6) |
           (static_cast<unsigned char>(utf8[at + 2]) & 0x3F);
      at += 3;
    }
    out += char(cp & 0xFF);
    out += char(cp >> 8);
  }
  return out;
}

}  // namespace

// Each file read with the Korean code page: the folder comes out right, a
// changed key is written back in the file's own encoding, and a value the
// code page cannot hold turns the file into UTF-16 LE rather than losing it.
TEST(ProfileEncodingTest, FilesAreReadAndWrittenBackInTheirEncoding) {
  // "D:\황": CP949 bytes that are valid UTF-8 as well (U+0232).
  const std::string ambiguousCp949 = "D:\\\xC8\xB2";
  const std::string ambiguous = "D:\\\xED\x99\xA9";
  struct {
    const char* Name;
    std::optional<std::string> Bytes;  // the file as found; none: no file
    std::string Found;                 // the folder read from it
    std::string WrittenFolder;         // then written into it
    std::string ExpectedBytes;         // the file afterwards
  } rows[] = {
      {"CP949 bytes", "[General]\r\nSaveLocation=" + KoreanFolderCp949 + "\r\n", KoreanFolder,
       "C:\\\xEC\x82\xAC\xEC\xA7\x84", "[General]\r\nSaveLocation=C:\\\xBB\xE7\xC1\xF8\r\n"},
      {"CP949 bytes that are valid UTF-8 too", "[General]\r\nSaveLocation=" + ambiguousCp949 + "\r\n", ambiguous,
       KoreanFolder, "[General]\r\nSaveLocation=" + KoreanFolderCp949 + "\r\n"},
      {"CP949 with a damaged comment", "[General]\r\n; \x80\xFF\r\nSaveLocation=" + KoreanFolderCp949 + "\r\n",
       KoreanFolder, "C:\\Photos", "[General]\r\n; \x80\xFF\r\nSaveLocation=C:\\Photos\r\n"},
      {"ASCII, then Korean", "[General]\r\nSaveLocation=C:\\Photos\r\n", "C:\\Photos", KoreanFolder,
       "[General]\r\nSaveLocation=" + KoreanFolderCp949 + "\r\n"},
      {"no file, then Korean", std::nullopt, "", KoreanFolder, "[General]\nSaveLocation=" + KoreanFolderCp949 + "\n"},
      {"no file, then a folder CP949 cannot hold", std::nullopt, "", ThaiFolder,
       Utf16("[General]\nSaveLocation=") + std::string("\x44\x00\x3A\x00\x5C\x00\x20\x0E\x32\x0E\x1E\x0E", 12) +
           std::string("\x0A\x00", 2)},
      {"CP949, then a folder CP949 cannot hold", "[General]\r\nSaveLocation=" + KoreanFolderCp949 + "\r\n",
       KoreanFolder, ThaiFolder,
       Utf16("[General]\r\nSaveLocation=") + std::string("\x44\x00\x3A\x00\x5C\x00\x20\x0E\x32\x0E\x1E\x0E", 12) +
           std::string("\x0D\x00\x0A\x00", 4)},
      {"UTF-16 LE", Utf16("[General]\r\nSaveLocation=" + KoreanFolder + "\r\n"), KoreanFolder, "C:\\Photos",
       Utf16("[General]\r\nSaveLocation=C:\\Photos\r\n")},
      {"UTF-8 with its mark", "\xEF\xBB\xBF[General]\nSaveLocation=" + KoreanFolder + "\n", KoreanFolder, "C:\\Photos",
       "\xEF\xBB\xBF[General]\nSaveLocation=C:\\Photos\n"},
      {"UTF-8 without a mark", "[General]\nSaveLocation=" + KoreanFolder + "\n", KoreanFolder, ThaiFolder,
       "[General]\nSaveLocation=" + ThaiFolder + "\n"},
  };
  TTempDir dir;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    const std::string path = dir.File("sulo.configuration");
    std::filesystem::remove(std::filesystem::u8path(path));
    if (row.Bytes) WriteBytes(path, *row.Bytes);
    TIniFile ini;
    ini.LoadFromFile(path, 949);
    EXPECT_EQ(ini.ReadString("General", "SaveLocation").value_or(""), row.Found);
    ini.WriteString("General", "SaveLocation", row.WrittenFolder);
    ini.SaveToFile(path);
    EXPECT_EQ(ReadBytes(path), row.ExpectedBytes);
    TIniFile again;
    again.LoadFromFile(path, 949);
    EXPECT_EQ(again.ReadString("General", "SaveLocation"), row.WrittenFolder);
  }
}

// Where there is no ANSI code page (Linux) the bytes are the text, whatever
// they are, and go back unchanged; a new file is UTF-8.
TEST(ProfileEncodingTest, WithoutACodePageBytesStayAsTheyAre) {
  TTempDir dir;
  const std::string path = dir.File("sulo.configuration");
  const std::string bytes = "[General]\nSaveLocation=" + KoreanFolderCp949 + "\n[Sulo]\nISO=1\n";
  WriteBytes(path, bytes);
  TIniFile ini;
  ini.LoadFromFile(path, 0);
  EXPECT_EQ(ini.ReadString("General", "SaveLocation"), KoreanFolderCp949);
  ini.SaveToFile(path);
  EXPECT_EQ(ReadBytes(path), bytes);

  const std::string fresh = dir.File("new.configuration");
  TIniFile created;
  created.LoadFromFile(fresh, 0);
  created.WriteString("General", "SaveLocation", KoreanFolder);
  created.SaveToFile(fresh);
  EXPECT_EQ(ReadBytes(fresh), "[General]\nSaveLocation=" + KoreanFolder + "\n");
}

// Damaged text never fails a load, and what it reads as is written back
// stably: a second save gives the same bytes as the first.
TEST(ProfileEncodingTest, DamagedTextReadsAndSavesStably) {
  const std::string rows[] = {
      std::string("\xFF\xFE[\x00G\x00", 6) + "\x00\xD8" + "x",  // a lone surrogate and an odd last byte
      "[General]\nSaveLocation=\xC8\xAF\xFF\xFF\n",             // neither UTF-8 nor CP949
      "[General]\nSaveLocation=\xC0\x80\xED\xA0\x80\n",         // overlong and surrogate UTF-8 forms
  };
  for (const auto& bytes : rows) {
    TProfileEncoding encoding = DecodeProfileText(bytes, 949).Encoding;
    const std::string first = EncodeProfileText(DecodeProfileText(bytes, 949).Utf8, encoding, 949);
    TProfileEncoding again = DecodeProfileText(first, 949).Encoding;
    EXPECT_EQ(EncodeProfileText(DecodeProfileText(first, 949).Utf8, again, 949), first);
  }
}
