// The simulated camera on its own: robustness against misuse, the failure
// plan, live-view frames, the shutter and its download.
#include <gtest/gtest.h>

#include <exiv2/exiv2.hpp>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <mutex>
#include <thread>

#include <jpeglib.h>

#include "simulator/camera/SimCamera.h"
#include "simulator/camera/SimExif.h"
#include "simulator/lights/SimLights.h"

namespace {

// Pixels row by row, three bytes each; At points at a pixel's red byte, without bounds checks.
struct TImage {
  int Width = 0, Height = 0;
  std::vector<std::uint8_t> Rgb;
  const std::uint8_t* At(int x, int y) const { return Rgb.data() + (static_cast<std::size_t>(y) * Width + x) * 3; }
};

// The error manager comes first, so the err pointer libjpeg holds can be cast back to the whole
// struct and reach Jump.
struct TJpegError {
  jpeg_error_mgr Manager;
  std::jmp_buf Jump;
};

bool Decode(const std::vector<std::uint8_t>& bytes, TImage& out) {
  jpeg_decompress_struct info;
  TJpegError error;
  info.err = jpeg_std_error(&error.Manager);
  // libjpeg's default error exit ends the process; this one jumps back into Decode instead.
  error.Manager.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<TJpegError*>(c->err)->Jump, 1); };
  // Warnings are silenced.
  error.Manager.output_message = [](j_common_ptr) {};
  // setjmp answers 0 on the first pass; a jump from error_exit lands here with 1, and the decoder
  // is destroyed and false returned.
  if (setjmp(error.Jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  // Asks for RGB whatever the file holds, so every row is three bytes per pixel, matching the
  // buffer.
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  out.Width = static_cast<int>(info.output_width);
  out.Height = static_cast<int>(info.output_height);
  // Sized after jpeg_start_decompress, since the output size is only known then.
  out.Rgb.assign(static_cast<std::size_t>(out.Width) * out.Height * 3, 0);
  while (info.output_scanline < info.output_height) {
    // Points libjpeg at the row for the next scanline, so it decodes straight into the buffer.
    JSAMPROW row = out.Rgb.data() + static_cast<std::size_t>(info.output_scanline) * out.Width * 3;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

// Mean squared horizontal difference in a region: higher is sharper.
double Sharpness(const TImage& img, int x0, int y0, int x1, int y1) {
  double sum = 0;
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x + 1 < x1; ++x, ++n) {
      // Green channel only; for the region 800..920 by 440..610 that is 119 pairs a row over 170
      // rows.
      const int d = int(img.At(x, y)[1]) - int(img.At(x + 1, y)[1]);
      sum += d * d;
    }
  return sum / n;
}

// Resets the simulator before and after each test, so failure plans, properties and logs never
// cross tests.
class CameraSimTest : public ::testing::Test {
 protected:
  void SetUp() override { SimCamera::Reset(); }
  void TearDown() override {
    // The camera reference is given back before the SDK is terminated.
    if (FCamera) EdsRelease(FCamera);
    EdsTerminateSDK();
    SimCamera::Reset();
  }

  // SDK up, the camera taken and in session.
  void Open() {
    // Order matters: the SDK first, then the list, the camera taken from it, the list released (0
    // is its remaining count) and the session opened.
    ASSERT_EQ(EdsInitializeSDK(), EDS_ERR_OK);
    EdsCameraListRef list = nullptr;
    ASSERT_EQ(EdsGetCameraList(&list), EDS_ERR_OK);
    ASSERT_EQ(EdsGetChildAtIndex(list, 0, &FCamera), EDS_ERR_OK);
    EXPECT_EQ(EdsRelease(list), 0u);
    ASSERT_EQ(EdsOpenSession(FCamera), EDS_ERR_OK);
  }

  void SetOutput(EdsUInt32 value) {
    ASSERT_EQ(EdsSetPropertyData(FCamera, kEdsPropID_Evf_OutputDevice, 0, 4, &value), EDS_ERR_OK);
  }

  // One live-view frame, or the error.
  EdsError Frame(std::vector<std::uint8_t>& bytes) {
    // A new stream and image reference each call, released whatever the result, so frames leave no
    // live objects behind.
    EdsStreamRef stream = nullptr;
    EdsEvfImageRef image = nullptr;
    EXPECT_EQ(EdsCreateMemoryStream(0, &stream), EDS_ERR_OK);
    EXPECT_EQ(EdsCreateEvfImageRef(stream, &image), EDS_ERR_OK);
    const EdsError err = EdsDownloadEvfImage(FCamera, image);
    if (err == EDS_ERR_OK) {
      EdsVoid* p = nullptr;
      EdsUInt64 n = 0;
      EXPECT_EQ(EdsGetPointer(stream, &p), EDS_ERR_OK);
      EXPECT_EQ(EdsGetLength(stream, &n), EDS_ERR_OK);
      // Copies out the n bytes before the stream they belong to is released.
      bytes.assign(static_cast<std::uint8_t*>(p), static_cast<std::uint8_t*>(p) + n);
    }
    EdsRelease(image);
    EdsRelease(stream);
    return err;
  }

  TImage LiveFrame() {
    std::vector<std::uint8_t> bytes;
    // Repeats only on not ready; any other error leaves bytes unchanged and the decode check
    // reports it.
    while (Frame(bytes) == EDS_ERR_OBJECT_NOTREADY) {
    }
    TImage img;
    EXPECT_TRUE(Decode(bytes, img));
    return img;
  }

  EdsCameraRef FCamera = nullptr;
};

}  // namespace

TEST_F(CameraSimTest, MisuseIsAnsweredWithErrors) {
  EdsCameraListRef list = nullptr;
  EXPECT_NE(EdsGetCameraList(&list), EDS_ERR_OK);  // before EdsInitializeSDK
  Open();
  // A handle value the simulator never issued.
  auto bogus = reinterpret_cast<EdsBaseRef>(std::uintptr_t{0xdead0});
  EdsUInt32 value = 0;
  EdsInt32 pair[2];
  EdsUInt32 count = 0;
  EdsUInt64 length = 0;
  EdsVoid* pointer = nullptr;
  EdsDirectoryItemInfo info{};
  EXPECT_EQ(EdsGetChildCount(bogus, &count), EDS_ERR_INVALID_HANDLE);
  EXPECT_EQ(EdsGetChildCount(FCamera, &count), EDS_ERR_INVALID_HANDLE);  // a camera is not a list
  EXPECT_EQ(EdsGetPropertyData(bogus, kEdsPropID_Av, 0, 4, &value), EDS_ERR_INVALID_HANDLE);
  EXPECT_EQ(EdsGetPropertyData(nullptr, kEdsPropID_Av, 0, 4, &value), EDS_ERR_INVALID_HANDLE);
  EXPECT_EQ(EdsGetPropertyData(FCamera, kEdsPropID_Av, 0, 4, nullptr), EDS_ERR_INVALID_POINTER);
  // Eight bytes offered for a four-byte property are refused.
  EXPECT_EQ(EdsGetPropertyData(FCamera, kEdsPropID_Av, 0, 8, pair), EDS_ERR_INVALID_LENGTH);
  // White balance shift does not take four bytes, so the length is refused.
  EXPECT_EQ(EdsGetPropertyData(FCamera, kEdsPropID_WhiteBalanceShift, 0, 4, &value), EDS_ERR_INVALID_LENGTH);
  // An unknown property id is reported as unavailable.
  EXPECT_EQ(EdsGetPropertyData(FCamera, 0x9999, 0, 4, &value), EDS_ERR_PROPERTIES_UNAVAILABLE);
  value = 0x12;  // not an aperture this camera offers
  EXPECT_EQ(EdsSetPropertyData(FCamera, kEdsPropID_Av, 0, 4, &value), EDS_ERR_INVALID_PARAMETER);
  EXPECT_EQ(EdsSendCommand(FCamera, 0x777, 0), EDS_ERR_NOT_SUPPORTED);
  EXPECT_EQ(EdsSendCommand(FCamera, kEdsCameraCommand_DriveLensEvf, 1), EDS_ERR_NOT_SUPPORTED);  // live view off
  EXPECT_EQ(EdsGetDirectoryItemInfo(FCamera, &info), EDS_ERR_INVALID_HANDLE);
  EXPECT_EQ(EdsDownload(bogus, 10, bogus), EDS_ERR_INVALID_HANDLE);
  EXPECT_EQ(EdsGetLength(bogus, &length), EDS_ERR_INVALID_HANDLE);
  EXPECT_EQ(EdsGetPointer(bogus, &pointer), EDS_ERR_INVALID_HANDLE);
  EXPECT_EQ(EdsCreateEvfImageRef(bogus, nullptr), EDS_ERR_INVALID_HANDLE);
  // Releasing an unknown handle answers 0xFFFFFFFF, not a count.
  EXPECT_EQ(EdsRelease(bogus), 0xFFFFFFFFu);

  // A released reference is dead for good.
  EdsStreamRef stream = nullptr;
  ASSERT_EQ(EdsCreateMemoryStream(0, &stream), EDS_ERR_OK);
  // 0 is the count left, so the stream is gone and later calls on it fail.
  EXPECT_EQ(EdsRelease(stream), 0u);
  EXPECT_EQ(EdsGetLength(stream, &length), EDS_ERR_INVALID_HANDLE);
  EXPECT_EQ(EdsRelease(stream), 0xFFFFFFFFu);

  ASSERT_EQ(EdsCloseSession(FCamera), EDS_ERR_OK);
  // With the session closed, property reads fail until a new one is opened.
  EXPECT_EQ(EdsGetPropertyData(FCamera, kEdsPropID_Av, 0, 4, &value), EDS_ERR_SESSION_NOT_OPEN);
  EXPECT_EQ(EdsCloseSession(FCamera), EDS_ERR_SESSION_NOT_OPEN);

  // Every call is in the log with its result.
  const auto calls = SimCamera::CallsOf("EdsSetPropertyData", kEdsPropID_Av);
  ASSERT_EQ(calls.size(), 1u);
  // The log keeps the data of a refused write along with its result.
  EXPECT_EQ(calls[0].Data, std::vector<std::int32_t>{0x12});
  EXPECT_EQ(calls[0].Result, EDS_ERR_INVALID_PARAMETER);
}

// The picture style's record is the library's eight fields; a caller handing
// over another length is refused, both ways, and nothing is read or written.
TEST_F(CameraSimTest, PictureStyleTakesOnlyTheWholeRecord) {
  Open();
  // Eight EdsInt32 values, 32 bytes, the only size accepted.
  const EdsInt32 style[8] = {2, 5, -1, 3, 1, 2, 4, 6};
  EXPECT_EQ(EdsSetPropertyData(FCamera, kEdsPropID_PictureStyleDesc, kEdsPictureStyle_User1, 32, style), EDS_ERR_OK);
  for (EdsUInt32 size : {24u, 28u, 36u, 0u}) {
    SCOPED_TRACE(size);
    EdsInt32 buffer[10];
    // Filled with 77 so any write into the buffer shows.
    std::fill(std::begin(buffer), std::end(buffer), 77);
    EXPECT_EQ(EdsGetPropertyData(FCamera, kEdsPropID_PictureStyleDesc, kEdsPictureStyle_User1, size, buffer),
              EDS_ERR_INVALID_LENGTH);
    EXPECT_EQ(buffer[0], 77);
    EXPECT_EQ(EdsSetPropertyData(FCamera, kEdsPropID_PictureStyleDesc, kEdsPictureStyle_User1, size, buffer),
              EDS_ERR_INVALID_LENGTH);
  }
  EdsInt32 back[9];
  std::fill(std::begin(back), std::end(back), 77);
  ASSERT_EQ(EdsGetPropertyData(FCamera, kEdsPropID_PictureStyleDesc, kEdsPictureStyle_User1, 32, back), EDS_ERR_OK);
  EXPECT_TRUE(std::equal(std::begin(style), std::end(style), back));
  // back has nine entries; the ninth stays 77.
  EXPECT_EQ(back[8], 77);  // nothing past the record
  const EdsPictureStyleDesc held = SimCamera::PictureStyleUser1();
  // The fields follow the record's order, so colorTone is style[3] = 3, sharpFineness style[6] = 4
  // and sharpThreshold style[7] = 6.
  EXPECT_EQ(held.colorTone, 3);
  EXPECT_EQ(held.sharpFineness, 4u);
  EXPECT_EQ(held.sharpThreshold, 6u);
}

TEST_F(CameraSimTest, FailurePlanAnswersTheNextCalls) {
  Open();
  EdsUInt32 value = 0;
  // A count of 2 fails the next two calls; -1 below fails every call until ClearFailures.
  SimCamera::FailNext("EdsGetPropertyData", EDS_ERR_DEVICE_BUSY, 2);
  EXPECT_EQ(EdsGetPropertyData(FCamera, kEdsPropID_Av, 0, 4, &value), EDS_ERR_DEVICE_BUSY);
  EXPECT_EQ(EdsGetPropertyData(FCamera, kEdsPropID_Av, 0, 4, &value), EDS_ERR_DEVICE_BUSY);
  EXPECT_EQ(EdsGetPropertyData(FCamera, kEdsPropID_Av, 0, 4, &value), EDS_ERR_OK);
  SimCamera::FailNext("EdsGetPropertyData", EDS_ERR_DEVICE_BUSY, -1);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(EdsGetPropertyData(FCamera, kEdsPropID_Av, 0, 4, &value), EDS_ERR_DEVICE_BUSY);
  SimCamera::ClearFailures();
  EXPECT_EQ(EdsGetPropertyData(FCamera, kEdsPropID_Av, 0, 4, &value), EDS_ERR_OK);
}

TEST_F(CameraSimTest, FramesAreJpegsOfTheSceneAfterAShortWait) {
  Open();
  std::vector<std::uint8_t> bytes;
  EXPECT_EQ(Frame(bytes), EDS_ERR_OBJECT_NOTREADY);  // live view not on the computer
  SetOutput(1 | kEdsEvfOutputDevice_PC);
  // After switching output to the computer, two more not-ready answers come before the first
  // frame.
  EXPECT_EQ(Frame(bytes), EDS_ERR_OBJECT_NOTREADY);
  EXPECT_EQ(Frame(bytes), EDS_ERR_OBJECT_NOTREADY);
  ASSERT_EQ(Frame(bytes), EDS_ERR_OK);
  TImage a;
  ASSERT_TRUE(Decode(bytes, a));
  EXPECT_EQ(a.Width, 1024);
  EXPECT_EQ(a.Height, 680);
  // Markers that show a turn or a mirror: red top-left and blue top-right
  // once the frame is turned a quarter turn clockwise, as the camera lies on
  // its side.
  const auto* red = a.At(118, 564);
  // Both markers lie at x = 118 of the unturned frame, red low and blue high; each colour must
  // lead the other by more than 80.
  const auto* blue = a.At(118, 118);
  EXPECT_GT(red[0], red[2] + 80);
  EXPECT_GT(blue[2], blue[0] + 80);
  // The frame counter changes the picture from frame to frame.
  TImage b = LiveFrame();
  EXPECT_NE(a.Rgb, b.Rgb);
  // Only the two frames actually served are counted, not the not-ready answers.
  EXPECT_EQ(SimCamera::FramesServed(), 2u);
}

TEST_F(CameraSimTest, ZoomAndFocusShowInTheFrames) {
  Open();
  SetOutput(kEdsEvfOutputDevice_PC);
  const TImage fit = LiveFrame();
  // Focus: two large steps away from the start make the checkerboard softer.
  for (int i = 0; i < 2; ++i) ASSERT_EQ(EdsSendCommand(FCamera, kEdsCameraCommand_DriveLensEvf, 2), EDS_ERR_OK);
  const TImage soft = LiveFrame();
  // The checkerboard region must lose at least a fifth of its sharpness.
  EXPECT_LT(Sharpness(soft, 800, 440, 920, 610), Sharpness(fit, 800, 440, 920, 610) * 0.8);

  // x10 around the checkerboard target: its squares fill the frame.
  EdsPoint target{4100, 2300};
  // A position is an EdsPoint of 8 bytes.
  ASSERT_EQ(EdsSetPropertyData(FCamera, kEdsPropID_Evf_ZoomPosition, 0, 8, &target), EDS_ERR_OK);
  EdsUInt32 zoom = kEdsEvfZoom_x10;
  ASSERT_EQ(EdsSetPropertyData(FCamera, kEdsPropID_Evf_Zoom, 0, 4, &zoom), EDS_ERR_OK);
  const TImage zoomed = LiveFrame();
  ASSERT_EQ(zoomed.Width, 1024);
  // A 100-unit square spans about 200 pixels at x10: long uniform runs.
  EXPECT_LT(Sharpness(zoomed, 0, 300, 1024, 320), Sharpness(fit, 800, 440, 920, 610));
  // The position is clamped to the sensor.
  EdsPoint far{100000, -5};
  ASSERT_EQ(EdsSetPropertyData(FCamera, kEdsPropID_Evf_ZoomPosition, 0, 8, &far), EDS_ERR_OK);
  // x is kept within the sensor's 5184 width and a negative y becomes 0.
  EXPECT_LE(SimCamera::ZoomPosition().x, 5184);
  EXPECT_EQ(SimCamera::ZoomPosition().y, 0);
}

namespace {

// Mean colour over the forehead: the upright face's top, which lies on its
// side in the sensor's frame.
struct TMean {
  double R = 0, G = 0, B = 0;
  double Level() const { return (R + G + B) / 3; }
};
// The region is given as fractions of a 1024 by 680 frame, so it lands on the same spot at any
// size: at 640 by 427 it is x 216..252, y 177..250.
TMean Forehead(const TImage& img) {
  TMean m;
  int n = 0;
  for (int y = img.Height * 282 / 680; y < img.Height * 400 / 680; ++y)
    for (int x = img.Width * 346 / 1024; x < img.Width * 405 / 1024; ++x, ++n) {
      m.R += img.At(x, y)[0];
      m.G += img.At(x, y)[1];
      m.B += img.At(x, y)[2];
    }
  m.R /= n;
  m.G /= n;
  m.B /= n;
  return m;
}

// The lights a board of this process switched, for as long as it lives.
struct TBoardLights {
  // The token is claimed on construction and released in the destructor, so the lights revert when
  // the object goes.
  std::uint64_t Token = SimLights::Claim();
  ~TBoardLights() { SimLights::Release(Token); }
  void Set(std::uint8_t warmWhite, std::uint8_t white, std::uint8_t uv) { SimLights::Set(Token, {warmWhite, white, uv}); }
};

}  // namespace

namespace {
// Shared between the SDK's event thread and the test; Lock guards Items and Thread, and Arrived
// wakes the waiting test.
struct TTransfers {
  std::mutex Lock;
  std::condition_variable Arrived;
  std::vector<EdsBaseRef> Items;
  std::thread::id Thread;
  std::vector<EdsUInt32> Percents;
};
// Only transfer requests are kept, but every event records its thread and wakes the waiter.
EdsError EDSCALLBACK OnObject(EdsObjectEvent event, EdsBaseRef item, EdsVoid* context) {
  auto* t = static_cast<TTransfers*>(context);
  std::lock_guard guard(t->Lock);
  if (event == kEdsObjectEvent_DirItemRequestTransfer) t->Items.push_back(item);
  t->Thread = std::this_thread::get_id();
  t->Arrived.notify_all();
  return EDS_ERR_OK;
}
// Clears cancel so the download runs to its end, recording each percentage reported.
EdsError EDSCALLBACK OnProgress(EdsUInt32 percent, EdsVoid* context, EdsBool* cancel) {
  *cancel = 0;
  static_cast<TTransfers*>(context)->Percents.push_back(percent);
  return EDS_ERR_OK;
}
}  // namespace

TEST_F(CameraSimTest, ShutterTransfersAFullSizePictureOnAnSdkThread) {
  Open();
  TTransfers transfers;
  ASSERT_EQ(EdsSetObjectEventHandler(FCamera, kEdsObjectEvent_All, OnObject, &transfers), EDS_ERR_OK);
  // Saving to the card only: no transfer.
  ASSERT_EQ(EdsSendCommand(FCamera, kEdsCameraCommand_TakePicture, 0), EDS_ERR_OK);
  // Switched to the host only after the first shot, which was saved to the card and must not
  // produce a transfer.
  EdsUInt32 host = kEdsSaveTo_Host;
  ASSERT_EQ(EdsSetPropertyData(FCamera, kEdsPropID_SaveTo, 0, 4, &host), EDS_ERR_OK);
  ASSERT_EQ(EdsSendCommand(FCamera, kEdsCameraCommand_TakePicture, 0), EDS_ERR_OK);
  EdsBaseRef item;
  {
    std::unique_lock lock(transfers.Lock);
    // Waits up to 60 seconds; the predicate also guards against spurious wakeups.
    ASSERT_TRUE(transfers.Arrived.wait_for(lock, std::chrono::seconds(60), [&] { return !transfers.Items.empty(); }));
    // The event handler ran on a thread other than the test's.
    EXPECT_NE(transfers.Thread, std::this_thread::get_id());
    item = transfers.Items[0];
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // After 300 ms there is still one item: the card-only shot produced none and the host shot only
  // one.
  EXPECT_EQ(transfers.Items.size(), 1u);

  // The library writes the whole record, as the maker's lays it out, and not
  // a byte past it: the name is where the declaration expects it.
  union {
    EdsDirectoryItemInfo Record;
    unsigned char Bytes[sizeof(EdsDirectoryItemInfo) + 32];
  } guarded;
  // Fills the record and 32 bytes past it with a known pattern.
  std::memset(guarded.Bytes, 0xCD, sizeof guarded.Bytes);
  ASSERT_EQ(EdsGetDirectoryItemInfo(item, &guarded.Record), EDS_ERR_OK);
  // Any changed byte past the record means the call wrote beyond the declared size.
  for (std::size_t i = sizeof(EdsDirectoryItemInfo); i < sizeof guarded.Bytes; ++i)
    ASSERT_EQ(guarded.Bytes[i], 0xCD) << "written past the record at byte " << i;
  const EdsDirectoryItemInfo info = guarded.Record;
  EXPECT_GT(info.size, 100000u);
  EXPECT_EQ(info.isFolder, 0);
  // rfind at position 0 answers 0 only when the name starts with IMG_.
  EXPECT_EQ(std::string(info.szFileName).rfind("IMG_", 0), 0u) << info.szFileName;
  EXPECT_NE(std::string(info.szFileName).find(".JPG"), std::string::npos) << info.szFileName;
  EdsStreamRef stream = nullptr;
  ASSERT_EQ(EdsCreateMemoryStream(0, &stream), EDS_ERR_OK);
  ASSERT_EQ(EdsSetProgressCallback(stream, OnProgress, kEdsProgressOption_Periodically, &transfers), EDS_ERR_OK);
  // Asking for one byte more than the file holds is refused.
  EXPECT_EQ(EdsDownload(item, info.size + 1, stream), EDS_ERR_INVALID_LENGTH);
  ASSERT_EQ(EdsDownload(item, info.size, stream), EDS_ERR_OK);
  ASSERT_EQ(EdsDownloadComplete(item), EDS_ERR_OK);
  // Periodic progress gives at least ten reports, the last at 100.
  EXPECT_GE(transfers.Percents.size(), 10u);
  EXPECT_EQ(transfers.Percents.back(), 100u);
  EdsVoid* p = nullptr;
  EdsUInt64 n = 0;
  ASSERT_EQ(EdsGetPointer(stream, &p), EDS_ERR_OK);
  ASSERT_EQ(EdsGetLength(stream, &n), EDS_ERR_OK);
  ASSERT_EQ(n, info.size);
  std::vector<std::uint8_t> bytes(static_cast<std::uint8_t*>(p), static_cast<std::uint8_t*>(p) + n);
  TImage picture;
  ASSERT_TRUE(Decode(bytes, picture));
  // The full sensor size, not the live-view frame size.
  EXPECT_EQ(picture.Width, 5184);
  EXPECT_EQ(picture.Height, 3456);
  EdsRelease(item);
  EdsRelease(stream);

  // The body's EXIF record, as a photo library reads it: the body on its
  // side, the shot's exposure, its sideways thumbnail.
  Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(bytes.data(), long(bytes.size()));
  image->readMetadata();
  const Exiv2::ExifData& exif = image->exifData();
  // An absent key reads as "(none)" so a failure shows what was missing.
  const auto value = [&](const char* key) {
    auto it = exif.findKey(Exiv2::ExifKey(key));
    return it == exif.end() ? std::string("(none)") : it->toString();
  };
  EXPECT_EQ(value("Exif.Image.Make"), SimCamera::ExifMake);
  EXPECT_EQ(value("Exif.Image.Model"), SimCamera::ExifModel);
  // EXIF orientation 6 tells viewers to turn the picture a quarter turn clockwise.
  EXPECT_EQ(value("Exif.Image.Orientation"), "6");
  EXPECT_EQ(value("Exif.Photo.PixelXDimension"), "5184");
  EXPECT_EQ(value("Exif.Photo.PixelYDimension"), "3456");
  EXPECT_EQ(value("Exif.Photo.ExposureTime"), "1/125");
  // f/8 is stored as the rational 80/10.
  EXPECT_EQ(value("Exif.Photo.FNumber"), "80/10");
  EXPECT_EQ(value("Exif.Photo.ISOSpeedRatings"), "100");
  const Exiv2::DataBuf thumb = Exiv2::ExifThumbC(exif).copy();
  TImage small;
  ASSERT_TRUE(Decode(std::vector<std::uint8_t>(thumb.pData_, thumb.pData_ + thumb.size_), small));
  EXPECT_EQ(small.Width, 160);
  EXPECT_EQ(small.Height, 120);
}

// The body's codes as EXIF gives them: nominal values, thirds and halves.
TEST(SimExif, CodesBecomeNominalValues) {
  // Code, expected exposure time as numerator and denominator, f-number in tenths and ISO; 0 in
  // the last two means not checked for that code.
  struct TRow {
    std::uint32_t Code;
    std::pair<std::uint32_t, std::uint32_t> Time;
    std::uint32_t FTenths, Iso;
  };
  // For example 0x70 gives 1/125 s and ISO 3200, 0x38 gives 1 s and f/8 (80 tenths), and the
  // unknown codes 0x0C and 0xFFFFFFFF give {0, 1}.
  const TRow rows[] = {
      {0x10, {30, 1}, 0, 0},   {0x30, {2, 1}, 56, 0},  {0x40, {1, 2}, 110, 50}, {0x48, {1, 4}, 160, 100},
      {0x4B, {1, 5}, 180, 125}, {0x4C, {1, 6}, 190, 0}, {0x6C, {1, 90}, 0, 0},   {0x6D, {1, 100}, 0, 2500},
      {0x70, {1, 125}, 0, 3200}, {0x38, {1, 1}, 80, 0}, {0x3C, {7, 10}, 95, 0}, {0xA0, {1, 8000}, 0, 204800},
      {0x0C, {0, 1}, 0, 0},    {0xFFFFFFFF, {0, 1}, 0, 0},
  };
  for (const TRow& r : rows) {
    SCOPED_TRACE(r.Code);
    EXPECT_EQ(SimCamera::ExposureTimeOf(r.Code), r.Time);
    if (r.FTenths) {
      EXPECT_EQ(SimCamera::FNumberTenthsOf(r.Code), r.FTenths);
    }
    if (r.Iso) {
      EXPECT_EQ(SimCamera::IsoSpeedOf(r.Code), r.Iso);
    }
  }
  EXPECT_EQ(SimCamera::IsoSpeedOf(0), 0u);  // Auto
  EXPECT_EQ(SimCamera::FNumberTenthsOf(0), 0u);
}

namespace {

// Releases the shutter, runs `meanwhile`, and answers the picture transferred.
TImage Shoot(EdsCameraRef camera, const std::function<void()>& meanwhile) {
  TTransfers transfers;
  TImage picture;
  // The handler's context is this call's local transfers.
  EXPECT_EQ(EdsSetObjectEventHandler(camera, kEdsObjectEvent_All, OnObject, &transfers), EDS_ERR_OK);
  EXPECT_EQ(EdsSendCommand(camera, kEdsCameraCommand_TakePicture, 0), EDS_ERR_OK);
  // Runs after the shutter command returns and before the transfer is awaited, so a test can
  // change the scene between the two.
  meanwhile();
  EdsBaseRef item;
  {
    std::unique_lock lock(transfers.Lock);
    if (!transfers.Arrived.wait_for(lock, std::chrono::seconds(60), [&] { return !transfers.Items.empty(); }))
      return picture;
    item = transfers.Items[0];
  }
  EdsDirectoryItemInfo info{};
  EdsStreamRef stream = nullptr;
  EXPECT_EQ(EdsGetDirectoryItemInfo(item, &info), EDS_ERR_OK);
  EXPECT_EQ(EdsCreateMemoryStream(0, &stream), EDS_ERR_OK);
  EXPECT_EQ(EdsDownload(item, info.size, stream), EDS_ERR_OK);
  EXPECT_EQ(EdsDownloadComplete(item), EDS_ERR_OK);
  EdsVoid* p = nullptr;
  EdsUInt64 n = 0;
  EdsGetPointer(stream, &p);
  EdsGetLength(stream, &n);
  EXPECT_TRUE(Decode(std::vector<std::uint8_t>(static_cast<std::uint8_t*>(p), static_cast<std::uint8_t*>(p) + n), picture));
  EdsRelease(item);
  EdsRelease(stream);
  // Clears the handler whose context is the local transfers.
  EdsSetObjectEventHandler(camera, kEdsObjectEvent_All, nullptr, nullptr);
  return picture;
}

}  // namespace

// Each light and each exposure or colour setting changes the frames, against
// the white light at brightness 7 with the booth's shipped settings
// (1/125 s, f/8, ISO 100, automatic white balance).
TEST_F(CameraSimTest, FramesShowTheLightsAndTheCamerasSettings) {
  // Lights empty means no board is claimed; Property 0 means no setting is changed; Holds compares
  // the row's forehead with the reference.
  struct TRow {
    const char* Name;
    std::optional<SimLights::TLevels> Lights;
    EdsPropertyID Property;
    EdsUInt32 Value;
    std::function<bool(const TMean& seen, const TMean& reference)> Holds;
  };
  // Red over blue, higher for a warmer tint.
  auto ratio = [](const TMean& m) { return m.R / m.B; };
  const TRow rows[] = {
      {"no board: lit as drawn", std::nullopt, 0, 0,
       [](const TMean& m, const TMean& r) { return std::abs(m.Level() - r.Level()) < 15; }},
      {"white at 5: dimmer, same tint", SimLights::TLevels{0, 127, 0}, 0, 0,
       [&](const TMean& m, const TMean& r) { return m.Level() < r.Level() * 0.93 && std::abs(ratio(m) - ratio(r)) < 0.1; }},
      {"warm white at 6: warmer", SimLights::TLevels{153, 0, 0}, 0, 0,
       [&](const TMean& m, const TMean& r) { return ratio(m) > ratio(r) + 0.15; }},
      {"UV at 8: dark violet", SimLights::TLevels{0, 0, 204}, 0, 0,
       [](const TMean& m, const TMean& r) { return m.B > m.G + 15 && m.R > m.G + 15 && m.Level() < r.Level() * 0.6; }},
      {"all off: dark", SimLights::TLevels{0, 0, 0}, 0, 0,
       [](const TMean& m, const TMean& r) { return m.Level() < r.Level() * 0.35; }},
      {"Tv 1/500: two stops darker", SimLights::TLevels{0, 178, 0}, kEdsPropID_Tv, 0x80,
       [](const TMean& m, const TMean& r) { return m.Level() < r.Level() * 0.65; }},
      {"Av f/4: two stops brighter", SimLights::TLevels{0, 178, 0}, kEdsPropID_Av, 0x28,
       [](const TMean& m, const TMean& r) { return m.Level() > r.Level() * 1.15; }},
      {"ISO 400: two stops brighter", SimLights::TLevels{0, 178, 0}, kEdsPropID_ISOSpeed, 0x58,
       [](const TMean& m, const TMean& r) { return m.Level() > r.Level() * 1.15; }},
      {"tungsten balance: bluer", SimLights::TLevels{0, 178, 0}, kEdsPropID_WhiteBalance, 3,
       [&](const TMean& m, const TMean& r) { return ratio(m) < ratio(r) - 0.15; }},
      {"3000 K balance: bluer", SimLights::TLevels{0, 178, 0}, kEdsPropID_ColorTemperature, 3000,
       [&](const TMean& m, const TMean& r) { return ratio(m) < ratio(r) - 0.15; }},
  };
  Open();
  SetOutput(kEdsEvfOutputDevice_PC);
  TMean reference;
  {
    TBoardLights lights;
    // 178 is brightness 7 on the scale of the row names (5 is 127, 6 is 153, 8 is 204).
    lights.Set(0, 178, 0);
    reference = Forehead(LiveFrame());
  }
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    // The simulator keeps properties between rows, so each row starts from the shipped settings:
    // 0x70 is 1/125 s, 0x38 f/8 and 0x48 ISO 100 in the table above, with automatic balance and
    // 5200 K.
    for (auto [id, value] : {std::pair<EdsPropertyID, EdsUInt32>{kEdsPropID_Tv, 0x70}, {kEdsPropID_Av, 0x38},
                             {kEdsPropID_ISOSpeed, 0x48}, {kEdsPropID_WhiteBalance, 0},
                             {kEdsPropID_ColorTemperature, 5200}})
      SimCamera::SetProperty(id, value);
    // The board lives only through the row, so the row without one shows the scene lit as drawn.
    std::optional<TBoardLights> lights;
    if (row.Lights) lights.emplace().Set(row.Lights->WarmWhite, row.Lights->White, row.Lights->UV);
    // A colour temperature row first switches white balance to 9; the reset above sets it back to
    // 0 for the next row.
    if (row.Property == kEdsPropID_ColorTemperature) SimCamera::SetProperty(kEdsPropID_WhiteBalance, 9);
    if (row.Property) SimCamera::SetProperty(row.Property, row.Value);
    const TMean seen = Forehead(LiveFrame());
    EXPECT_TRUE(row.Holds(seen, reference)) << "R " << seen.R << " G " << seen.G << " B " << seen.B << " against R "
                                            << reference.R << " G " << reference.G << " B " << reference.B;
  }
}

// The picture shows the booth as it was when the shutter opened, not when the
// file is transferred.
TEST_F(CameraSimTest, APictureShowsTheLightsOfItsShutterRelease) {
  // A small picture and a 300 delay leave time to change the lights between release and transfer.
  SimCamera::SetPictureSize(640, 427);
  SimCamera::SetShutterDelay(300);
  Open();
  TBoardLights lights;
  lights.Set(0, 0, 204);
  EdsUInt32 host = kEdsSaveTo_Host;
  ASSERT_EQ(EdsSetPropertyData(FCamera, kEdsPropID_SaveTo, 0, 4, &host), EDS_ERR_OK);
  // UV at the release, white while waiting; a violet picture shows the scene was taken at the
  // release.
  const TImage uv = Shoot(FCamera, [&] { lights.Set(0, 178, 0); });
  ASSERT_EQ(uv.Width, 640);
  const TMean m = Forehead(uv);
  EXPECT_GT(m.B, m.G + 15) << "violet: R " << m.R << " G " << m.G << " B " << m.B;
  // The next shot, under white, is drawn anew rather than served from the cache.
  const TMean white = Forehead(Shoot(FCamera, [] {}));
  // The second shot under white must not reuse the violet picture.
  EXPECT_LT(white.B, white.G);
}

// After its shutdown event the body is reached only through a new camera
// list: the old reference is refused whatever is asked of it, and the
// handlers registered on it are gone with it.
TEST_F(CameraSimTest, ShutdownKillsTheCameraReferenceAndItsHandlers) {
  Open();
  // The handler is a lambda without captures, passed as a plain function pointer, so its counter
  // is static; it is reset each run.
  static std::atomic<int> shutdowns{0};
  shutdowns = 0;
  auto handler = [](EdsStateEvent event, EdsUInt32, EdsVoid*) -> EdsError {
    if (event == kEdsStateEvent_Shutdown) ++shutdowns;
    return EDS_ERR_OK;
  };
  ASSERT_EQ(EdsSetCameraStateEventHandler(FCamera, kEdsStateEvent_All, handler, nullptr), EDS_ERR_OK);
  SimCamera::RaiseShutdown();
  // Polls up to 2000 times 5 ms, ten seconds, for the event from another thread.
  for (int i = 0; i < 2000 && shutdowns == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(shutdowns, 1);
  EXPECT_FALSE(SimCamera::SessionOpen());

  EdsUInt32 iso = 0;
  EdsDeviceInfo info{};
  EXPECT_EQ(EdsOpenSession(FCamera), EDS_ERR_INVALID_HANDLE);
  EXPECT_EQ(EdsGetDeviceInfo(FCamera, &info), EDS_ERR_INVALID_HANDLE);
  EXPECT_EQ(EdsGetPropertyData(FCamera, kEdsPropID_ISOSpeed, 0, 4, &iso), EDS_ERR_INVALID_HANDLE);
  EXPECT_EQ(EdsSendCommand(FCamera, kEdsCameraCommand_TakePicture, 0), EDS_ERR_INVALID_HANDLE);
  EXPECT_EQ(EdsSetCameraStateEventHandler(FCamera, kEdsStateEvent_All, handler, nullptr), EDS_ERR_INVALID_HANDLE);
  SimCamera::RaiseShutdown();  // nobody is listening any more
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(shutdowns, 1);
  // Releasing a dead reference still succeeds with count 0; FCamera is cleared so TearDown does
  // not release it again.
  EXPECT_EQ(EdsRelease(FCamera), 0u);  // a dead reference is still given back
  FCamera = nullptr;

  EdsCameraListRef list = nullptr;
  ASSERT_EQ(EdsGetCameraList(&list), EDS_ERR_OK);
  ASSERT_EQ(EdsGetChildAtIndex(list, 0, &FCamera), EDS_ERR_OK);
  EdsRelease(list);
  EXPECT_EQ(EdsOpenSession(FCamera), EDS_ERR_OK);
  EXPECT_EQ(EdsGetPropertyData(FCamera, kEdsPropID_ISOSpeed, 0, 4, &iso), EDS_ERR_OK);
  // Only the new camera is alive.
  EXPECT_EQ(SimCamera::LiveObjects(), 1);
}

TEST_F(CameraSimTest, CallsFromSeveralThreadsAtOnce) {
  Open();
  SetOutput(kEdsEvfOutputDevice_PC);
  // Small frames keep the live thread turning quickly.
  SimCamera::SetFrameSize(256, 170);
  std::atomic<bool> stop{false};
  std::atomic<int> frames{0};
  std::thread live([&] {
    std::vector<std::uint8_t> bytes;
    while (!stop)
      if (Frame(bytes) == EDS_ERR_OK) ++frames;
  });
  std::thread releaser([&] {
    // Releasing references another thread may be using must only fail calls.
    while (!stop) {
      EdsStreamRef s = nullptr;
      // Creates and releases streams without pause while the other threads use the SDK.
      if (EdsCreateMemoryStream(0, &s) == EDS_ERR_OK) EdsRelease(s);
    }
  });
  for (int i = 0; i < 300; ++i) {
    // Alternates between ISO 0x58 and 0x48, 300 times each for ISO and zoom position.
    EdsUInt32 iso = i % 2 ? 0x48 : 0x58;
    EXPECT_EQ(EdsSetPropertyData(FCamera, kEdsPropID_ISOSpeed, 0, 4, &iso), EDS_ERR_OK);
    EdsPoint p{i, i};
    EXPECT_EQ(EdsSetPropertyData(FCamera, kEdsPropID_Evf_ZoomPosition, 0, 8, &p), EDS_ERR_OK);
  }
  while (frames < 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  stop = true;
  live.join();
  releaser.join();
  // Nothing created by the three threads outlives them.
  EXPECT_EQ(SimCamera::LiveObjects(), 1);  // only the camera is left
}

TEST_F(CameraSimTest, NoCameraAndLegacyCamera) {
  ASSERT_EQ(EdsInitializeSDK(), EDS_ERR_OK);
  EdsCameraListRef list = nullptr;
  // Preset to 9 so reading 0 proves the count was written.
  EdsUInt32 count = 9;
  SimCamera::SetCameraAttached(false);
  ASSERT_EQ(EdsGetCameraList(&list), EDS_ERR_OK);
  EXPECT_EQ(EdsGetChildCount(list, &count), EDS_ERR_OK);
  EXPECT_EQ(count, 0u);
  EdsBaseRef camera = nullptr;
  EXPECT_NE(EdsGetChildAtIndex(list, 0, &camera), EDS_ERR_OK);
  SimCamera::SetCameraAttached(true);
  SimCamera::SetLegacy(true);
  // The same list answers with a camera once one is attached.
  ASSERT_EQ(EdsGetChildAtIndex(list, 0, &FCamera), EDS_ERR_OK);
  EdsDeviceInfo info{};
  // Preset to 7 so 0 shows the legacy camera wrote the field.
  info.deviceSubType = 7;
  ASSERT_EQ(EdsGetDeviceInfo(FCamera, &info), EDS_ERR_OK);
  EXPECT_EQ(info.deviceSubType, 0u);
  EdsRelease(list);
}
