// A body's RAW file: with RAW + JPEG the two files of a shot are saved under
// one name, both or neither, whichever the body sends first; with RAW alone
// the file is offered and saved as it came, with a plain notice.
#include <fstream>
#include <iterator>
#include <map>

#include "ShootingViewFixture.h"
#include "picture/PictureMetadata.h"

namespace {

constexpr std::int32_t RawAndJpeg = 0x00640013;  // "RAW + Large Fine Jpeg"
constexpr std::int32_t RawOnly = 0x0064FF0F;     // "RAW"

std::vector<std::uint8_t> Contents(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

std::vector<std::string> Names(const std::vector<std::filesystem::path>& paths) {
  std::vector<std::string> names;
  for (const auto& p : paths) names.push_back(p.filename().string());
  return names;
}

std::string RawFileOf(const std::filesystem::path& jpeg) {
  for (const auto& [name, value] : TPictureMetadata::ReadRecord(Contents(jpeg)))
    if (name == "RawFile") return value;
  return {};
}

class RawFiles : public ShootingView {
 protected:
  TFrameSulo* Portrait(std::int32_t quality) {
    Mode(TTakePictureMode::Portrait).FileSize = quality;
    TFrameSulo* view = MakeView(TTakePictureMode::Portrait);
    EXPECT_TRUE(Pump([&] { return SimCamera::Property(kEdsPropID_ImageQuality) == EdsUInt32(quality); }));
    return view;
  }
  void Save() { Notify<ISavePopupListener>(&ISavePopupListener::OnClickSaveBtn); }
};

// Saved through the popup, whichever file the body sends first (with the JPEG
// first the Save waits for the RAW file): one name, the RAW file untouched
// (the picture it holds is the camera's own JPEG, byte for byte), the
// picture's record naming it.
TEST_F(RawFiles, RawAndJpegAreSavedUnderOneName) {
  TFrameSulo* view = Portrait(RawAndJpeg);
  for (bool jpegFirst : {false, true}) {
    SCOPED_TRACE(jpegFirst ? "JPEG first" : "RAW first");
    SimCamera::SetJpegBeforeRaw(jpegFirst);
    const std::vector<std::filesystem::path> before = Saved();
    const std::size_t files = before.size(), asked = FPopup.Count("OpenSavePopup");
    view->Shoot();
    ASSERT_TRUE(Pump([&] { return FPopup.Count("OpenSavePopup") == int(asked) + 1; }));
    Save();
    ASSERT_TRUE(Pump([&] { return Saved().size() == files + 2 && FPopup.Count("SaveSuccess") > 0; }));
    // The files this shot added (a second shot in the same second is "X-2",
    // which sorts before "X").
    std::vector<std::filesystem::path> added;
    for (const auto& path : Saved())
      if (std::find(before.begin(), before.end(), path) == before.end()) added.push_back(path);
    ASSERT_EQ(added.size(), 2u);
    std::sort(added.begin(), added.end(), [](auto& a, auto& b) { return a.extension() < b.extension(); });
    ASSERT_EQ(added[0].extension(), ".CR2");
    ASSERT_EQ(added[1].extension(), ".jpg");
    EXPECT_EQ(added[0].stem(), added[1].stem());
    // The RAW file is the one the body sent, byte for byte.
    const std::vector<SimCamera::TSentFile> sent = SimCamera::SentFiles();
    const auto cr2 = std::find_if(sent.rbegin(), sent.rend(), [](auto& f) { return f.Name.find(".CR2") != std::string::npos; });
    ASSERT_NE(cr2, sent.rend());
    EXPECT_EQ(Contents(added[0]), cr2->Bytes);
    EXPECT_EQ(RawFileOf(added[1]), added[0].filename().string());
    EXPECT_TRUE(view->LabelNotice->Text().contains(QString::fromStdString(added[0].filename().string())))
        << view->LabelNotice->Text().toStdString();
    Notify<ISavePopupListener>(&ISavePopupListener::EnableFuntion);  // the popup closes
    ASSERT_TRUE(Pump([&] { return view->FShotState == TFrameSulo::TShotState::Idle; }));
  }
}

// Don't Save drops both files, even the RAW file that comes after the
// answer; a save that fails leaves neither, and the picture can still be
// saved elsewhere, with its RAW file.
TEST_F(RawFiles, BothOrNeither) {
  TFrameSulo* view = Portrait(RawAndJpeg);
  SimCamera::SetJpegBeforeRaw(true);
  view->Shoot();
  ASSERT_TRUE(Pump([&] { return FPopup.Count("OpenSavePopup") == 1; }));
  Notify<ISavePopupListener>(&ISavePopupListener::OnClickDontSaveBtn);
  PumpFor(1000);  // the RAW file arrives meanwhile
  EXPECT_TRUE(Saved().empty());
  EXPECT_EQ(FPopup.Count("OpenSavePopup"), 1) << "nothing offered again";
  EXPECT_EQ(view->FShotState, TFrameSulo::TShotState::Idle);
  Notify<ISavePopupListener>(&ISavePopupListener::EnableFuntion);  // the popup closes

  SimCamera::SetJpegBeforeRaw(false);
  const std::string blocked = FDir.File("blocked");
  { std::FILE* f = std::fopen(blocked.c_str(), "w"); std::fclose(f); }
  view->EditSaveLocation->SetText(QString::fromStdString(blocked + "/pictures"));
  view->Shoot();
  ASSERT_TRUE(Pump([&] { return FPopup.Count("OpenSavePopup") == 2; }));
  Save();
  ASSERT_TRUE(Pump([&] { return FDialogs.Errors.size() == 1; }));
  EXPECT_TRUE(Saved().empty());
  FDialogs.Folders = {FPictures};
  Notify<ISavePopupListener>(&ISavePopupListener::OnClickSaveAsBtn);
  const std::vector<std::string> names = Names(Saved());
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(std::filesystem::path(names[0]).stem(), std::filesystem::path(names[1]).stem());
}

// RAW alone: no picture to show, the operator is told so, and Save keeps the
// file as it came; the settings window marks such a choice.
TEST_F(RawFiles, ARawFileAloneIsSavedWithANotice) {
  TFrameSulo* view = Portrait(RawOnly);
  view->Shoot();
  ASSERT_TRUE(Pump([&] { return FPopup.Count("OpenSavePopup") == 1; }));
  EXPECT_FALSE(view->RectangleNotice->isHidden());
  EXPECT_TRUE(view->LabelNotice->Text().contains("RAW")) << view->LabelNotice->Text().toStdString();
  Save();
  ASSERT_TRUE(Pump([&] { return FPopup.Count("SaveSuccess") == 1; }));
  const std::vector<std::filesystem::path> saved = Saved();
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].extension(), ".CR2");
  EXPECT_EQ(Contents(saved[0]), SimCamera::SentFiles().back().Bytes);
  EXPECT_TRUE(FDialogs.Errors.empty());
}

// A repeat run saves pairs.
TEST_F(RawFiles, ARepeatRunSavesPairs) {
  SimCamera::SetShutterDelay(0);
  TFrameSulo* view = Portrait(RawAndJpeg);
  view->RepeatShoot(2);
  ASSERT_TRUE(Pump([&] { return Saved().size() == 4 && view->FShotState == TFrameSulo::TShotState::Idle; }, 30000));
  std::map<std::string, int> stems;
  for (const auto& path : Saved()) ++stems[path.stem().string()];
  EXPECT_EQ(stems.size(), 2u);
  for (const auto& [stem, count] : stems) EXPECT_EQ(count, 2) << stem;
  for (const auto& path : Saved())
    if (path.extension() == ".jpg") {
      EXPECT_EQ(RawFileOf(path), path.stem().string() + ".CR2");
    }
}

// A RAW file that comes after its picture was given up on and saved alone
// goes beside it, under its name, without another question; the next shot
// is not held up by it.
TEST_F(RawFiles, ALateRawFileGoesBesideItsSavedPicture) {
  TFrameSulo* view = Portrait(RawAndJpeg);
  SimCamera::SetJpegBeforeRaw(true);
  view->TimerRawWait->SetInterval(1);  // the RAW file is given up on at once
  view->Shoot();
  ASSERT_TRUE(Pump([&] { return FPopup.Count("OpenSavePopup") == 1; }));
  Save();
  ASSERT_TRUE(Pump([&] { return Saved().size() == 2; }));
  const std::vector<std::filesystem::path> saved = Saved();
  EXPECT_EQ(saved[0].stem(), saved[1].stem());
  EXPECT_EQ(FPopup.Count("OpenSavePopup"), 1) << "nothing asked again";
  const std::vector<SimCamera::TSentFile> sent = SimCamera::SentFiles();
  ASSERT_EQ(sent.size(), 2u);
  for (const auto& path : saved)
    if (path.extension() == ".CR2") {
      EXPECT_EQ(Contents(path), sent[1].Bytes);
    }
  EXPECT_EQ(view->FShotState, TFrameSulo::TShotState::Idle);
}

}  // namespace
