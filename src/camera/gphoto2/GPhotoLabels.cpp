/*
 * Converts between the SDK's property codes and the text labels libgphoto2's EOS driver shows for
 * the same settings. Code–label tables serve the exposure and colour settings. Image quality is
 * translated by arithmetic between the SDK's 32-bit record, the library's 16-bit format value and
 * that value's label. CodeOf is the one reader of labels, and ChoiceFor works the other way by
 * asking CodeOf about each offered choice, so the two directions always agree. Aperture and
 * shutter labels that stand for two codes are settled by counting which kind of step the other
 * choices of the list hold.
 */
#include "camera/gphoto2/GPhotoLabels.h"

#include <cstdio>
#include <cstring>
#include <map>

namespace GPhoto {
namespace {

// One pair of a table; a label may sit under more than one code (aperture "1.2") and a code under
// more than one label (exposure compensation "1" and "1.0").
struct TEntry {
  EdsInt32 Code;
  const char* Label;
};

// The labels the EOS driver of libgphoto2 2.5 gives the body's values.
const std::vector<TEntry> Apertures = {
    {0x08, "1"},   {0x0B, "1.1"}, {0x0C, "1.2"}, {0x0D, "1.2"}, {0x10, "1.4"}, {0x13, "1.6"}, {0x14, "1.8"},
    {0x15, "1.8"}, {0x18, "2"},   {0x1B, "2.2"}, {0x1C, "2.5"}, {0x1D, "2.5"}, {0x20, "2.8"}, {0x23, "3.2"},
    {0x24, "3.5"}, {0x25, "3.5"}, {0x28, "4"},   {0x2B, "4.5"}, {0x2C, "4.5"}, {0x2D, "5"},   {0x30, "5.6"},
    {0x33, "6.3"}, {0x34, "6.7"}, {0x35, "7.1"}, {0x38, "8"},   {0x3B, "9"},   {0x3C, "9.5"}, {0x3D, "10"},
    {0x40, "11"},  {0x43, "13"},  {0x44, "13"},  {0x45, "14"},  {0x48, "16"},  {0x4B, "18"},  {0x4C, "19"},
    {0x4D, "20"},  {0x50, "22"},  {0x53, "25"},  {0x54, "27"},  {0x55, "29"},  {0x58, "32"},  {0x5B, "36"},
    {0x5C, "38"},  {0x5D, "40"},  {0x60, "45"},  {0x63, "51"},  {0x64, "54"},  {0x65, "57"},  {0x68, "64"},
    {0x6B, "72"},  {0x6C, "76"},  {0x6D, "81"},  {0x70, "91"},
};

const std::vector<TEntry> ShutterSpeeds = {
    {0x0C, "bulb"},    {0x10, "30"},           {0x13, "25"},      {0x14, "20.3"},    {0x15, "20"},
    {0x18, "15"},      {0x1B, "13"},      {0x1C, "10"},      {0x1D, "10.3"},    {0x20, "8"},       {0x23, "6.3"},
    {0x24, "6"},       {0x25, "5"},       {0x28, "4"},       {0x2B, "3.2"},     {0x2C, "3"},       {0x2D, "2.5"},
    {0x30, "2"},       {0x33, "1.6"},     {0x34, "1.5"},     {0x35, "1.3"},     {0x38, "1"},       {0x3B, "0.8"},
    {0x3C, "0.7"},     {0x3D, "0.6"},     {0x40, "0.5"},     {0x43, "0.4"},     {0x44, "0.3"},     {0x45, "0.3"},
    {0x48, "1/4"},     {0x4B, "1/5"},     {0x4C, "1/6"},     {0x4D, "1/6"},     {0x50, "1/8"},     {0x53, "1/10"},
    {0x54, "1/10"},    {0x55, "1/13"},    {0x58, "1/15"},    {0x5B, "1/20"},    {0x5C, "1/20"},    {0x5D, "1/25"},
    {0x60, "1/30"},    {0x63, "1/40"},    {0x64, "1/45"},    {0x65, "1/50"},    {0x68, "1/60"},    {0x6B, "1/80"},
    {0x6C, "1/90"},    {0x6D, "1/100"},   {0x70, "1/125"},   {0x73, "1/160"},   {0x74, "1/180"},   {0x75, "1/200"},
    {0x78, "1/250"},   {0x7B, "1/320"},   {0x7C, "1/350"},   {0x7D, "1/400"},   {0x80, "1/500"},   {0x83, "1/640"},
    {0x84, "1/750"},   {0x85, "1/800"},   {0x88, "1/1000"},  {0x8B, "1/1250"},  {0x8C, "1/1500"},  {0x8D, "1/1600"},
    {0x90, "1/2000"},  {0x93, "1/2500"},  {0x94, "1/3000"},  {0x95, "1/3200"},  {0x98, "1/4000"},  {0x9B, "1/5000"},
    {0x9C, "1/6000"},  {0x9D, "1/6400"},  {0xA0, "1/8000"},
};

const std::vector<TEntry> IsoSpeeds = {
    {0x00, "Auto"},   {0x28, "6"},      {0x30, "12"},     {0x38, "25"},     {0x40, "50"},     {0x43, "64"},
    {0x45, "80"},     {0x48, "100"},    {0x4B, "125"},    {0x4D, "160"},    {0x50, "200"},    {0x53, "250"},
    {0x55, "320"},    {0x58, "400"},    {0x5B, "500"},    {0x5D, "640"},    {0x60, "800"},    {0x63, "1000"},
    {0x65, "1250"},   {0x68, "1600"},   {0x6B, "2000"},   {0x6D, "2500"},   {0x70, "3200"},   {0x73, "4000"},
    {0x75, "5000"},   {0x78, "6400"},   {0x7B, "8000"},   {0x7D, "10000"},  {0x80, "12800"},  {0x83, "16000"},
    {0x85, "20000"},  {0x88, "25600"},  {0x8B, "32000"},  {0x8D, "40000"},  {0x90, "51200"},  {0x93, "64000"},
    {0x95, "80000"},  {0x98, "102400"}, {0xA0, "204800"}, {0xA8, "409600"}, {0xB0, "819200"},
};

// Signed byte steps, as the body and the SDK both carry them.
const std::vector<TEntry> ExposureCompensations = {
    {0x28, "5"},    {0x25, "4.6"},  {0x24, "4.5"},  {0x23, "4.3"},  {0x20, "4"},    {0x1D, "3.6"},  {0x1C, "3.5"},
    {0x1B, "3.3"},  {0x18, "3"},    {0x15, "2.6"},  {0x14, "2.5"},  {0x13, "2.3"},  {0x10, "2"},    {0x0D, "1.6"},
    {0x0C, "1.5"},  {0x0B, "1.3"},  {0x08, "1"},    {0x08, "1.0"},  {0x05, "0.6"},  {0x04, "0.5"},  {0x03, "0.3"},
    {0x00, "0"},    {0xFD, "-0.3"}, {0xFC, "-0.5"}, {0xFB, "-0.6"}, {0xF8, "-1"},   {0xF8, "-1.0"}, {0xF5, "-1.3"},
    {0xF4, "-1.5"}, {0xF3, "-1.6"}, {0xF0, "-2"},   {0xED, "-2.3"}, {0xEC, "-2.5"}, {0xEB, "-2.6"}, {0xE8, "-3"},
    {0xE5, "-3.3"}, {0xE4, "-3.5"}, {0xE3, "-3.6"}, {0xE0, "-4"},   {0xDD, "-4.3"}, {0xDC, "-4.5"}, {0xDB, "-4.6"},
    {0xD8, "-5"},
};

// Plain enumerations from here on: their codes are not stop steps, so no half-stop or third-stop
// choice applies to them.
const std::vector<TEntry> MeteringModes = {
    {0, "Center-weighted"}, {1, "Spot"},    {2, "Average"},
    {3, "Evaluative"},      {4, "Partial"}, {5, "Center-weighted average"},
    {6, "Spot metering interlocked with AF frame"},
    {7, "Multi spot"},
};

const std::vector<TEntry> WhiteBalances = {
    {0, "Auto"},
    {1, "Daylight"},
    {2, "Cloudy"},
    {3, "Tungsten"},
    {4, "Fluorescent"},
    {5, "Flash"},
    {6, "Manual"},
    {8, "Shadow"},
    {9, "Color Temperature"},
    {10, "Custom Whitebalance: PC-1"},
    {11, "Custom Whitebalance: PC-2"},
    {12, "Custom Whitebalance: PC-3"},
    {15, "Manual 2"},
    {16, "Manual 3"},
    {18, "Manual 4"},
    {19, "Manual 5"},
    {20, "Custom Whitebalance: PC-4"},
    {21, "Custom Whitebalance: PC-5"},
    {23, "AWB White"},
};

const std::vector<TEntry> DriveModes = {
    {0x00, "Single"},
    {0x01, "Continuous"},
    {0x02, "Video"},
    {0x04, "Continuous high speed"},
    {0x05, "Continuous low speed"},
    {0x06, "Single: Silent shooting"},
    {0x07, "Continuous timer"},
    {0x10, "Timer 10 sec"},
    {0x11, "Timer 2 sec"},
    {0x12, "Super high speed continuous shooting"},
    {0x13, "Single silent"},
    {0x14, "Continuous silent"},
    {0x15, "Silent HS continuous"},
    {0x16, "Silent LS continuous"},
};

const std::vector<TEntry> PictureStyles = {
    {0x81, "Standard"},       {0x82, "Portrait"},       {0x83, "Landscape"},      {0x84, "Neutral"},
    {0x85, "Faithful"},       {0x86, "Monochrome"},     {0x87, "Auto"},           {0x88, "Fine detail"},
    {0x21, "User defined 1"}, {0x22, "User defined 2"}, {0x23, "User defined 3"},
};

// Colour temperature, EVF mode, image quality and white balance shift are answered in CodeOf
// before this is asked, so nullptr here means the property has no label reading at all.
const std::vector<TEntry>* TableOf(EdsPropertyID id) {
  switch (id) {
    case kEdsPropID_Av: return &Apertures;
    case kEdsPropID_Tv: return &ShutterSpeeds;
    case kEdsPropID_ISOSpeed: return &IsoSpeeds;
    case kEdsPropID_ExposureCompensation: return &ExposureCompensations;
    case kEdsPropID_MeteringMode: return &MeteringModes;
    case kEdsPropID_WhiteBalance: return &WhiteBalances;
    case kEdsPropID_DriveMode: return &DriveModes;
    case kEdsPropID_PictureStyle: return &PictureStyles;
    default: return nullptr;
  }
}

// "Unknown value 00xx": the library's label for a value its table lacks.
std::optional<EdsInt32> UnknownValue(const std::string& label) {
  unsigned value = 0;
  char rest = 0;
  // sscanf returns 1 only when the hex digits end the string; a trailing character makes it 2 and
  // the label is refused, so "Unknown value 00ff" gives 255 and "Unknown value 00ffx" gives
  // nothing.
  if (std::sscanf(label.c_str(), "Unknown value %x%c", &value, &rest) == 1) return static_cast<EdsInt32>(value);
  return std::nullopt;
}

// Reads the whole label as a decimal number rounded half away from zero: "5200" gives 5200 and
// "-2.5" gives -3; empty text, trailing characters or a value outside the signed 32-bit range give
// nullopt.
std::optional<EdsInt32> Integer(const std::string& label) {
  if (label.empty()) return std::nullopt;
  char* end = nullptr;
  const double value = std::strtod(label.c_str(), &end);
  if (*end || value < -2147483648.0 || value > 2147483647.0) return std::nullopt;
  return static_cast<EdsInt32>(value < 0 ? value - 0.5 : value + 0.5);
}

// Codes that end in 4 (or C) lie on half stops; 3, 5, B and D on thirds.
bool HalfStop(EdsInt32 code) { return (code & 7) == 4; }
bool ThirdStop(EdsInt32 code) { return (code & 7) == 3 || (code & 7) == 5; }

// Whether the body's list is in half stops: it holds a label that only a
// half-stop code has.
bool ListInHalfStops(const std::vector<TEntry>& table, const std::vector<std::string>& choices) {
  // A label that matches no code, or several, says nothing about the step and is skipped; a tie,
  // including a list with no decisive label, counts as thirds. "1.1" (0x0B, low bits 3) counts a
  // third, "6.7" (0x34, low bits 4) a half.
  int halves = 0, thirds = 0;
  for (const std::string& choice : choices) {
    std::vector<EdsInt32> codes;
    for (const TEntry& e : table)
      if (choice == e.Label) codes.push_back(e.Code);
    if (codes.size() != 1) continue;
    if (HalfStop(codes[0])) ++halves;
    if (ThirdStop(codes[0])) ++thirds;
  }
  return halves > thirds;
}

// Image format fields: size, type and compression of one file.
struct TFile {
  unsigned Size, Type, Compression;
};

// The upper nibble is the size and the lower the compression: 0x03 gives "Large Fine JPEG", 0x12
// "Medium Normal JPEG", and 0xD2 the same "Small Normal JPEG" as 0x22; any other pair gives an
// empty string, which callers take as no label.
std::string JpegLabel(unsigned nibbles) {
  const unsigned size = nibbles >> 4, compression = nibbles & 0xF;
  // Sizes 0xE and 0xF are named without looking at their compression nibble.
  if (size == 0xE) return "Smaller JPEG";
  if (size == 0xF) return "Tiny JPEG";
  const char* sizeName = size == 0 ? "Large" : size == 1 ? "Medium" : (size == 2 || size == 0xD) ? "Small" : nullptr;
  const char* compressionName = compression == 3 ? "Fine" : compression == 2 ? "Normal" : nullptr;
  if (!sizeName || !compressionName) return {};
  return std::string(sizeName) + " " + compressionName + " JPEG";
}

// Compression 0xC is a RAW of size 0, 1 or 2 ("RAW", "mRAW", "sRAW"), 0x0B with size 0 is "cRAW",
// and every other byte is empty.
std::string RawLabel(unsigned nibbles) {
  const unsigned size = nibbles >> 4, compression = nibbles & 0xF;
  if (compression == 0xB && size == 0) return "cRAW";
  if (compression != 0xC) return {};
  return size == 0 ? "RAW" : size == 1 ? "mRAW" : size == 2 ? "sRAW" : "";
}

}  // namespace

// Colour temperature and EVF mode have widgets but no label table: CodeOf reads their values as
// plain numbers.
const char* WidgetOf(EdsPropertyID id) {
  switch (id) {
    case kEdsPropID_Av: return "aperture";
    case kEdsPropID_Tv: return "shutterspeed";
    case kEdsPropID_ISOSpeed: return "iso";
    case kEdsPropID_ExposureCompensation: return "exposurecompensation";
    case kEdsPropID_MeteringMode: return "meteringmode";
    case kEdsPropID_WhiteBalance: return "whitebalance";
    case kEdsPropID_ColorTemperature: return "colortemperature";
    case kEdsPropID_DriveMode: return "drivemode";
    case kEdsPropID_PictureStyle: return "picturestyle";
    case kEdsPropID_ImageQuality: return "imageformat";
    case kEdsPropID_Evf_Mode: return "evfmode";
    default: return nullptr;
  }
}

// The high byte is the first file and the low byte an optional second; bit 3 of a byte picks the
// RAW reading. 0x0C03 gives "RAW + Large Fine JPEG"; a second byte that is a RAW or has no label
// empties the whole label, so 0x0C0C comes back as "Unknown value 0c0c", which UnknownValue reads
// back to the same number.
std::string ImageFormatLabel(unsigned format) {
  const unsigned first = (format >> 8) & 0xFF, second = format & 0xFF;
  std::string label = (first & 0x8) ? RawLabel(first) : JpegLabel(first);
  if (!label.empty() && second) {
    const std::string jpeg = (second & 0x8) ? std::string() : JpegLabel(second);
    label = jpeg.empty() ? std::string() : label + " + " + jpeg;
  }
  if (label.empty()) {
    char text[32];
    std::snprintf(text, sizeof text, "Unknown value %04x", format);
    return text;
  }
  return label;
}

std::optional<unsigned> LibraryImageFormat(EdsUInt32 quality) {
  // The SDK: size, then type and compression in a byte, for each file; a
  // second file of size 0xFF is none.
  auto file = [](unsigned size, unsigned typeAndCompression) -> std::optional<unsigned> {
    // Type 1 becomes a JPEG and type 6 a RAW by bit 3 of the result; any other type has no library
    // value.
    const unsigned type = typeAndCompression >> 4, compression = typeAndCompression & 0xF;
    if (type != 1 && type != 6) return std::nullopt;
    if (size > 0x10 || (size > 2 && size < 0xE)) return std::nullopt;  // Middle1/2 have no library value
    // Sizes 0xE to 0x10 move down by one to 0xD to 0xF so that the size fits a nibble.
    const unsigned condensed = size >= 0xE ? size - 1 : size;
    return (condensed << 4) | (compression | (type == 6 ? 8u : 0u));
  };
  const auto first = file(quality >> 24, (quality >> 16) & 0xFF);
  if (!first) return std::nullopt;
  unsigned second = 0;
  // Only the second file's size byte is checked for 0xFF. Example: 0x0013FF0F has size 0, type 1,
  // compression 3 for its first file, which condenses to 0x03, and no second file, so the result
  // is 0x0300.
  if (((quality >> 8) & 0xFF) != 0xFF) {
    const auto s = file((quality >> 8) & 0xFF, quality & 0xFF);
    if (!s) return std::nullopt;
    second = *s;
  }
  return (*first << 8) | second;
}

std::optional<EdsUInt32> SdkImageQuality(unsigned format) {
  auto file = [](unsigned nibbles) -> std::optional<EdsUInt32> {
    // Reverses LibraryImageFormat: condensed sizes 0xD and up move back up by one, bit 3 chooses
    // type 6 over type 1, and a missing second file is written 0xFF0F. Tracing 0x0300: the first
    // byte 0x03 gives 0x13, so the record is 0x0013FF0F, the same record LibraryImageFormat took
    // in.
    const unsigned condensed = nibbles >> 4, flags = nibbles & 0xF;
    const unsigned size = condensed >= 0xD ? condensed + 1 : condensed;
    // Condensed sizes 3 to 0xC land here and are refused.
    if (size > 2 && size < 0xE) return std::nullopt;
    const unsigned type = (flags & 8) ? 6 : 1;
    return (size << 8) | (type << 4) | (flags & 7);
  };
  const auto first = file((format >> 8) & 0xFF);
  if (!first) return std::nullopt;
  EdsUInt32 second = 0xFF0F;
  if (format & 0xFF) {
    const auto s = file(format & 0xFF);
    if (!s) return std::nullopt;
    second = *s;
  }
  return (*first << 16) | second;
}

std::optional<EdsInt32> CodeOf(EdsPropertyID id, const std::string& label, const std::vector<std::string>& choices) {
  // These take any number the widget shows rather than one of a table's labels.
  if (id == kEdsPropID_ColorTemperature || id == kEdsPropID_Evf_Mode) return Integer(label);
  if (id == kEdsPropID_ImageQuality) {
    // A label the library could not name carries the 16-bit value itself, which is converted
    // straight to the SDK's record.
    if (auto unknown = UnknownValue(label)) {
      if (auto quality = SdkImageQuality(static_cast<unsigned>(*unknown))) return static_cast<EdsInt32>(*quality);
      return std::nullopt;
    }
    // Two values are labelled "Small ...": Small, and Small1 on bodies that
    // also have the smaller sizes.
    bool smallerSizes = false;
    for (const std::string& choice : choices)
      if (choice.find("Smaller") != std::string::npos || choice.find("Tiny") != std::string::npos) smallerSizes = true;
    // Tries each first byte with each listed second byte, 256 × 11 candidates: no second file and
    // the JPEG sizes and compressions that JpegLabel names. The first candidate whose label
    // matches and which converts is returned.
    for (unsigned first = 0; first < 0x100; ++first)
      for (unsigned second : {0x00u, 0x02u, 0x03u, 0x12u, 0x13u, 0x22u, 0x23u, 0xD2u, 0xD3u, 0xE3u, 0xF3u}) {
        const unsigned format = (first << 8) | second;
        if (ImageFormatLabel(format) != label) continue;
        const bool usesSmall1 = (first >> 4) == 0xD || (second >> 4) == 0xD;
        const bool usesSmall = (first >> 4) == 2 || (second >> 4) == 2;
        // 0x22 and 0xD2 give the same label, so the choices decide which one the body means and
        // the other is passed over.
        if ((usesSmall1 && !smallerSizes) || (usesSmall && smallerSizes)) continue;
        if (auto quality = SdkImageQuality(format)) return static_cast<EdsInt32>(*quality);
      }
    return std::nullopt;
  }
  if (id == kEdsPropID_WhiteBalanceShift) return Integer(label);
  const std::vector<TEntry>* table = TableOf(id);
  if (!table) return std::nullopt;
  std::vector<EdsInt32> codes;
  for (const TEntry& e : *table)
    if (label == e.Label) codes.push_back(e.Code);
  // A label that is in no table may still be "Unknown value 00xx", whose number is the code.
  if (codes.empty()) return UnknownValue(label);
  // Only aperture and shutter speed choose between codes; for any other property a label with
  // several codes yields the table's first.
  if (codes.size() == 1 || (id != kEdsPropID_Av && id != kEdsPropID_Tv)) return codes.front();
  const bool halves = ListInHalfStops(*table, choices);
  // Example: "1.2" is 0x0C (low bits 4, a half stop) and 0x0D; with a third-stop list 0x0D is
  // returned. When no code fits the list's step, the first one is kept.
  for (EdsInt32 code : codes)
    if (HalfStop(code) == halves) return code;
  return codes.front();
}

// Reads each choice with the same choices as context, so a label that stands for two codes matches
// only the code the list's steps pick. For image quality each choice runs CodeOf's full search.
std::optional<std::string> ChoiceFor(EdsPropertyID id, EdsInt32 code, const std::vector<std::string>& choices) {
  for (const std::string& choice : choices)
    if (CodeOf(id, choice, choices) == code) return choice;
  return std::nullopt;
}

}  // namespace GPhoto
