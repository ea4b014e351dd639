// The simulated body's EXIF segment, written byte by byte as firmware does.
#include "simulator/camera/SimExif.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <map>

#include "platform/LocalTime.h"

namespace SimCamera {
namespace {

using TBytes = std::vector<std::uint8_t>;

// Stops from a code: eight codes a stop, thirds at 3 and 5, a half at 4.
double Stops(std::uint32_t code) {
  // The low three bits pick the part-stop and the rest count whole stops; for 0x2B (43) that is 5
  // whole stops and step 3, so 5 + 1/3.
  const std::uint32_t step = code & 7;
  const double fraction = step == 3 ? 1.0 / 3 : step == 5 ? 2.0 / 3 : step / 8.0;
  return static_cast<double>(code >> 3) + fraction;
}

// The marked value nearest to `exact`, as a body labels its steps.
double Nominal(double exact, std::initializer_list<double> marked) {
  // Distance is measured in stops (log2 of the ratio), not as a linear difference, so 0.3 beats
  // 0.4 for an exact 0.315 s; on a tie min_element keeps the earlier entry.
  return *std::min_element(marked.begin(), marked.end(), [&](double a, double b) {
    return std::abs(std::log2(a / exact)) < std::abs(std::log2(b / exact));
  });
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
  // Counts the year from March so the leap day falls last; January and February belong to the
  // previous year.
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // Eras of 400 years hold 146097 days each. Tracing 1970-01-01: y becomes 1969, era 4, yoe 369,
  // doy 306, doe 135080, and 4 * 146097 + 135080 - 719468 gives 0.
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

// One IFD's entries, kept sorted by tag as TIFF wants them.
struct TEntry {
  // A TIFF field type code from the enum below; Count is in items of that type, not in bytes.
  std::uint16_t Type = 0;
  std::uint32_t Count = 0;
  TBytes Value;  // little-endian, Count items of Type
};
using TIfd = std::map<std::uint16_t, TEntry>;

enum : std::uint16_t { Byte = 1, Ascii = 2, Short = 3, Long = 4, Rational = 5, Undefined = 7 };

// Writes the low 16 bits of v low byte first, matching the "II" byte order the headers declare.
void Put16(TBytes& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(TBytes& b, std::uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
// Overwrites four bytes already written at `at`, little-endian, to fill a placeholder once the
// offset it points to is known; `at + 4` must lie within `b`.
void PutAt32(TBytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void AddText(TIfd& ifd, std::uint16_t tag, const std::string& text) {
  // Count includes the terminating NUL: "Firmware 1.0.0" is 14 characters and Count 15.
  TEntry e{Ascii, static_cast<std::uint32_t>(text.size() + 1), TBytes(text.begin(), text.end())};
  e.Value.push_back(0);
  // Assigning by tag replaces an earlier entry with the same tag, and the map keeps entries in
  // ascending tag order.
  ifd[tag] = std::move(e);
}
void AddShort(TIfd& ifd, std::uint16_t tag, std::uint32_t v) {
  TEntry e{Short, 1, {}};
  Put16(e.Value, v);
  ifd[tag] = std::move(e);
}
void AddLong(TIfd& ifd, std::uint16_t tag, std::uint32_t v) {
  TEntry e{Long, 1, {}};
  Put32(e.Value, v);
  ifd[tag] = std::move(e);
}
void AddRational(TIfd& ifd, std::uint16_t tag, std::uint32_t num, std::uint32_t den) {
  TEntry e{Rational, 1, {}};
  Put32(e.Value, num);
  Put32(e.Value, den);
  ifd[tag] = std::move(e);
}
void AddUndefined(TIfd& ifd, std::uint16_t tag, const std::string& bytes) {
  ifd[tag] = TEntry{Undefined, static_cast<std::uint32_t>(bytes.size()), TBytes(bytes.begin(), bytes.end())};
}

// Writes `ifd` at the end of `tiff` (offsets count from the TIFF header),
// values over four bytes after its entries; returns where the next-IFD
// offset lies. `pointers` are entries whose value is patched later: their
// positions come back by tag.
std::size_t WriteIfd(TBytes& tiff, const TIfd& ifd, std::map<std::uint16_t, std::size_t>* positions = nullptr) {
  const std::size_t start = tiff.size();
  Put16(tiff, static_cast<std::uint32_t>(ifd.size()));
  // The table takes 2 bytes of count, 12 per entry and 4 for the next-IFD offset, and out-of-line
  // values follow it: 9 entries starting at 8 put the first long value at 8 + 2 + 108 + 4 = 122.
  std::size_t data = start + 2 + 12 * ifd.size() + 4;
  TBytes extra;
  for (const auto& [tag, e] : ifd) {
    Put16(tiff, tag);
    Put16(tiff, e.Type);
    Put32(tiff, e.Count);
    // Records where the 4-byte value field lies (the value itself or its offset), so a caller can
    // patch it.
    if (positions) (*positions)[tag] = tiff.size();
    // Values of up to four bytes sit in the entry, zero-padded; a Rational (8 bytes) or longer
    // text goes after the table.
    if (e.Value.size() <= 4) {
      TBytes value = e.Value;
      value.resize(4, 0);
      tiff.insert(tiff.end(), value.begin(), value.end());
    } else {
      Put32(tiff, static_cast<std::uint32_t>(data + extra.size()));
      extra.insert(extra.end(), e.Value.begin(), e.Value.end());
      if (extra.size() % 2) extra.push_back(0);  // values start on word boundaries
    }
  }
  const std::size_t next = tiff.size();
  // Zero means no further IFD; callers overwrite it through the returned position when another
  // follows.
  Put32(tiff, 0);
  tiff.insert(tiff.end(), extra.begin(), extra.end());
  return next;
}

// The main image's and the shooting tags of a shot.
void AddShotTags(TIfd& main, TIfd& exif, const TShotExif& shot) {
  const std::tm local = LocalTime(shot.Time);
  char when[40];
  std::snprintf(when, sizeof when, "%04d:%02d:%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  char subsec[4];
  // Clamping keeps the field at three digits, so it fits the four-byte buffer with its NUL.
  std::snprintf(subsec, sizeof subsec, "%03d", std::clamp(shot.Milliseconds, 0, 999));
  const std::string offset = UtcOffsetText(shot.Time);

  AddText(main, 0x010F, ExifMake);
  AddText(main, 0x0110, ExifModel);
  AddShort(main, 0x0112, 6);  // Orientation: on its side, top to the right
  AddRational(main, 0x011A, 72, 1);
  AddRational(main, 0x011B, 72, 1);
  AddShort(main, 0x0128, 2);  // inches
  AddText(main, 0x0131, "Firmware 1.0.0");
  AddText(main, 0x0132, when);
  AddLong(main, 0x8769, 0);  // the Exif IFD, patched below

  const auto [num, den] = ExposureTimeOf(shot.Tv);
  // ExposureTimeOf gives {0, 1} for codes outside its range, so those leave the tag out;
  // FNumberTenthsOf and IsoSpeedOf signal the same with 0.
  if (den != 0 && num != 0) AddRational(exif, 0x829A, num, den);
  if (const std::uint32_t f = FNumberTenthsOf(shot.Av)) AddRational(exif, 0x829D, f, 10);
  AddShort(exif, 0x8822, 1);  // manual exposure
  if (const std::uint32_t iso = IsoSpeedOf(shot.ISO)) {
    // A Short caps at 65535, so ISO 102400 is written as 65535 here and in full in the Long below.
    AddShort(exif, 0x8827, std::min<std::uint32_t>(iso, 65535));
    AddShort(exif, 0x8830, 2);  // the recommended exposure index
    AddLong(exif, 0x8832, iso);
  }
  AddUndefined(exif, 0x9000, "0231");
  AddText(exif, 0x9003, when);
  AddText(exif, 0x9004, when);
  AddText(exif, 0x9010, offset);
  AddText(exif, 0x9011, offset);
  AddText(exif, 0x9012, offset);
  AddText(exif, 0x9291, subsec);
  AddText(exif, 0x9292, subsec);
  AddShort(exif, 0x9207, 5);  // metering: pattern (evaluative)
  AddRational(exif, 0x920A, 100, 1);  // focal length
  AddUndefined(exif, 0xA000, "0100");
  AddShort(exif, 0xA001, 1);  // sRGB
  AddLong(exif, 0xA002, static_cast<std::uint32_t>(shot.Width));
  AddLong(exif, 0xA003, static_cast<std::uint32_t>(shot.Height));
  AddShort(exif, 0xA402, 1);  // manual exposure
  // Only the body's code 0 (Auto) counts as automatic; any other code is written as manual.
  AddShort(exif, 0xA403, shot.WhiteBalance == 0 ? 0 : 1);
  AddShort(exif, 0xA406, 0);  // standard scene
  AddText(exif, 0xA431, ExifSerial);
  AddText(exif, 0xA434, ExifLens);

}

TBytes ExifTiff(const TShotExif& shot) {
  TIfd main, exif, thumb;
  AddShotTags(main, exif, shot);
  if (!shot.Thumbnail.empty()) {
    AddShort(thumb, 0x0103, 6);  // JPEG
    AddRational(thumb, 0x011A, 72, 1);
    AddRational(thumb, 0x011B, 72, 1);
    AddShort(thumb, 0x0128, 2);
    AddLong(thumb, 0x0201, 0);  // where the thumbnail starts, patched below
    AddLong(thumb, 0x0202, static_cast<std::uint32_t>(shot.Thumbnail.size()));
  }

  TBytes tiff = {'I', 'I', 42, 0, 8, 0, 0, 0};
  std::map<std::uint16_t, std::size_t> mainAt, thumbAt;
  const std::size_t mainNext = WriteIfd(tiff, main, &mainAt);
  // The Exif IFD starts at the current end, so that size becomes the pointer's value before the
  // IFD is written.
  PutAt32(tiff, mainAt.at(0x8769), static_cast<std::uint32_t>(tiff.size()));
  WriteIfd(tiff, exif);
  if (!shot.Thumbnail.empty()) {
    // Chains the thumbnail IFD as the main IFD's next; without a thumbnail that offset stays 0.
    PutAt32(tiff, mainNext, static_cast<std::uint32_t>(tiff.size()));
    WriteIfd(tiff, thumb, &thumbAt);
    // The thumbnail's bytes follow its IFD directly, so their offset is the size reached after
    // writing it.
    PutAt32(tiff, thumbAt.at(0x0201), static_cast<std::uint32_t>(tiff.size()));
    tiff.insert(tiff.end(), shot.Thumbnail.begin(), shot.Thumbnail.end());
  }
  return tiff;
}

}  // namespace

std::pair<std::uint32_t, std::uint32_t> ExposureTimeOf(std::uint32_t tv) {
  // Codes 0x10 to 0xA0 are timed speeds; outside them {0, 1} marks no exposure time.
  if (tv < 0x10 || tv > 0xA0) return {0, 1};
  // Stop 7 is one second: 0x10 (2 stops) gives 32 s, labelled 30, and 0x70 (14 stops) 1/128 s,
  // labelled 1/125.
  const double seconds = std::exp2(7 - Stops(tv));
  // From 0.29 s up the time is picked from second values: 0x45 (8 2/3 stops) is 0.315 s, nearest
  // 0.3, written 3/10.
  if (seconds >= 0.29) {
    const double s = Nominal(seconds, {30, 25, 20, 15, 13, 10, 8, 6, 5, 4, 3.2, 3, 2.5, 2, 1.6, 1.5, 1.3, 1, 0.8,
                                       0.7, 0.6, 0.5, 0.4, 0.3});
    if (s >= 1 && s == std::floor(s)) return {static_cast<std::uint32_t>(s), 1};
    if (s == 0.5) return {1, 2};
    return {static_cast<std::uint32_t>(std::lround(s * 10)), 10};
  }
  // Shorter times are picked as a reciprocal: 0xA0 gives 1/8192 s, written 1/8000.
  const double per = Nominal(1 / seconds, {4, 5, 6, 8, 10, 13, 15, 20, 25, 30, 40, 45, 50, 60, 80, 90, 100, 125,
                                           160, 180, 200, 250, 320, 350, 400, 500, 640, 750, 800, 1000, 1250, 1500,
                                           1600, 2000, 2500, 3000, 3200, 4000, 5000, 6000, 6400, 8000});
  return {1, static_cast<std::uint32_t>(per)};
}

std::uint32_t FNumberTenthsOf(std::uint32_t av) {
  if (av < 0x08 || av > 0x70) return 0;
  // Each stop multiplies the f-number by the square root of two: 0x08 (stop 1) is f/1, and 0x30
  // (stop 6) is 2^2.5 = 5.66, nearest 5.6, returned as 56.
  const double f = Nominal(std::exp2((Stops(av) - 1) / 2),
                           {1.0, 1.1, 1.2, 1.4, 1.6, 1.8, 2.0, 2.2, 2.5, 2.8, 3.2, 3.5, 4.0, 4.5, 5.0, 5.6, 6.3,
                            6.7, 7.1, 8, 9, 9.5, 10, 11, 13, 14, 16, 18, 19, 20, 22, 25, 27, 29, 32, 36, 38, 40,
                            45, 51, 54, 57, 64, 72, 76, 80, 91});
  return static_cast<std::uint32_t>(std::lround(f * 10));
}

std::uint32_t IsoSpeedOf(std::uint32_t iso) {
  if (iso < 0x28 || iso > 0xA0) return 0;
  // Stop 9 is ISO 100 and each stop doubles it: 0x28 (stop 5) gives 6.25, nearest 6, and 0xA0
  // (stop 20) gives 204800.
  return static_cast<std::uint32_t>(
      Nominal(100 * std::exp2(Stops(iso) - 9), {6, 8, 10, 12, 16, 20, 25, 32, 40, 50, 64, 80, 100, 125, 160,
                                                  200, 250, 320, 400, 500, 640, 800, 1000, 1250, 1600, 2000,
                                                  2500, 3200, 4000, 5000, 6400, 8000, 10000, 12800, 16000,
                                                  20000, 25600, 32000, 40000, 51200, 102400, 204800, 409600,
                                                  819200}));
}

std::string UtcOffsetText(std::time_t time) {
  const std::tm local = LocalTime(time);
  // Reads the local wall clock as if it were UTC seconds; its difference from `time` is the
  // offset. For local 09:00 at time 0 that is 32400 s, 540 minutes.
  const long long asUtc = DaysFromCivil(local.tm_year + 1900LL, static_cast<unsigned>(local.tm_mon + 1),
                                        static_cast<unsigned>(local.tm_mday)) * 86400LL +
                          local.tm_hour * 3600LL + local.tm_min * 60LL + local.tm_sec;
  const long long minutes = (asUtc - static_cast<long long>(time)) / 60;
  char text[24];
  // Sign and magnitude are printed apart, so -330 minutes gives "-05:30"; seconds of offset were
  // already cut off by the division above.
  std::snprintf(text, sizeof text, "%c%02lld:%02lld", minutes < 0 ? '-' : '+', std::llabs(minutes) / 60,
                std::llabs(minutes) % 60);
  return text;
}

std::vector<std::uint8_t> WithExif(const std::vector<std::uint8_t>& jpeg, const TShotExif& shot) {
  // Needs the start-of-image marker FF D8 and at least four bytes; anything else is returned
  // unchanged.
  if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return jpeg;
  std::size_t rest = 2;
  // The encoder's JFIF segment goes: EXIF takes its place.
  if (jpeg.size() >= 6 && jpeg[2] == 0xFF && jpeg[3] == 0xE0) {
    // Segment lengths are big-endian and count their own two bytes, so the APP0 ends at 2 (SOI) +
    // 2 (marker) + length; a length running past the data keeps the APP0.
    const std::size_t length = (std::size_t(jpeg[4]) << 8) | jpeg[5];
    if (4 + length <= jpeg.size()) rest = 4 + length;
  }
  TBytes tiff = ExifTiff(shot);
  // One segment holds at most 65533 bytes after its marker: a thumbnail that
  // would not fit is left out.
  if (tiff.size() + 8 > 0xFFFF && !shot.Thumbnail.empty()) {
    TShotExif without = shot;
    without.Thumbnail.clear();
    tiff = ExifTiff(without);
  }
  TBytes out;
  out.reserve(jpeg.size() + tiff.size() + 12);
  out.insert(out.end(), {0xFF, 0xD8, 0xFF, 0xE1});
  const std::size_t length = 2 + 6 + tiff.size();
  out.push_back(static_cast<std::uint8_t>(length >> 8));
  out.push_back(static_cast<std::uint8_t>(length));
  out.insert(out.end(), {'E', 'x', 'i', 'f', 0, 0});
  out.insert(out.end(), tiff.begin(), tiff.end());
  out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(rest), jpeg.end());
  return out;
}

std::vector<std::uint8_t> MakeCr2(const std::vector<std::uint8_t>& preview, const TShotExif& shot,
                                  std::size_t rawBytes) {
  TIfd main, exif, raw;
  AddShotTags(main, exif, shot);
  AddLong(main, 0x0100, static_cast<std::uint32_t>(shot.Width));
  AddLong(main, 0x0101, static_cast<std::uint32_t>(shot.Height));
  AddShort(main, 0x0103, 6);
  AddLong(main, 0x0111, 0);  // the preview, patched below
  AddLong(main, 0x0117, static_cast<std::uint32_t>(preview.size()));
  AddShort(raw, 0x0103, 6);
  AddLong(raw, 0x0111, 0);  // the sensor data, patched below
  AddLong(raw, 0x0117, static_cast<std::uint32_t>(rawBytes));

  // The header: TIFF's, then "CR", version 2.0 and where the sensor data's IFD lies.
  TBytes tiff = {'I', 'I', 42, 0, 16, 0, 0, 0, 'C', 'R', 2, 0, 0, 0, 0, 0};
  std::map<std::uint16_t, std::size_t> mainAt, rawAt;
  const std::size_t mainNext = WriteIfd(tiff, main, &mainAt);
  PutAt32(tiff, mainAt.at(0x8769), static_cast<std::uint32_t>(tiff.size()));
  WriteIfd(tiff, exif);
  // The raw IFD follows the Exif IFD; the main IFD's next offset and the header's field at byte 12
  // both point to it, while the Exif IFD's next offset stays 0.
  PutAt32(tiff, mainNext, static_cast<std::uint32_t>(tiff.size()));
  PutAt32(tiff, 12, static_cast<std::uint32_t>(tiff.size()));
  WriteIfd(tiff, raw, &rawAt);
  PutAt32(tiff, mainAt.at(0x0111), static_cast<std::uint32_t>(tiff.size()));
  tiff.insert(tiff.end(), preview.begin(), preview.end());
  // Pads the preview to an even length so the sensor data starts on a word boundary.
  if (tiff.size() % 2) tiff.push_back(0);
  PutAt32(tiff, rawAt.at(0x0111), static_cast<std::uint32_t>(tiff.size()));
  // Sensor bytes come from a linear congruential generator seeded from the shot time, taking its
  // top byte each step, so the same time gives the same bytes.
  std::uint32_t x = 0x9E3779B9u ^ static_cast<std::uint32_t>(shot.Time);
  for (std::size_t i = 0; i < rawBytes; ++i) {
    x = x * 1664525u + 1013904223u;
    tiff.push_back(static_cast<std::uint8_t>(x >> 24));
  }
  return tiff;
}

}  // namespace SimCamera
