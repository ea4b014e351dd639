// The saved file made on the preparer's thread: the picture last started is
// the one taken, a dropped or replaced picture's file is never handed out,
// and nothing is waited for when nothing was started.
#include <gtest/gtest.h>

#include <turbojpeg.h>

#include "PictureTestUtil.h"
#include "picture/PictureComposer.h"
#include "picture/SavePreparer.h"

namespace {

struct TPicture {
  std::vector<std::uint8_t> Camera;
  QImage Shown;
};

// A camera JPEG of `colour` and its shown picture.
TPicture Picture(QRgb colour, int width = 192, int height = 128) {
  TPicture picture;
  picture.Camera = PictureTest::Jpeg(PictureTest::Solid(width, height, colour), TJSAMP_422, 90);
  TPictureComposer composer;
  composer.Compose(picture.Camera.data(), picture.Camera.size(), TPictureMarks{}, false, picture.Shown);
  return picture;
}

QRgb Centre(const std::vector<std::uint8_t>& jpeg) {
  const QImage image = PictureTest::Decode(jpeg);
  return image.isNull() ? 0 : image.pixel(image.width() / 2, image.height() / 2);
}

}  // namespace

TEST(SavePreparer, HandsOverTheFileOfThePictureLastStartedOnly) {
  const TPicture red = Picture(qRgb(220, 30, 30)), blue = Picture(qRgb(30, 30, 220));
  TSavePreparer preparer;
  EXPECT_FALSE(preparer.Take().has_value());  // nothing started: no wait, no file

  preparer.Start(red.Camera, red.Shown, false, {}, 95);
  EXPECT_TRUE(preparer.Pending());
  std::optional<TSavedPicture> saved = preparer.Take();
  ASSERT_TRUE(saved.has_value());
  EXPECT_TRUE(saved->Lossless) << saved->Fallback;
  EXPECT_TRUE(PictureTest::Near(Centre(saved->Jpeg), qRgb(220, 30, 30), 8));
  EXPECT_FALSE(preparer.Pending());
  EXPECT_FALSE(preparer.Take().has_value());  // taken once

  // A picture replaced before its file was taken: the new one's file, many times over.
  for (int i = 0; i < 20; ++i) {
    preparer.Start(red.Camera, red.Shown, false, {}, 95);
    preparer.Start(blue.Camera, blue.Shown, false, {}, 95);
    saved = preparer.Take();
    ASSERT_TRUE(saved.has_value());
    ASSERT_TRUE(PictureTest::Near(Centre(saved->Jpeg), qRgb(30, 30, 220), 8)) << "round " << i;
  }

  // A dropped picture's file is never handed out, even to a Take after it.
  for (int i = 0; i < 20; ++i) {
    preparer.Start(red.Camera, red.Shown, false, {}, 95);
    preparer.Drop();
    EXPECT_FALSE(preparer.Pending());
    ASSERT_FALSE(preparer.Take().has_value()) << "round " << i;
  }
  preparer.Start(blue.Camera, blue.Shown, false, {}, 95);
  saved = preparer.Take();
  ASSERT_TRUE(saved.has_value());
  EXPECT_TRUE(PictureTest::Near(Centre(saved->Jpeg), qRgb(30, 30, 220), 8));
}

// A preparer that goes while its thread is making a file ends without a
// wait for anybody and without a leak (the sanitizer builds see to that).
TEST(SavePreparer, GoesWhileAFileIsBeingMade) {
  const TPicture large = Picture(qRgb(120, 120, 120), 2048, 1536);
  for (int i = 0; i < 5; ++i) {
    TSavePreparer preparer;
    preparer.Start(large.Camera, large.Shown, i % 2 == 1, {}, 95);
  }
}
