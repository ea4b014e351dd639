// The controller on the libgphoto2 adapter against the simulated EOS body
// over PTP/IP, through the real library: the session and the body's choice
// lists, every camera setting the booth writes reaching the body's
// properties, live view with focus and zoom, a picture brought into memory,
// a busy shutter, the body gone in the middle of a download and back, and a
// port where no camera answers.
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <unistd.h>

#include "camera/CameraNotice.h"
#include "camera/gphoto2/GPhotoFixture.h"
#include "camera/gphoto2/GPhotoSanitizerOptions.h"
#include "notification/NotificationCenter.h"

// libgphoto2 keeps small allocations it never frees (its EOS driver's
// property descriptions, its character converters): left out of leak checks.
extern "C" __attribute__((used)) const char* __lsan_default_suppressions() { return "leak:libgphoto2\n"; }

namespace {

// The width and height a JPEG's frame header gives; {0, 0} for none.
std::pair<int, int> JpegSize(const std::vector<std::uint8_t>& jpeg) {
  for (std::size_t i = 2; i + 9 < jpeg.size();) {
    if (jpeg[i] != 0xFF) return {0, 0};
    const std::uint8_t marker = jpeg[i + 1];
    const std::size_t length = (jpeg[i + 2] << 8) | jpeg[i + 3];
    if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2)
      return {(jpeg[i + 7] << 8) | jpeg[i + 8], (jpeg[i + 5] << 8) | jpeg[i + 6]};
    i += 2 + length;
  }
  return {0, 0};
}

bool IsJpeg(const std::vector<std::uint8_t>& bytes) {
  return bytes.size() > 4 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[bytes.size() - 2] == 0xFF &&
         bytes[bytes.size() - 1] == 0xD9;
}

// The body's property codes (PTP, Canon EOS).
constexpr std::uint16_t BodyAperture = 0xD101, BodyShutterSpeed = 0xD102, BodyIso = 0xD103,
                        BodyExposureCompensation = 0xD104, BodyDriveMode = 0xD106, BodyMetering = 0xD107,
                        BodyWhiteBalance = 0xD109, BodyColorTemperature = 0xD10A, BodyShiftBlueAmber = 0xD10B,
                        BodyShiftGreenMagenta = 0xD10C, BodyImageFormat = 0xD120;

class GPhotoController : public TGPhotoFixture {
 protected:
  // Pictures handed to the view, with the progress seen.
  void CollectPictures() {
    Canon().SetOnTakePicture([this](TCanon*, TMemoryStream& stream) {
      FNames.push_back(stream.FileName());
      FPictures.push_back(stream.TakeBytes());
    });
    Canon().SetOnDownloadProgress([this](TCanon*, std::int32_t percent) { FProgress.push_back(percent); });
    Canon().SetOnDownloadEnd([this](TCanon*) { ++FDownloadEnds; });
  }
  std::vector<std::vector<std::uint8_t>> FPictures;
  std::vector<std::string> FNames;
  std::vector<std::int32_t> FProgress;
  int FDownloadEnds = 0;
};

TEST_F(GPhotoController, OpensTheBodyAndListsItsChoicesAsTheSdksCodes) {
  InitializeAndOpen();
  EXPECT_EQ(FListener.Connects, std::vector<bool>{true});
  auto codes = [](const TChoiceList& list) {
    std::vector<std::int32_t> result;
    if (list)
      for (const TDeviceProperty& p : *list) result.push_back(p.ID());
    return result;
  };
  // f/2.8 to f/22, ISO 100 to 6400, in thirds; the camera's own order.
  EXPECT_EQ(codes(Canon().AvDesc()), (std::vector<std::int32_t>{0x20, 0x23, 0x25, 0x28, 0x2B, 0x2D, 0x30, 0x33, 0x35,
                                                                 0x38, 0x3B, 0x3D, 0x40, 0x43, 0x45, 0x48, 0x4B, 0x4D,
                                                                 0x50}));
  EXPECT_EQ(codes(Canon().ISOSpeedDesc()).size(), 19u);
  EXPECT_EQ(codes(Canon().ISOSpeedDesc()).front(), 0x48);
  EXPECT_EQ(codes(Canon().MeteringModeDesc()), (std::vector<std::int32_t>{3, 4, 1, 5}));
  const auto tv = codes(Canon().TvDesc());
  EXPECT_NE(std::find(tv.begin(), tv.end(), 0x70), tv.end());  // 1/125
  const auto quality = codes(Canon().ImageQualityDesc());
  for (std::int32_t q : {0x0013FF0F, 0x0012FF0F, 0x0113FF0F, 0x0213FF0F, 0x0064FF0F, 0x00640013})
    EXPECT_NE(std::find(quality.begin(), quality.end(), q), quality.end()) << std::hex << q;
  // Values read back as the SDK's codes.
  EXPECT_EQ(Canon().Av(), 0x30u);
  EXPECT_EQ(Canon().Tv(), 0x70u);
  EXPECT_EQ(Canon().ImageQuality(), 0x0013FF0Fu);
}

struct TSettingCase {
  const char* Name;
  std::function<void(TCanon&)> Write;
  std::uint16_t BodyProperty;
  long BodyValue;
};

TEST_F(GPhotoController, EveryCameraSettingOfTheBoothReachesTheBodysProperty) {
  InitializeAndOpen();
  const TSettingCase cases[] = {
      {"shutter speed 1/30", [](TCanon& c) { c.SetTv(0x60); }, BodyShutterSpeed, 0x60},
      {"aperture f/8", [](TCanon& c) { c.SetAv(0x38); }, BodyAperture, 0x38},
      {"aperture f/4.5 (a label two codes share)", [](TCanon& c) { c.SetAv(0x2B); }, BodyAperture, 0x2B},
      {"ISO 400", [](TCanon& c) { c.SetISOSpeed(0x58); }, BodyIso, 0x58},
      {"white balance shade", [](TCanon& c) { c.SetWhiteBanlace(8); }, BodyWhiteBalance, 8},
      {"colour temperature 6500 K", [](TCanon& c) { c.SetColorTemperature(6500); }, BodyColorTemperature, 6500},
      {"image quality medium fine JPEG", [](TCanon& c) { c.SetImageQuality(0x0113FF0F); }, BodyImageFormat, 0x1300},
      {"drive mode 2 s timer", [](TCanon& c) { c.SetDriveMode(0x11); }, BodyDriveMode, 0x11},
      {"drive mode single", [](TCanon& c) { c.SetDriveMode(0); }, BodyDriveMode, 0},
      {"metering spot", [](TCanon& c) { c.SetMeteringMode(1); }, BodyMetering, 1},
      {"exposure compensation -1", [](TCanon& c) { c.SetExposureCompensation(0xF8); }, BodyExposureCompensation, 0xF8},
      {"shift blue-amber +3", [](TCanon& c) { c.SetWhiteBalanceShiftBlueAmber(3); }, BodyShiftBlueAmber, 3},
      {"shift green-magenta -2", [](TCanon& c) { c.SetWhiteBalanceShiftGreenMagenta(-2); }, BodyShiftGreenMagenta, -2},
  };
  for (const TSettingCase& c : cases) {
    SCOPED_TRACE(c.Name);
    c.Write(Canon());
    EXPECT_EQ(FBody->Value(c.BodyProperty), c.BodyValue);
  }
  // And back as the SDK's codes.
  EXPECT_EQ(Canon().Av(), 0x2Bu);
  EXPECT_EQ(Canon().ImageQuality(), 0x0113FF0Fu);
  EXPECT_EQ(Canon().WhiteBalanceShiftGreenMagenta(), -2);
  EXPECT_EQ(Canon().ColorTemperature(), 6500u);
}

TEST_F(GPhotoController, ChoicesTheBodyDoesNotOfferAndSettingsTheLibraryLacksChangeNothing) {
  InitializeAndOpen();
  Canon().SetAv(0x08);  // f/1.0: not on this lens
  Canon().SetImageQuality(0x0510FF0F);  // Middle1: no such size in the library
  EXPECT_EQ(FBody->Value(BodyAperture), 0x30);
  EXPECT_EQ(FBody->Value(BodyImageFormat), 0x0300);
  // The picture style's parameters: the library has no setting for them.
  EXPECT_FALSE(Canon().ReadPictureStyleDesc().has_value());
}

TEST_F(GPhotoController, LiveViewFramesWithFocusAndZoom) {
  InitializeAndOpen();
  std::atomic<int> frames{0};
  std::atomic<int> bad{0};
  Canon().SetOnLiveView([&](TCanon*, TMemoryStream& stream) {
    ++frames;
    if (JpegSize(stream.Bytes()) != std::pair<int, int>{1024, 680}) ++bad;
  });
  Canon().StartLiveView();
  ASSERT_TRUE(WaitFor([&] { return frames >= 5; }));
  EXPECT_EQ(bad, 0);
  EXPECT_GE(std::stol(FBody->Control("frames")), 5);

  const int sharp = std::stoi(FBody->Control("focus"));
  Canon().Focus(kEdsEvfDriveLens_Near1);
  ASSERT_TRUE(WaitFor([&] { return std::stoi(FBody->Control("focus")) == sharp - 1; }));
  Canon().Focus(kEdsEvfDriveLens_Far2);
  ASSERT_TRUE(WaitFor([&] { return std::stoi(FBody->Control("focus")) == sharp + 2; }));

  Canon().Zoom();
  ASSERT_TRUE(WaitFor([&] { return FBody->Control("zoom").rfind("10 ", 0) == 0; }));
  Canon().SetZoomPosition({1200, 900});
  EXPECT_EQ(FBody->Control("zoom"), "10 1200 900");
  EXPECT_EQ(Canon().GetZoomPosition().x, 1200);
  Canon().Fit();
  ASSERT_TRUE(WaitFor([&] { return FBody->Control("zoom").rfind("1 ", 0) == 0; }));

  const int before = frames;
  Canon().StopLiveView();
  ASSERT_TRUE(WaitIdle());
  const int stopped = frames;
  EXPECT_GT(stopped, before);
  WaitFor([] { return false; }, 300);
  EXPECT_EQ(frames, stopped);
}

TEST_F(GPhotoController, AShotIsBroughtIntoMemoryAtFullSize) {
  CollectPictures();
  InitializeAndOpen();
  Canon().TakePicture();
  ASSERT_TRUE(WaitFor([&] { return FPictures.size() == 1; }, 30000));
  EXPECT_TRUE(IsJpeg(FPictures[0]));
  EXPECT_EQ(JpegSize(FPictures[0]), (std::pair<int, int>{5184, 3456}));
  ASSERT_FALSE(FProgress.empty());
  EXPECT_EQ(FProgress.back(), 100);
  EXPECT_EQ(FDownloadEnds, 1);
}

// The booth pairs a shot's RAW file with its JPEG by the name's stem; the
// library names them from a count of files that starts again with each
// session.
TEST_F(GPhotoController, ARawAndJpegShotIsTwoFilesOfOneNameAndNamesDoNotRepeatAfterAReconnect) {
  CollectPictures();
  InitializeAndOpen();
  Canon().SetImageQuality(0x00640013);  // RAW + large fine JPEG
  ASSERT_EQ(FBody->Value(BodyImageFormat), 0x0403);
  Canon().TakePicture();
  ASSERT_TRUE(WaitFor([&] { return FPictures.size() == 2; }, 30000));
  ASSERT_EQ(FNames[0].size(), 12u) << FNames[0];
  const std::string stem = FNames[0].substr(0, 8);
  EXPECT_EQ(FNames, (std::vector<std::string>{stem + ".CR2", stem + ".JPG"}));
  EXPECT_EQ(std::string(FPictures[0].begin(), FPictures[0].begin() + 4), std::string("II*\0", 4));
  EXPECT_EQ(std::string(FPictures[0].begin() + 8, FPictures[0].begin() + 10), "CR");
  EXPECT_EQ(JpegSize(FPictures[1]), (std::pair<int, int>{5184, 3456}));

  // RAW alone: one CR2, under a name of its own.
  Canon().SetImageQuality(0x0064FF0F);
  Canon().TakePicture();
  ASSERT_TRUE(WaitFor([&] { return FPictures.size() == 3; }, 30000));
  EXPECT_EQ(FNames[2].substr(9), "CR2");
  EXPECT_NE(FNames[2].substr(0, 8), stem);
  WaitFor([] { return false; }, 500);
  EXPECT_EQ(FPictures.size(), 3u);

  // A new session of the library: the next shot's name is still new.
  FBody->Control("drop");
  ASSERT_TRUE(WaitFor([&] { return FListener.Shutdowns == 1; }, 30000));
  Canon().Open();
  ASSERT_TRUE(WaitFor([&] { return FListener.Opens == 2; }, 30000));
  Canon().TakePicture();
  ASSERT_TRUE(WaitFor([&] { return FPictures.size() == 4; }, 30000));
  EXPECT_EQ(FNames[3].substr(9), "CR2");
  for (int earlier : {0, 2}) EXPECT_NE(FNames[3].substr(0, 8), FNames[earlier].substr(0, 8));
}

TEST_F(GPhotoController, ABusyShutterFiresOnceTheBodyIsFree) {
  CollectPictures();
  InitializeAndOpen();
  FBody->Control("busy 3");
  Canon().TakePicture();
  ASSERT_TRUE(WaitFor([&] { return FPictures.size() == 1; }, 30000));
  EXPECT_TRUE(IsJpeg(FPictures[0]));
  WaitFor([] { return false; }, 500);
  EXPECT_EQ(FPictures.size(), 1u);  // one release, however many tries
}

// libgphoto2 brings a picture from the body's memory as soon as the body
// announces it, before the SDK's object event: a transfer cut off is the
// camera gone, and no picture (nor a download of a dead file) follows.
TEST_F(GPhotoController, TheBodyGoneMidTransferIsToldAndIsTakenAgainWhenBack) {
  CollectPictures();
  InitializeAndOpen();
  FBody->Control("drop-transfer");
  Canon().TakePicture();
  ASSERT_TRUE(WaitFor([&] { return FListener.Shutdowns == 1; }, 30000));
  WaitIdle();
  EXPECT_TRUE(FPictures.empty());
  EXPECT_TRUE(Canon().CameraShutDown());

  // Back: the session is asked for again, as the shooting view does.
  Canon().Open();
  ASSERT_TRUE(WaitFor([&] { return FListener.Opens == 2; }, 30000));
  Canon().TakePicture();
  ASSERT_TRUE(WaitFor([&] { return FPictures.size() == 1; }, 30000));
  EXPECT_EQ(JpegSize(FPictures[0]), (std::pair<int, int>{5184, 3456}));
}

TEST_F(GPhotoController, ABodyOffTheNetworkIsTheShutdownEventAndComesBack) {
  InitializeAndOpen();
  FBody->Control("offline");
  // The next thing asked of it finds it gone.
  ASSERT_TRUE(WaitFor([&] { return FListener.Shutdowns == 1; }, 30000));
  Canon().Open();
  WaitIdle();
  EXPECT_EQ(FListener.Opens, 1);  // not there yet: still gone
  EXPECT_NE(CameraNotice().find(FBody->Url()), std::string::npos);
  FBody->Control("online");
  ASSERT_TRUE(WaitFor([&] {
    if (Canon().QueueCount() == 0 && FListener.Opens < 2) Canon().Open();
    return FListener.Opens == 2;
  }, 30000));
  EXPECT_TRUE(CameraNotice().empty());
}

// libgphoto2 closes descriptor 0 at each PTP/IP disconnect: a file the
// program opened after the first one must survive the next.
TEST_F(GPhotoController, TheLibrarysDisconnectTakesNoDescriptorOfTheProgram) {
  InitializeAndOpen();
  FBody->Control("drop");  // gone: the first disconnect
  ASSERT_TRUE(WaitFor([&] { return FListener.Shutdowns == 1; }, 30000));
  int board[2];  // what the program opens meanwhile (a board's port)
  ASSERT_EQ(pipe(board), 0);
  // A write to a pipe whose reading end was closed fails here, not kills.
  const auto previous = signal(SIGPIPE, SIG_IGN);
  Canon().Open();
  ASSERT_TRUE(WaitFor([&] { return FListener.Opens == 2; }, 30000));
  FBody->Control("drop");  // and the next
  ASSERT_TRUE(WaitFor([&] { return FListener.Shutdowns == 2; }, 30000));
  EXPECT_EQ(write(board[1], "x", 1), 1) << "the program's descriptor " << board[1] << " was closed";
  char c = 0;
  EXPECT_EQ(read(board[0], &c, 1), 1) << "the program's descriptor " << board[0] << " was closed";
  close(board[0]);
  close(board[1]);
  signal(SIGPIPE, previous);
}

// The shooting view asks for a camera that has gone every 2 s, and the
// camera list is taken on the UI thread: a network body that accepts a
// connection and never answers must not hold the UI up while it is asked.
TEST_F(GPhotoController, ASilentBodyAskedForAgainDoesNotHoldUpTheUiThread) {
  using namespace std::chrono;
  InitializeAndOpen();
  FBody->Control("silent");
  ASSERT_TRUE(WaitFor([&] { return FListener.Shutdowns == 1; }, 30000));
  auto longest = milliseconds(0);
  const auto end = steady_clock::now() + seconds(7);
  auto nextTry = steady_clock::now();
  while (steady_clock::now() < end) {
    if (steady_clock::now() >= nextTry) {
      Canon().Open();
      nextTry = steady_clock::now() + seconds(2);
    }
    const auto start = steady_clock::now();
    FDispatcher.WaitAndProcess(5);
    longest = std::max(longest, duration_cast<milliseconds>(steady_clock::now() - start));
  }
  EXPECT_LT(longest.count(), 300);
  EXPECT_EQ(FListener.Opens, 1);

  FBody->Control("answer");
  ASSERT_TRUE(WaitFor([&] {
    if (Canon().QueueCount() == 0 && FListener.Opens < 2) Canon().Open();
    return FListener.Opens >= 2;
  }, 60000));
  EXPECT_TRUE(CameraNotice().empty());
}

TEST_F(GPhotoController, NoCameraOnThePortIsToldPlainly) {
  FBody->Control("offline");
  Canon().Initialize();
  WaitFor([&] { return !FListener.Connects.empty(); }, 5000);
  EXPECT_EQ(FListener.Connects, std::vector<bool>{false});
  const std::string notice = CameraNotice();
  EXPECT_NE(notice.find("카메라를 찾지 못했습니다"), std::string::npos) << notice;
  EXPECT_NE(notice.find(FBody->Url()), std::string::npos) << notice;
}

}  // namespace
