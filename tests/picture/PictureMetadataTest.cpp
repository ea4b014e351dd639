// The saved picture's metadata: the camera's EXIF made true of the turned
// picture and the booth's record in XMP, read back with exiftool and exiv2.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <exiv2/exiv2.hpp>
#include <map>

#include "PictureTestUtil.h"
#include "picture/PictureMetadata.h"
#include "picture/SavedPicture.h"
#include "support/ExifTool.h"

namespace {

using TBytes = std::vector<std::uint8_t>;

// A picture with its left part red and the rest blue, as the sensor saw it:
// upright (a quarter turn clockwise) its top is red.
QImage Sensor() {
  QImage image(640, 432, QImage::Format_RGB32);
  image.fill(qRgb(30, 60, 200));
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < 160; ++x) image.setPixel(x, y, qRgb(210, 40, 30));
  return image;
}

QImage Upright(const QImage& sensor, bool mirror) {
  QImage turned = sensor.transformed(QTransform().rotate(90));
  return mirror ? turned.mirrored(true, false) : turned;
}

// The camera's file: EXIF as a side-mounted body writes it, with its
// sideways thumbnail, written with exiv2.
TBytes CameraFile(bool withExif) {
  const QImage sensor = Sensor();
  TBytes jpeg = PictureTest::Jpeg(sensor, TJSAMP_422, 92);
  if (!withExif) return jpeg;
  Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(jpeg.data(), long(jpeg.size()));
  image->readMetadata();
  Exiv2::ExifData exif;
  exif["Exif.Image.Make"] = "Sulo";
  exif["Exif.Image.Model"] = "Test body";
  exif["Exif.Image.Orientation"] = std::uint16_t(6);
  exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 125);
  exif["Exif.Photo.PixelXDimension"] = std::uint32_t(640);
  exif["Exif.Photo.PixelYDimension"] = std::uint32_t(432);
  exif["Exif.Photo.FocalPlaneXResolution"] = Exiv2::URational(100, 1);
  exif["Exif.Photo.FocalPlaneYResolution"] = Exiv2::URational(200, 1);
  const TBytes thumb = PictureTest::Jpeg(sensor.scaled(160, 120), TJSAMP_420, 80);
  Exiv2::ExifThumb(exif).setJpegThumbnail(thumb.data(), long(thumb.size()));
  image->setExifData(exif);
  image->writeMetadata();
  Exiv2::BasicIo& io = image->io();
  io.open();
  const Exiv2::DataBuf all = io.read(long(io.size()));
  return TBytes(all.pData_, all.pData_ + all.size_);
}

TShotRecord Record(const std::string& folder, bool mirror) {
  TShotRecord record;
  record.Mode = "Sulo";
  record.Settings = {{"Shutter", 0x70, "1/125"}, {"Lighting", 1, "White"}, {"MotorSpeed", 10, "10"}};
  record.Mirror = mirror;
  record.Folder = folder;
  record.RepeatRun = true;
  record.Version = "9.8";
  return record;
}

QString Write(const QTemporaryDir& dir, const TBytes& bytes) {
  const QString path = dir.filePath("saved.jpg");
  QFile file(path);
  file.open(QIODevice::WriteOnly | QIODevice::Truncate);
  file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
  return path;
}

std::map<std::string, std::string> RecordOf(const TBytes& file) {
  std::map<std::string, std::string> out;
  for (const auto& [name, value] : TPictureMetadata::ReadRecord(file)) out[name] = value;
  return out;
}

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

}  // namespace

// The camera's EXIF is kept, made true of the upright picture; the
// thumbnail is the picture as saved; the record is there, for both readers.
TEST(PictureMetadata, TheCamerasExifIsTurnedAndTheRecordWritten) {
  // Under Wine the files are read back by exiftool on the build machine instead.
  const bool exiftool = ExifTool::Available();
#ifndef _WIN32
  ASSERT_TRUE(exiftool) << "exiftool (libimage-exiftool-perl) is needed";
#endif
  QTemporaryDir dir;
  for (bool mirror : {false, true}) {
    SCOPED_TRACE(mirror ? "mirrored" : "not mirrored");
    const TBytes camera = CameraFile(true);
    const QImage upright = Upright(Sensor(), mirror);
    TSavedPicture saved = MakeSavedPicture(camera.data(), camera.size(), upright, mirror, {}, 95);
    ASSERT_TRUE(saved.Lossless) << saved.Fallback;
    RecordShot(saved, camera, upright, Record("김철수 2026-12", mirror));
    ASSERT_TRUE(saved.Recorded) << saved.RecordFault;
    const QString path = Write(dir, saved.Jpeg);

    // exiv2 reads the EXIF made true and the record.
    {
      Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(saved.Jpeg.data(), long(saved.Jpeg.size()));
      image->readMetadata();
      const Exiv2::ExifData& exif = image->exifData();
      EXPECT_EQ(exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"))->toLong(), 1);
      EXPECT_EQ(exif.findKey(Exiv2::ExifKey("Exif.Photo.PixelXDimension"))->toLong(), 432);
      EXPECT_EQ(exif.findKey(Exiv2::ExifKey("Exif.Image.Make"))->toString(), "Sulo");
      std::map<std::string, std::string> record = RecordOf(saved.Jpeg);
      EXPECT_EQ(record["Mode"], "Sulo");
      EXPECT_EQ(record["Folder"], "김철수 2026-12");
      EXPECT_EQ(record["LightingCode"], "1");
    }
    if (!exiftool) continue;
    // EXIF as stored, the record as written.
    const std::optional<QJsonObject> tags = ExifTool::Read(path, true), texts = ExifTool::Read(path);
    ASSERT_TRUE(tags && texts);
    const QJsonObject& t = *tags;
    const QJsonObject& x = *texts;
    EXPECT_EQ(t["IFD0:Make"].toString(), "Sulo");
    EXPECT_EQ(t["IFD0:Model"].toString(), "Test body");
    EXPECT_EQ(t["IFD0:Orientation"].toInt(), 1);
    EXPECT_DOUBLE_EQ(t["ExifIFD:ExposureTime"].toDouble(), 0.008);
    EXPECT_EQ(t["ExifIFD:ExifImageWidth"].toInt(), 432);
    EXPECT_EQ(t["ExifIFD:ExifImageHeight"].toInt(), 640);
    EXPECT_EQ(t["ExifIFD:FocalPlaneXResolution"].toInt(), 200);
    EXPECT_EQ(t["ExifIFD:FocalPlaneYResolution"].toInt(), 100);
    EXPECT_EQ(t["File:ImageWidth"].toInt(), 432);
    EXPECT_EQ(ExifTool::Text(x["XMP-sulo:Mode"]), "Sulo");
    EXPECT_EQ(ExifTool::Text(x["XMP-sulo:Shutter"]), "1/125");
    EXPECT_EQ(ExifTool::Text(x["XMP-sulo:ShutterCode"]), "112");
    EXPECT_EQ(ExifTool::Text(x["XMP-sulo:Lighting"]), "White");
    EXPECT_EQ(ExifTool::Text(x["XMP-sulo:Folder"]), QString::fromUtf8("김철수 2026-12"));
    EXPECT_EQ(ExifTool::Text(x["XMP-sulo:Mirror"]), mirror ? "True" : "False");
    EXPECT_EQ(ExifTool::Text(x["XMP-sulo:RepeatRun"]), "True");
    EXPECT_EQ(ExifTool::Text(x["XMP-sulo:Version"]), "9.8");
    EXPECT_FALSE(x.contains("XMP-sulo:RawFile"));

    // The thumbnail shows the picture as saved: upright (red on top),
    // mirrored with it, in the middle of a 160 x 120 frame.
    const QByteArray thumbBytes = ExifTool::Binary(path, "ThumbnailImage");
    const QImage thumb = PictureTest::Decode(TBytes(thumbBytes.begin(), thumbBytes.end()));
    ASSERT_EQ(thumb.size(), QSize(160, 120));
    const QImage expected = upright.scaled(80, 120, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    EXPECT_LT(Difference(thumb.copy(40, 0, 80, 120), expected), 12.0);
  }
}

// A record is written whatever the camera's file holds; a file exiv2 cannot
// write keeps its bytes and says why.
TEST(PictureMetadata, WhatTheCamerasFileLacksCostsOnlyItsPart) {
  const QImage upright = Upright(Sensor(), false);
  const TBytes plain = CameraFile(false);
  const TBytes saved = MakeSavedPicture(plain.data(), plain.size(), upright, false, {}, 95).Jpeg;
  struct TRow {
    const char* Name;
    TBytes Camera;
  };
  const TRow rows[] = {{"no metadata", plain}, {"no camera file", {}}, {"not a picture", TBytes(500, 0x5A)}};
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    TSavedPicture picture;
    picture.Jpeg = saved;
    RecordShot(picture, row.Camera, upright, Record("Lee", false));
    ASSERT_TRUE(picture.Recorded) << picture.RecordFault;
    EXPECT_EQ(RecordOf(picture.Jpeg)["Folder"], "Lee");
    EXPECT_EQ(PictureTest::Decode(picture.Jpeg).size(), upright.size());
  }
  TSavedPicture broken;
  broken.Jpeg = TBytes(1000, 0x11);
  RecordShot(broken, plain, upright, Record("Lee", false));
  EXPECT_FALSE(broken.Recorded);
  EXPECT_FALSE(broken.RecordFault.empty());
  EXPECT_EQ(broken.Jpeg, TBytes(1000, 0x11));
}

// Saved into another folder than the one it was prepared for: only the
// folder changes, the pixels and the rest of the record stay.
TEST(PictureMetadata, TheFolderCanBeChangedAfterwards) {
  const TBytes camera = CameraFile(true);
  const QImage upright = Upright(Sensor(), false);
  TSavedPicture saved = MakeSavedPicture(camera.data(), camera.size(), upright, false, {}, 95);
  RecordShot(saved, camera, upright, Record("Park", false));
  const TBytes moved = TPictureMetadata::Amend(saved.Jpeg, {{"Folder", "최 지우"}});
  std::map<std::string, std::string> before = RecordOf(saved.Jpeg), after = RecordOf(moved);
  EXPECT_EQ(after["Folder"], "최 지우");
  after["Folder"] = before["Folder"];
  EXPECT_EQ(after, before);
  EXPECT_EQ(Difference(PictureTest::Decode(moved), PictureTest::Decode(saved.Jpeg)), 0.0);
}
