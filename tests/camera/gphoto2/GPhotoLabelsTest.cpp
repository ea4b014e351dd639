// The SDK's codes and libgphoto2's labels of the same settings.
#include <gtest/gtest.h>

#include "camera/gphoto2/GPhotoLabels.h"

using namespace GPhoto;

namespace {

// One row: a property, the label the library shows for it, and the SDK code that label must read
// as.
struct TLabelCase {
  EdsPropertyID Id;
  const char* Label;
  EdsInt32 Code;
};

// Here labels are read without a body's list of choices, so each label below must give exactly one
// code on its own.
TEST(GPhotoLabels, TheLibrarysLabelsReadAsTheSdksCodes) {
  const TLabelCase cases[] = {
      {kEdsPropID_Av, "5.6", 0x30},          {kEdsPropID_Av, "22", 0x50},
      {kEdsPropID_Tv, "1/125", 0x70},        {kEdsPropID_Tv, "0.5", 0x40},
      {kEdsPropID_Tv, "30", 0x10},           {kEdsPropID_Tv, "bulb", 0x0C},
      {kEdsPropID_ISOSpeed, "100", 0x48},    {kEdsPropID_ISOSpeed, "Auto", 0x00},
      {kEdsPropID_ISOSpeed, "6400", 0x78},   {kEdsPropID_ExposureCompensation, "-1", 0xF8},
      {kEdsPropID_ExposureCompensation, "0.3", 0x03},
      {kEdsPropID_WhiteBalance, "Shadow", 8}, {kEdsPropID_WhiteBalance, "Color Temperature", 9},
      {kEdsPropID_MeteringMode, "Evaluative", 3}, {kEdsPropID_DriveMode, "Timer 2 sec", 0x11},
      {kEdsPropID_PictureStyle, "User defined 1", 0x21}, {kEdsPropID_ColorTemperature, "5200", 5200},
      // A value the library's table lacks is told by its number.
      {kEdsPropID_Av, "Unknown value 0031", 0x31},
      {kEdsPropID_ImageQuality, "Large Fine JPEG", 0x0013FF0F},
      {kEdsPropID_ImageQuality, "Medium Normal JPEG", 0x0112FF0F},
      {kEdsPropID_ImageQuality, "RAW", 0x0064FF0F},
      {kEdsPropID_ImageQuality, "mRAW", 0x0164FF0F},
      {kEdsPropID_ImageQuality, "RAW + Large Fine JPEG", 0x00640013},
  };
  // Any row that fails is named by its label through the scoped trace, so a failure points to its
  // row in the table.
  for (const TLabelCase& c : cases) {
    SCOPED_TRACE(c.Label);
    EXPECT_EQ(CodeOf(c.Id, c.Label), c.Code);
  }
  // CodeOf's result is tested as a boolean, so a label not written the way the library writes it,
  // such as "f/5.6", gives no code.
  EXPECT_FALSE(CodeOf(kEdsPropID_Av, "f/5.6"));
  EXPECT_FALSE(CodeOf(kEdsPropID_ISOSpeed, ""));
}

// The label "4.5" stands for two codes, and the body's list decides between them: with the thirds
// list it reads as 0x2B, with the halves list as 0x2C.
TEST(GPhotoLabels, ALabelOfTwoCodesIsReadByTheStepsOfTheBodysList) {
  const std::vector<std::string> thirds = {"4", "4.5", "5", "5.6", "6.3", "7.1", "8"};
  const std::vector<std::string> halves = {"4", "4.5", "5.6", "6.7", "8"};
  EXPECT_EQ(CodeOf(kEdsPropID_Av, "4.5", thirds), 0x2B);
  EXPECT_EQ(CodeOf(kEdsPropID_Av, "4.5", halves), 0x2C);
  EXPECT_EQ(ChoiceFor(kEdsPropID_Av, 0x2B, thirds), "4.5");
  // ChoiceFor goes from a code back to a label in the body's list, and gives nothing when that
  // list has no step for the code.
  EXPECT_FALSE(ChoiceFor(kEdsPropID_Av, 0x2C, thirds));  // a half stop the body in thirds does not offer
  const std::vector<std::string> tvHalves = {"1/4", "1/6", "1/8", "1/10", "1/15", "1/20", "1/30", "1/45"};
  EXPECT_EQ(CodeOf(kEdsPropID_Tv, "1/6", tvHalves), 0x4C);
  // For Tv, "1/6" reads as 0x4C among the half steps but as 0x4D when "1/5" sits beside it in the
  // list.
  EXPECT_EQ(CodeOf(kEdsPropID_Tv, "1/6", {"1/4", "1/5", "1/6", "1/8"}), 0x4D);
}

TEST(GPhotoLabels, ImageQualityGoesBetweenTheSdksRecordAndTheLibrarysValue) {
  struct TCase {
    EdsUInt32 Quality;
    unsigned Format;
    const char* Label;
  };
  // Each row must go both ways: quality to format, format back to the same quality, and format to
  // label. Two rows share the label "Small Fine JPEG", so that label alone cannot choose between
  // them.
  const TCase cases[] = {
      {0x0013FF0F, 0x0300, "Large Fine JPEG"},   {0x0012FF0F, 0x0200, "Large Normal JPEG"},
      {0x0213FF0F, 0x2300, "Small Fine JPEG"},   {0x0E13FF0F, 0xD300, "Small Fine JPEG"},
      {0x0F13FF0F, 0xE300, "Smaller JPEG"},      {0x1013FF0F, 0xF300, "Tiny JPEG"},
      {0x0064FF0F, 0x0C00, "RAW"},               {0x0264FF0F, 0x2C00, "sRAW"},
      {0x00640013, 0x0C03, "RAW + Large Fine JPEG"}, {0x01640113, 0x1C13, "mRAW + Medium Fine JPEG"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Label);
    EXPECT_EQ(LibraryImageFormat(c.Quality), c.Format);
    EXPECT_EQ(SdkImageQuality(c.Format), c.Quality);
    EXPECT_EQ(ImageFormatLabel(c.Format), c.Label);
  }
  EXPECT_FALSE(LibraryImageFormat(0x0510FF0F));  // Middle1: the library has no such size
  EXPECT_EQ(ImageFormatLabel(0x0C22), "RAW + Small Normal JPEG");
  // A format with no label is named by its number in the same "Unknown value" form that CodeOf
  // reads back.
  EXPECT_EQ(ImageFormatLabel(0x0007), "Unknown value 0007");
  // "Small" is Small1 on a body that also has the smaller sizes.
  EXPECT_EQ(CodeOf(kEdsPropID_ImageQuality, "Small Fine JPEG", {"Large Fine JPEG", "Small Fine JPEG"}), 0x0213FF0F);
  // With "Smaller JPEG" and "Tiny JPEG" in the list, the same label gives 0x0E13FF0F rather than
  // the 0x0213FF0F above.
  EXPECT_EQ(CodeOf(kEdsPropID_ImageQuality, "Small Fine JPEG", {"Small Fine JPEG", "Smaller JPEG", "Tiny JPEG"}),
            0x0E13FF0F);
}

// WidgetOf gives the library's widget name, compared here by content, or a null pointer for a
// property that has no widget.
TEST(GPhotoLabels, OnlyTheSettingsTheLibraryExposesHaveAWidget) {
  EXPECT_STREQ(WidgetOf(kEdsPropID_Av), "aperture");
  EXPECT_STREQ(WidgetOf(kEdsPropID_ImageQuality), "imageformat");
  EXPECT_EQ(WidgetOf(kEdsPropID_PictureStyleDesc), nullptr);
  EXPECT_EQ(WidgetOf(kEdsPropID_SaveTo), nullptr);
}

}  // namespace
