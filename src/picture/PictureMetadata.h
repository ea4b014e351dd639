// What a saved picture says about itself: the camera's EXIF record, made true
// for the turned picture, and the booth's own record of the shot in XMP.
//
// The camera's EXIF is kept as the body wrote it (time of the shot and its
// offset, make, model, serial number, lens, exposure, white balance, colour
// space...), except what the turn makes wrong: Orientation becomes normal
// (the pixels are upright), the pixel dimensions are the turned picture's, and
// the camera's sideways thumbnail is replaced by one of the picture as saved
// (upright, marked, mirrored when the picture is). The camera's XMP and colour
// profile are kept too.
//
// The booth's record lies in XMP under its own namespace (prefix "sulo"):
// the mode, every setting of that mode as the booth set it (code and label),
// the mirror, the save folder's name, whether a repeat run saved it, the RAW
// file saved beside it, and the program's version.
//
// Written with exiv2. Safe on any thread: the library's XMP toolkit is set up
// once, guarded by a lock of its own.
#pragma once

#include <QImage>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One setting of the mode, as it was set for the shot.
struct TRecordedSetting {
  std::string Name;   // XMP property name: "Shutter", "Lighting"...
  std::int32_t Code = 0;
  std::string Label;  // what the settings window shows for the code
};

struct TShotRecord {
  std::string Mode;                       // "Sulo", "Portrait", "UV"...
  std::vector<TRecordedSetting> Settings;
  bool Mirror = false;
  std::string Folder;                     // the save folder's own name (not its path)
  bool RepeatRun = false;
  std::string RawFile;                    // the RAW file's name beside it; empty when none
  std::string Version;                    // the program's
};

// What a viewer tells of a saved picture: a few fields of the booth's record
// (their labels) and the camera's time of the shot. A field the file lacks is
// empty.
struct TShotSummary {
  std::string Mode;
  std::string Taken;             // "YYYY-MM-DD HH:MM:SS", the camera's local time of the shot
  std::string Shutter;           // Tv
  std::string Diaphragm;         // Av
  std::string ISO;
  std::string WhiteBalance;
  std::string ColorTemperature;  // Kelvin, when the white balance is set by a colour temperature
  std::string Lighting;          // the lights' kind
  std::string LightingBrightness;
  bool LightsOff = false;        // the record says no light was on
};

// The namespace of the booth's record.
inline constexpr char SuloXmpNamespace[] = "http://ns.sulo.app/shot/1.0/";
inline constexpr char SuloXmpPrefix[] = "sulo";

struct TSavedPicture;

class TPictureMetadata {
 public:
  // `saved`: the file as made (see SavedPicture.h: no metadata of its own);
  // `camera`: the camera's file it came from, whose metadata is carried over
  // (may be empty); `upright`: the picture as saved, for the thumbnail.
  // Answers the file with its metadata; throws std::runtime_error when
  // exiv2 cannot write it (the caller keeps the file without).
  static std::vector<std::uint8_t> Write(const std::vector<std::uint8_t>& saved,
                                         const std::vector<std::uint8_t>& camera, const QImage& upright,
                                         const TShotRecord& record);

  // Sets properties of the record in an already written file: the save
  // folder (the picture is saved into another folder than the one it was
  // prepared for), the RAW file saved beside it. Throws as Write does.
  static std::vector<std::uint8_t> Amend(const std::vector<std::uint8_t>& file,
                                         const std::vector<std::pair<std::string, std::string>>& values);

  // The booth's record read back from a file: property name to value, for
  // the viewers and the tests. Empty when the file has none or is no JPEG.
  static std::vector<std::pair<std::string, std::string>> ReadRecord(const std::vector<std::uint8_t>& file);

  // The fields a viewer shows of the booth's record, and the time of the shot
  // from the camera's EXIF; nothing when the file holds no record of the
  // booth's (an older picture, one saved by another program, no JPEG) or its
  // metadata cannot be read. Reads the metadata only (a few milliseconds).
  static std::optional<TShotSummary> ReadSummary(const std::vector<std::uint8_t>& file);
};

// Writes `record` into `saved`'s file (see TPictureMetadata::Write). A
// record that cannot be written leaves the file as it was, without one, and
// says why in RecordFault: the picture is saved all the same.
void RecordShot(TSavedPicture& saved, const std::vector<std::uint8_t>& camera, const QImage& upright,
                const TShotRecord& record);
