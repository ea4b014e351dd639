// The SDK's property codes and the labels libgphoto2's EOS driver gives the
// same settings, both ways.
//
// For the exposure and colour settings the SDK's codes are the body's own
// property values, which the library turns into labels through tables of its
// own ("5.6" for 0x30, "1/125" for 0x70, "100" for 0x48, "Evaluative" for 3),
// or "Unknown value 00xx" for a value its table lacks. The library runs in
// the C locale here, so the labels are its untranslated ones. A few labels
// stand for two codes, a third-stop and a half-stop one ("1.2" is 0x0C and
// 0x0D): the other choices of the same list tell which steps the body is
// set to. Image quality is a 32-bit record in the SDK and a condensed 16-bit
// value in the library; both are converted through the body's own fields
// (size, type, compression of each file).
//
// Pure functions, no libgphoto2 call: usable and tested anywhere.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "camera/EDSDK.h"

namespace GPhoto {

// The library's widget for an SDK property whose value is one of the
// widget's choices or a number; nullptr for properties the library does not
// expose that way.
const char* WidgetOf(EdsPropertyID id);

// The SDK code a widget's label stands for, nullopt when it stands for none
// we know. `choices` are all of the widget's labels (to tell third-stop
// from half-stop codes); empty: none known.
std::optional<EdsInt32> CodeOf(EdsPropertyID id, const std::string& label,
                               const std::vector<std::string>& choices = {});

// The label of `code` among `choices` (the widget's labels): the one CodeOf
// reads back as `code`; nullopt when the body offers no such choice.
std::optional<std::string> ChoiceFor(EdsPropertyID id, EdsInt32 code, const std::vector<std::string>& choices);

// Image quality: the SDK's record and the library's 16-bit value.
std::optional<unsigned> LibraryImageFormat(EdsUInt32 quality);
std::optional<EdsUInt32> SdkImageQuality(unsigned format);
// The library's label of its 16-bit image format value.
std::string ImageFormatLabel(unsigned format);

}  // namespace GPhoto
