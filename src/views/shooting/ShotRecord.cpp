/*
 * Builds the record saved with a shot: mode name, mirror flag, the save folder's own name, repeat
 * flag, build version, and a list of settings. Each setting is stored as its name, its raw code
 * and a readable label. Camera settings are labelled from a camera code-description table. The
 * booth's own settings are labelled from the shared device-property option lists, and the label
 * falls back to the code in decimal when those lists are absent. Entries in Settings follow the
 * two arrays' order, camera settings first.
 */
#include "views/shooting/ShotRecord.h"

#include "camera/CanonPropDesc.h"
#include "configuration/DeviceProperties.h"

namespace {

using K = TTakePictureConfigurationKind;

// Linear search that returns the first entry whose ID matches. A code missing from the list is
// labelled in decimal, so code 7 becomes "7".
std::string TableLabel(const TDevicePropertyList& list, std::int32_t code) {
  for (const TDeviceProperty& p : list)
    if (p.ID() == code) return p.Text();
  return std::to_string(code);
}

}  // namespace

std::string FolderName(const std::string& folder) {
  std::string path = folder;
  while (!path.empty() && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  const std::size_t slash = path.find_last_of("/\\");
  // With no separator left, the whole path is its own name: "Kim" stays "Kim".
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

TShotRecord ShotRecordOf(TTakePictureMode mode, const TTakePictureConfiguration& settings, bool mirror,
                         const std::string& folder, bool repeatRun) {
  // Static, so the code table is built on the first call and shared by every later one.
  static const TCanonPropDesc cameraCodes;
  // May be null. In that case every booth setting below is labelled in decimal.
  const TDeviceProperties* tables = TDeviceProperties::FInstance;
  TShotRecord record;
  record.Mode = ModeName(mode);
  record.Mirror = mirror;
  record.Folder = FolderName(folder);
  record.RepeatRun = repeatRun;
  record.Version = SULO_VERSION;
  // The camera's settings, labelled from its code tables.
  const std::pair<const char*, std::pair<K, EdsUInt32>> camera[] = {
      {"Shutter", {K::Shutter, kEdsPropID_Tv}},
      {"Diaphragm", {K::Diaphragm, kEdsPropID_Av}},
      {"ISO", {K::ISO, kEdsPropID_ISOSpeed}},
      {"WhiteBalance", {K::WhiteBalance, kEdsPropID_WhiteBalance}},
      {"WhiteBalanceRevision", {K::WhiteBalanceRevision, kEdsPropID_ColorTemperature}},
      {"ImageSize", {K::FileSize, kEdsPropID_ImageQuality}},
  };
  // Each entry pairs the setting kind read from the configuration with the camera property whose
  // code table labels it.
  for (const auto& [name, what] : camera) {
    const std::int32_t code = settings.GetValue(what.first);
    record.Settings.push_back({name, code, cameraCodes.Label(what.second, code)});
  }
  // The booth's own, labelled from its option tables.
  struct TFixed {
    const char* Name;
    K Kind;
    // Picks which option list in the tables labels this setting. The captureless lambdas below
    // convert to this plain function pointer.
    const TDevicePropertyList* (*List)(const TDeviceProperties&);
  };
  const TFixed fixed[] = {
      {"ShutterDelay", K::ShutterDelay, [](const TDeviceProperties& t) { return &t.Camera().DriveMode(); }},
      {"Lighting", K::Lighting, [](const TDeviceProperties& t) { return &t.Light().Kind(); }},
      {"LightingBrightness", K::LightingBrightness, [](const TDeviceProperties& t) { return &t.Light().Brightness(); }},
      {"MotorLocation", K::MotorLocation, [](const TDeviceProperties& t) { return &t.Motor().Location(); }},
      {"MotorSpeed", K::MotorSpeed, [](const TDeviceProperties& t) { return &t.Motor().Speed(); }},
      {"ColorGainG", K::ColorGainG,
       [](const TDeviceProperties& t) { return &t.Camera().WhiteBalanceShiftGreenMagenta(); }},
      {"ColorGainB", K::ColorGainB,
       [](const TDeviceProperties& t) { return &t.Camera().WhiteBalanceShiftBlueAmber(); }},
      {"Hue", K::Hue, [](const TDeviceProperties& t) { return &t.Camera().ColorTone(); }},
      {"Saturation", K::Saturation, [](const TDeviceProperties& t) { return &t.Camera().Saturation(); }},
      {"Contrast", K::Contrast, [](const TDeviceProperties& t) { return &t.Camera().Contrast(); }},
      {"Sharpness", K::Sharpness, [](const TDeviceProperties& t) { return &t.Camera().Sharpness(); }},
  };
  for (const TFixed& f : fixed) {
    const std::int32_t code = settings.GetValue(f.Kind);
    // Only the lists are consulted when the tables exist; the code itself is always recorded
    // unchanged.
    record.Settings.push_back({f.Name, code, tables ? TableLabel(*f.List(*tables), code) : std::to_string(code)});
  }
  return record;
}
