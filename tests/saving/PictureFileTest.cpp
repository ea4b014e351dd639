// Saving a picture file: the time-stamp name and the next free number, no
// temporary file left behind, two writers never sharing a name, Korean
// folder names, and folders that cannot be made.
#include <gtest/gtest.h>

#include <QDateTime>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/Files.h"
#include "saving/PictureFile.h"
#include "support/TempDir.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
// A fixed moment, so that every expected name below starts with the same time stamp, and repeated
// saves fall in the same second and must be told apart by number.
const QDateTime When(QDate(2017, 6, 3), QTime(14, 5, 9));
// Four bytes, the JPEG start and end markers; the tests only compare them back byte for byte.
const Bytes Jpeg = {0xFF, 0xD8, 0xFF, 0xD9};

// The folder's entry names, sorted so that comparisons do not depend on the order the directory
// lists them in; a folder that is not there throws from the iterator rather than giving an empty
// list.
std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> all;
  for (const auto& e : std::filesystem::directory_iterator(PathFromUtf8(folder))) all.push_back(Utf8FromPath(e.path().filename()));
  std::sort(all.begin(), all.end());
  return all;
}

// A whole file's bytes, or none when it cannot be opened, so an empty result does not tell a
// missing file from an empty one.
Bytes Contents(const std::string& path) {
  Bytes bytes;
  if (std::FILE* f = OpenFile(path, "rb")) {
    for (int c; (c = std::fgetc(f)) != EOF;) bytes.push_back(static_cast<std::uint8_t>(c));
    std::fclose(f);
  }
  return bytes;
}

TEST(PictureFile, NamesTakeTheNextFreeNumber) {
  TTempDir dir;
  EXPECT_EQ(PictureFileName(When), "20170603140509.jpg");
  // The folder is made by the first save; `made` is expected true on that call only and false once
  // the folder exists.
  const std::string folder = dir.File("same-second");  // no trailing separator, not there yet
  std::vector<std::string> names;
  bool made = false;
  for (int i = 0; i < 3; ++i) {
    names.push_back(Utf8FromPath(PathFromUtf8(SavePictureFile(folder, Jpeg, When, &made)).filename()));
    EXPECT_EQ(made, i == 0);
  }
  // The first save takes the bare stamp; later saves in the same second get -2, then -3, with no
  // -1.
  EXPECT_EQ(names, (std::vector<std::string>{"20170603140509.jpg", "20170603140509-2.jpg", "20170603140509-3.jpg"}));
  EXPECT_EQ(Names(folder).size(), 3u) << "no temporary file is left behind";
  // The saved file must be readable by others, not only by its owner.
  EXPECT_EQ(std::filesystem::status(PathFromUtf8(folder) / "20170603140509.jpg").permissions() &
                std::filesystem::perms::others_read,
            std::filesystem::perms::others_read);
  // An empty folder is refused with EPictureSave rather than writing anywhere.
  EXPECT_THROW(SavePictureFile("", Jpeg, When), EPictureSave);
}

TEST(PictureFile, AFileThatIsThereIsNeverReplaced) {
  TTempDir dir;
  const std::string folder = dir.File("kept");
  std::filesystem::create_directories(PathFromUtf8(folder));
  const std::string taken = folder + "/20170603140509.jpg";
  std::FILE* f = OpenFile(taken, "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("older picture", f);
  std::fclose(f);
  // The trailing separator is accepted; the bare stamp is taken by an existing file, so the new
  // bytes go to -2 and the older file keeps its contents.
  const std::string written = SavePictureFile(folder + "/", Bytes{1, 2, 3}, When);
  EXPECT_EQ(PathFromUtf8(written).filename(), PathFromUtf8("20170603140509-2.jpg"));
  const std::string older = "older picture";
  EXPECT_EQ(Contents(taken), Bytes(older.begin(), older.end()));
  EXPECT_EQ(Contents(written), (Bytes{1, 2, 3}));
}

TEST(PictureFile, TwoWritersAtOnceNeverShareAName) {
  TTempDir dir;
  const std::string shared = dir.File("two-writers");
  std::vector<std::string> got(2);
  // Both threads save into the same missing folder in the same second, so they race for the folder
  // and for the first name; each must end with its own path and its own file.
  std::thread a([&] { got[0] = SavePictureFile(shared, Jpeg, When); });
  std::thread b([&] { got[1] = SavePictureFile(shared, Jpeg, When); });
  a.join();
  b.join();
  EXPECT_NE(got[0], got[1]);
  EXPECT_EQ(Names(shared).size(), 2u);
}

TEST(PictureFile, AKoreanFolderIsTheFolderOnDisk) {
  TTempDir dir;
  // Two levels of non-ASCII folder names, neither there yet.
  const std::string folder = dir.File("사진") + "/환자";
  const std::string written = SavePictureFile(folder, Jpeg, When);
  // The returned path is exactly the UTF-8 folder given plus the name, not a converted or
  // shortened form.
  EXPECT_EQ(written, folder + "/20170603140509.jpg");
  EXPECT_EQ(Names(dir.File("사진")), (std::vector<std::string>{"환자"}));
  EXPECT_EQ(Contents(written), Jpeg);
}

TEST(PictureFile, AFolderThatCannotBeMadeIsRefusedLeavingNothing) {
  TTempDir dir;
  // A file where the folder should be.
  const std::string blocked = dir.File("blocked");
  std::fclose(OpenFile(blocked, "wb"));
  EXPECT_THROW(SavePictureFile(blocked + "/pictures", Jpeg, When), EPictureSave);
  // `dir.File("")` names the temporary folder itself; only the blocking file may remain in it, so
  // no partial folder or file is left after the refusal.
  EXPECT_EQ(Names(dir.File("")), (std::vector<std::string>{"blocked"}));
}

// A JPEG and its RAW file take one name between them, the next free for
// both; the JPEG's bytes are made for the RAW file's name.
TEST(PictureFile, APairTakesOneNameForBoth) {
  // The RAW bytes are only stored and compared back, never read by the saving code's checks here.
  const Bytes raw = {'I', 'I', 42, 0, 16, 0, 0, 0, 'C', 'R', 2, 0};
  struct TRow {
    const char* Name;
    std::vector<std::string> There;
    std::string Stem;
  };
  // Each row lists files already present; the stem moves on to the next number when either the
  // JPEG's or the RAW file's name is taken, so both files always share one stem.
  const TRow rows[] = {
      {"free", {}, "20170603140509"},
      {"the JPEG's name taken", {"20170603140509.jpg"}, "20170603140509-2"},
      {"the RAW file's name taken", {"20170603140509.CR2"}, "20170603140509-2"},
      {"both, and the next JPEG", {"20170603140509.jpg", "20170603140509.CR2", "20170603140509-2.jpg"},
       "20170603140509-3"},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    TTempDir dir;
    const std::string folder = dir.File("pictures");
    std::filesystem::create_directories(PathFromUtf8(folder));
    // Empty files that only occupy names.
    for (const std::string& name : row.There) std::fclose(OpenFile(folder + "/" + name, "wb"));
    std::vector<std::string> asked;
    const TSavedPair saved = SavePicturePair(
        folder, raw, ".CR2",
        [&](const std::string& rawName) {
          asked.push_back(rawName);
          return Bytes(rawName.begin(), rawName.end());
        },
        When);
    EXPECT_EQ(saved.Jpeg, folder + "/" + row.Stem + ".jpg");
    EXPECT_EQ(saved.Raw, folder + "/" + row.Stem + ".CR2");
    EXPECT_EQ(Contents(saved.Raw), raw);
    const std::string rawName = row.Stem + ".CR2";
    EXPECT_EQ(Contents(saved.Jpeg), Bytes(rawName.begin(), rawName.end()));
    // The maker is called exactly once when no name is lost during the save.
    EXPECT_EQ(asked, std::vector<std::string>{rawName});
    std::vector<std::string> expected = row.There;
    expected.push_back(row.Stem + ".jpg");
    expected.push_back(row.Stem + ".CR2");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Names(folder), expected) << "no temporary file left";
  }
}

// Both or neither: a JPEG that cannot be made leaves nothing; a JPEG name
// taken between the check and the claim takes the RAW file back, and the
// pair goes under the next name.
TEST(PictureFile, APairIsSavedWholeOrNotAtAll) {
  const Bytes raw(1000, 0x42);
  TTempDir dir;
  const std::string folder = dir.File("pictures");
  // A maker that throws must leave the folder with no RAW file and no temporary file.
  EXPECT_THROW(SavePicturePair(
                   folder, raw, ".CR2", [](const std::string&) -> Bytes { throw EPictureSave("no JPEG"); }, When),
               EPictureSave);
  EXPECT_TRUE(Names(folder).empty());

  // Someone else's file takes the JPEG's name while the pair is being saved.
  std::vector<std::string> asked;
  const TSavedPair saved = SavePicturePair(
      folder, raw, ".CR2",
      [&](const std::string& rawName) {
        // On the first call only, another file takes the JPEG's bare name after the RAW file was
        // written under it; the pair must then retry under -2, calling the maker again with the
        // new RAW name.
        if (asked.empty()) std::fclose(OpenFile(folder + "/20170603140509.jpg", "wb"));
        asked.push_back(rawName);
        return Jpeg;
      },
      When);
  // Only the -2 pair and the other file remain, so the RAW file first saved under the bare stamp
  // was taken back.
  EXPECT_EQ(asked, (std::vector<std::string>{"20170603140509.CR2", "20170603140509-2.CR2"}));
  EXPECT_EQ(Names(folder), (std::vector<std::string>{"20170603140509-2.CR2", "20170603140509-2.jpg",
                                                     "20170603140509.jpg"}));
  EXPECT_EQ(Contents(saved.Raw), raw);
  EXPECT_TRUE(Contents(folder + "/20170603140509.jpg").empty()) << "the other file is not touched";
}

}  // namespace
