// What a picture saved through the screens says about itself, read back with
// exiftool and exiv2: the simulated body's EXIF made true of the upright
// picture, its thumbnail upright, and the booth's record of the shot. Windows
// has no exiftool: there exiv2 alone reads the files here, and the Windows
// check reads a picture the program saved with exiftool on the build machine.
#include <QDateTime>
#include <exiv2/exiv2.hpp>
#include <fstream>
#include <iterator>
#include <map>

#include "ShotScreensFixture.h"
#include "picture/PictureMetadata.h"
#include "simulator/camera/SimExif.h"
#include "support/ExifTool.h"

namespace {

std::vector<std::uint8_t> Contents(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

class ShotRecord : public ShotScreens {
 protected:
  static std::map<std::string, std::string> RecordOf(const std::filesystem::path& path) {
    std::map<std::string, std::string> out;
    for (const auto& [name, value] : TPictureMetadata::ReadRecord(Contents(path))) out[name] = value;
    return out;
  }
  void SetUp() override {
    ShotScreens::SetUp();
#ifndef _WIN32
    ASSERT_TRUE(ExifTool::Available()) << "exiftool (libimage-exiftool-perl) is needed";
#endif
  }
};

// The average difference of two pictures of the same size, per channel.
double Difference(const QImage& a, const QImage& b) {
  double sum = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
    }
  return sum / (3.0 * a.width() * a.height());
}

// The thumbnail is the picture as saved: upright, in the middle of 160 x 120.
void ExpectThumbnailOf(const QImage& saved, const QByteArray& thumbBytes) {
  const QImage thumb = DecodeJpeg(thumbBytes);
  ASSERT_EQ(thumb.size(), QSize(160, 120));
  const QImage expected = saved.scaled(80, 120, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  EXPECT_LT(Difference(thumb.copy(40, 0, 80, 120), expected), 12.0);
}

TEST_F(ShotRecord, EachModesPictureSaysHowItWasShot) {
  for (TTakePictureMode mode : {TTakePictureMode::Sulo, TTakePictureMode::Portrait, TTakePictureMode::UV}) {
    SCOPED_TRACE(ModeName(mode));
    ChooseMode(mode);
    const QDateTime shot = QDateTime::currentDateTime();
    const QImage saved = ShootAndSave();
    ASSERT_EQ(saved.size(), QSize(864, 1296));
    const std::filesystem::path path = FLastSaved;
    const TTakePictureConfiguration& cfg = Mode(mode);

    std::map<std::string, std::string> record = RecordOf(path);
    EXPECT_EQ(record["Mode"], ModeName(mode));
    EXPECT_EQ(record["ShutterCode"], "112");
    EXPECT_EQ(record["Shutter"], "125");
    EXPECT_EQ(record["Diaphragm"], "8");
    EXPECT_EQ(record["ISO"], "100");
    EXPECT_EQ(record["LightingCode"], std::to_string(cfg.Lighting));
    EXPECT_EQ(record["Lighting"], FTables.Light().Kind()[std::size_t(cfg.Lighting)].Text());
    EXPECT_EQ(record["LightingBrightnessCode"], std::to_string(cfg.LightingBrightness));
    EXPECT_EQ(record["MotorLocationCode"], std::to_string(cfg.MotorLocation));
    EXPECT_EQ(record["MotorSpeedCode"], std::to_string(cfg.MotorSpeed));
    for (const char* name : {"WhiteBalance", "WhiteBalanceRevision", "ImageSize", "ShutterDelay", "ColorGainG",
                             "ColorGainB", "Hue", "Saturation", "Contrast", "Sharpness", "Version"})
      EXPECT_FALSE(record[name].empty()) << name;
    EXPECT_EQ(record["Mirror"], "False");
    EXPECT_EQ(record["RepeatRun"], "False");
    EXPECT_EQ(record["Folder"], std::filesystem::path(FPictures).filename().string());
    EXPECT_EQ(record.count("RawFile"), 0u);

    // The EXIF as exiv2 reads it.
    {
      const std::vector<std::uint8_t> bytes = Contents(path);
      Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(bytes.data(), long(bytes.size()));
      image->readMetadata();
      const Exiv2::ExifData& exif = image->exifData();
      const auto value = [&](const char* key) {
        auto it = exif.findKey(Exiv2::ExifKey(key));
        return it == exif.end() ? std::string("(none)") : it->toString();
      };
      EXPECT_EQ(value("Exif.Image.Make"), SimCamera::ExifMake);
      EXPECT_EQ(value("Exif.Image.Model"), SimCamera::ExifModel);
      EXPECT_EQ(value("Exif.Image.Orientation"), "1");
      EXPECT_EQ(value("Exif.Photo.PixelXDimension"), "864");
      EXPECT_EQ(value("Exif.Photo.PixelYDimension"), "1296");
      const Exiv2::DataBuf thumb = Exiv2::ExifThumbC(exif).copy();
      ExpectThumbnailOf(saved, QByteArray(reinterpret_cast<const char*>(thumb.pData_), thumb.size_));
    }

    if (!ExifTool::Available()) continue;
    const QString file = QString::fromStdString(path.string());
    const std::optional<QJsonObject> tags = ExifTool::Read(file, true), texts = ExifTool::Read(file);
    ASSERT_TRUE(tags && texts);
    const QJsonObject& t = *tags;
    EXPECT_EQ(t["IFD0:Make"].toString(), SimCamera::ExifMake);
    EXPECT_EQ(t["IFD0:Model"].toString(), SimCamera::ExifModel);
    EXPECT_EQ(t["ExifIFD:SerialNumber"].toString(), SimCamera::ExifSerial);
    EXPECT_EQ(t["ExifIFD:LensModel"].toString(), SimCamera::ExifLens);
    EXPECT_EQ(t["IFD0:Orientation"].toInt(), 1);
    EXPECT_EQ(t["ExifIFD:ExifImageWidth"].toInt(), 864);
    EXPECT_EQ(t["ExifIFD:ExifImageHeight"].toInt(), 1296);
    EXPECT_DOUBLE_EQ(t["ExifIFD:ExposureTime"].toDouble(), 1.0 / 125);
    EXPECT_DOUBLE_EQ(t["ExifIFD:FNumber"].toDouble(), 8.0);
    EXPECT_EQ(t["ExifIFD:ISO"].toInt(), 100);
    EXPECT_EQ(t["ExifIFD:WhiteBalance"].toInt(), 0);
    EXPECT_EQ(t["ExifIFD:ColorSpace"].toInt(), 1);
    const QDateTime taken = QDateTime::fromString(t["ExifIFD:DateTimeOriginal"].toString(), "yyyy:MM:dd HH:mm:ss");
    EXPECT_LE(std::abs(taken.secsTo(shot)), 60) << t["ExifIFD:DateTimeOriginal"].toString().toStdString();
    EXPECT_EQ(t["ExifIFD:OffsetTimeOriginal"].toString().toStdString(),
              SimCamera::UtcOffsetText(shot.toSecsSinceEpoch()));
    EXPECT_EQ(ExifTool::Text((*texts)["XMP-sulo:Mode"]).toStdString(), ModeName(mode));
    ExpectThumbnailOf(saved, ExifTool::Binary(file, "ThumbnailImage"));
  }
}

// A shutter made faster in the settings window, and the mirror switched on:
// the next pictures say so, in the body's EXIF and in the record.
TEST_F(ShotRecord, ASettingsChangeAndTheMirrorReachTheRecord) {
  ChooseMode(TTakePictureMode::Sulo);
  FSettings = new TSettingForm(FWindow.get());
  FSettings->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(FSettings));
  Pump([] { return true; });
  for (int third = 0; third < 6; ++third) Press(FSettings->FrameSpinShutter->TavImageButtonUp);
  ASSERT_TRUE(Pump([] { return SimCamera::Property(kEdsPropID_Tv) == 0x80; }, 5000));
  FSettings->close();
  Pump([] { return true; });
  ASSERT_FALSE(ShootAndSave().isNull());
  std::map<std::string, std::string> record = RecordOf(FLastSaved);
  EXPECT_EQ(record["ShutterCode"], "128");
  EXPECT_EQ(record["Shutter"], "500");
  EXPECT_EQ(record["Mirror"], "False");
  if (ExifTool::Available()) {
    const std::optional<QJsonObject> tags = ExifTool::Read(QString::fromStdString(FLastSaved.string()), true);
    ASSERT_TRUE(tags);
    EXPECT_DOUBLE_EQ((*tags)["ExifIFD:ExposureTime"].toDouble(), 1.0 / 500);
  }

  Press(View()->TavImageButtonFlip);
  ASSERT_TRUE(View()->FFlipHorizontal);
  ASSERT_FALSE(ShootAndSave().isNull());
  EXPECT_EQ(RecordOf(FLastSaved)["Mirror"], "True");
}

// A repeat run's pictures say that a run saved them.
TEST_F(ShotRecord, ARepeatRunsPicturesSaySo) {
  ChooseMode(TTakePictureMode::Portrait);
  SimCamera::SetShutterDelay(0);
  const std::size_t before = Saved().size();
  View()->RepeatShoot(2);
  ASSERT_TRUE(Pump([&] { return Saved().size() == before + 2; }, 30000));
  Pump([&] { return View()->FShotState == TFrameSulo::TShotState::Idle; });
  const std::vector<std::filesystem::path> files = Saved();
  for (std::size_t k = before; k < files.size(); ++k) {
    std::map<std::string, std::string> record = RecordOf(files[k]);
    EXPECT_EQ(record["RepeatRun"], "True") << files[k];
    EXPECT_EQ(record["Mode"], "Portrait") << files[k];
  }
}

// With RAW + JPEG, the popup's Save leaves both files under one name: the RAW
// file as the body sent it (exiftool reads it as a CR2 of the simulated
// body), the picture's record naming it.
TEST_F(ShotRecord, ARawAndJpegShotIsSavedAsAPair) {
  Mode(TTakePictureMode::Portrait).FileSize = 0x00640013;  // "RAW + Large Fine Jpeg"
  FConfiguration->Save();
  ChooseMode(TTakePictureMode::Portrait);
  ASSERT_TRUE(Pump([] { return SimCamera::Property(kEdsPropID_ImageQuality) == 0x00640013u; }));
  const std::size_t files = Saved().size();
  Press(View()->TavImageButtonShoot);
  ASSERT_TRUE(Pump([&] { return !FMenu->LayoutSavePopup->isHidden() && !FMenu->TavImageButtonSave->isHidden(); }));
  Press(FMenu->TavImageButtonSave);
  ASSERT_TRUE(Pump([&] { return Saved().size() == files + 2; }, 10000));
  std::filesystem::path jpeg, raw;
  for (const auto& path : Saved()) (path.extension() == ".jpg" ? jpeg : raw) = path;
  EXPECT_EQ(raw.extension(), ".CR2");
  EXPECT_EQ(jpeg.stem(), raw.stem());
  EXPECT_EQ(RecordOf(jpeg)["RawFile"], raw.filename().string());
  if (ExifTool::Available()) {
    const std::optional<QJsonObject> tags = ExifTool::Read(QString::fromStdString(raw.string()));
    ASSERT_TRUE(tags);
    EXPECT_EQ((*tags)["File:FileType"].toString(), "CR2");
    EXPECT_EQ((*tags)["IFD0:Model"].toString(), SimCamera::ExifModel);
  }
}

}  // namespace
