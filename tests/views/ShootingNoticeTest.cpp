// What the operator is told on the working screen when all goes well: where
// a saved picture went, and after a repeat run how many went where; and that
// a notice of more lines is shown whole.
#include <algorithm>
#include <utility>
#include <vector>

#include "ShootingScreenFixture.h"

namespace {

QString Folder(const std::filesystem::path& file) {
  return QDir::toNativeSeparators(QString::fromStdString(file.parent_path().string()));
}

TEST_F(ShootingScreen, ASaveTellsWhereThePictureWentForAWhile) {
  ChooseMode(TTakePictureMode::Portrait);
  ASSERT_TRUE(AtRest());
  ShootButton();
  ASSERT_TRUE(Pump([&] { return Offered(); }));
  EXPECT_FALSE(Noticed());
  Press(FMenu->TavImageButtonSave);
  ASSERT_TRUE(Pump([&] { return Saved().size() == 1; }, 5000));
  const std::filesystem::path file = Saved().back();
  EXPECT_TRUE(Notice().contains(QString::fromStdString(file.filename().string()))) << Notice().toStdString();
  EXPECT_TRUE(Notice().contains(Folder(file))) << Notice().toStdString();
  EXPECT_FALSE(FMenu->ImageSaveSuccess->isHidden()) << "the popup says so as well";
  ASSERT_TRUE(Pump([&] { return !Noticed(); }, TFrameSulo::SavedNoticeMs + 3000)) << "the notice goes by itself";

  // A repeat run, as the settings window starts one: one notice at its end.
  View()->RepeatShoot(3);
  ASSERT_TRUE(Pump([&] { return Saved().size() == 4 && AtRest(); }, 30000));
  EXPECT_TRUE(NoticeSays("3장")) << Notice().toStdString();
  EXPECT_TRUE(Notice().contains(Folder(file))) << Notice().toStdString();
}

// The rows of a grab holding text (white on the notice's dark box), as
// bands of adjacent rows: first and last row of each.
std::vector<std::pair<int, int>> TextBands(const QImage& image) {
  std::vector<std::pair<int, int>> bands;
  for (int y = 0; y < image.height(); ++y) {
    bool text = false;
    for (int x = 0; x < image.width() && !text; ++x) {
      const QColor c = image.pixelColor(x, y);
      text = std::min({c.red(), c.green(), c.blue()}) > 160;
    }
    if (!text) continue;
    if (!bands.empty() && bands.back().second == y - 1)
      bands.back().second = y;
    else
      bands.emplace_back(y, y);
  }
  return bands;
}

// However many lines a notice takes (a folder made again, a long folder's
// path wrapped), every one of them is inside its box, on the large screen and
// on the small one.
TEST_F(ShootingScreen, ANoticeShowsEveryLineOfItsText) {
  struct TRow {
    const char* Name;
    std::string Folder;
    bool Remade;        // the folder is removed before the second save
    std::size_t Lines;  // at least
  };
  const TRow rows[] = {
      {"NameAndFolder", FPictures, false, 2},
      {"LongFolderMadeAgain", FDir.File("pictures of the morning clinic, examination room 2"), true, 4},
  };
  for (const qreal scale : {1.0, 0.6666}) {
    if (scale != 1.0) OpenWindow(scale);
    ASSERT_FALSE(HasFatalFailure());
    ChooseMode(TTakePictureMode::Portrait);
    for (const TRow& row : rows) {
      SCOPED_TRACE(testing::Message() << row.Name << " at " << scale);
      FPictures = row.Folder;  // where Saved() looks
      View()->EditSaveLocation->SetText(QString::fromStdString(row.Folder));
      ExpectShotSaved();
      if (row.Remade) {
        std::filesystem::remove_all(row.Folder);
        ExpectShotSaved();
        ASSERT_TRUE(NoticeSays("다시 만들었습니다")) << Notice().toStdString();
      }
      ASSERT_TRUE(Noticed());
      TRectangle* box = View()->RectangleNotice;
      const QPoint topLeft = WindowPoint(box, {0, 0});
      const QPoint bottomRight = WindowPoint(box, {box->Width(), box->Height()});
      const QImage grab = FWindow->grab(QRect(topLeft, bottomRight - QPoint(1, 1))).toImage();
      const auto bands = TextBands(grab);
      ASSERT_GE(bands.size(), row.Lines) << Notice().toStdString();
      EXPECT_GE(bands.front().first, 4 * scale) << "the first line clear of the box's top";
      EXPECT_LE(bands.back().second, grab.height() - 5 * scale) << "the last line clear of the box's bottom";
    }
  }
}

}  // namespace
