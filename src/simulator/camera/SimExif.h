// The EXIF record the simulated body writes into each picture it sends, as a
// body's firmware does: an APP1 segment right after the start of the file,
// holding a little-endian TIFF structure with the main image's tags, the
// shooting tags and a 160 x 120 thumbnail.
//
// The body hangs on its side in the booth and its orientation sensor says
// so: Orientation is 6 (to be shown turned a quarter turn clockwise), the
// pixels and the thumbnail lie as the sensor saw them.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace SimCamera {

inline constexpr char ExifMake[] = "Sulo";
inline constexpr char ExifModel[] = "Sulo simulated camera";
inline constexpr char ExifSerial[] = "SIM000001";
inline constexpr char ExifLens[] = "Simulated 100mm f/2.8 Macro";

struct TShotExif {
  int Width = 0, Height = 0;        // of the picture, as the sensor saw it
  std::uint32_t Tv = 0, Av = 0, ISO = 0;  // the body's codes
  std::uint32_t WhiteBalance = 0;   // the body's code: 0 is Auto
  std::time_t Time = 0;             // when the shutter opened
  int Milliseconds = 0;
  std::vector<std::uint8_t> Thumbnail;  // a JPEG; none when empty
};

// `jpeg` with the EXIF segment of `shot` in front of its first segment (a
// JFIF APP0 the encoder wrote is left out: a body's file has none). Bytes
// that are no JPEG come back as they are.
std::vector<std::uint8_t> WithExif(const std::vector<std::uint8_t>& jpeg, const TShotExif& shot);

// The RAW file a body sends with (or instead of) its JPEG: TIFF-structured as
// a CR2 is ("II", 42, "CR" 2.0 in its header), the first IFD holding the
// shot's tags and `preview` (the picture as a JPEG, as a body embeds one),
// its Exif IFD the shooting tags, and a last IFD the sensor data (here a
// deterministic stand-in of `rawBytes` bytes).
std::vector<std::uint8_t> MakeCr2(const std::vector<std::uint8_t>& preview, const TShotExif& shot,
                                  std::size_t rawBytes = 512 * 1024);

// The exposure time of a Tv code as EXIF gives it (numerator, denominator):
// nominal values, 1/125 for 0x70, 0.5 s as 1/2, 30 s as 30/1. {0, 1} for
// codes that are no timed speed (Bulb, none).
std::pair<std::uint32_t, std::uint32_t> ExposureTimeOf(std::uint32_t tv);
// The f-number of an Av code (nominal, f/5.6 for 0x30) times ten; 0 for none.
std::uint32_t FNumberTenthsOf(std::uint32_t av);
// The ISO speed of an ISO code (100 for 0x48); 0 for Auto or none.
std::uint32_t IsoSpeedOf(std::uint32_t iso);

// "+09:00": the machine's offset from UTC at `time`.
std::string UtcOffsetText(std::time_t time);

}  // namespace SimCamera
