// Picture files as the booth saves them, for the viewer tests: the camera's
// file with its EXIF (as the simulated body writes it) and the booth's record
// written over it by TPictureMetadata, as a saved shot has them.
#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

#include "ViewerTestUtil.h"
#include "picture/PictureMetadata.h"
#include "simulator/camera/SimExif.h"

// The shot's time on the camera's clock, the machine's local time.
inline QDateTime RecordedShotTime() { return QDateTime(QDate(2026, 3, 14), QTime(10, 22, 5)); }

// A 320 x 240 picture at `path`: with `record`, the saved file with the
// booth's record (and the camera's EXIF when `cameraExif`); without, the
// camera's file as it came (EXIF when `cameraExif`, else a bare JPEG).
inline bool WriteRecordedPicture(const QString& path, const std::optional<TShotRecord>& record, bool cameraExif) {
  const QByteArray encoded = EncodeJpeg(Quadrants(320, 240));
  const std::vector<std::uint8_t> plain(encoded.begin(), encoded.end());
  SimCamera::TShotExif shot;
  shot.Width = 320;
  shot.Height = 240;
  shot.Tv = 0x70;
  shot.Av = 0x38;
  shot.ISO = 0x48;
  shot.Time = static_cast<std::time_t>(RecordedShotTime().toSecsSinceEpoch());
  const std::vector<std::uint8_t> camera = cameraExif ? SimCamera::WithExif(plain, shot) : plain;
  const std::vector<std::uint8_t> file =
      record ? TPictureMetadata::Write(plain, cameraExif ? camera : std::vector<std::uint8_t>(), QImage(), *record)
             : camera;
  return WriteFile(path, QByteArray(reinterpret_cast<const char*>(file.data()), static_cast<qsizetype>(file.size())));
}
