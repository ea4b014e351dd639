// The adapter's SDK calls on their own, against the simulated EOS body over
// PTP/IP through the real library: what a caller can count on about a
// picture once it has been announced.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <vector>

#include "camera/EDSDK.h"
#include "camera/gphoto2/PtpIpCameraProcess.h"
#include "configuration/Configuration.h"
#include "support/TempDir.h"

namespace {

// What the SDK's event thread tells.
struct TEvents {
  std::mutex Lock;
  std::condition_variable Changed;
  std::vector<EdsBaseRef> Items;
  int Shutdowns = 0;

  template <class P>
  bool WaitFor(P done, int ms = 30000) {
    std::unique_lock lock(Lock);
    return Changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return done(); });
  }
  static EdsError EDSCALLBACK Object(EdsObjectEvent event, EdsBaseRef ref, EdsVoid* context) {
    auto* self = static_cast<TEvents*>(context);
    if (event == kEdsObjectEvent_DirItemRequestTransfer) {
      std::lock_guard guard(self->Lock);
      self->Items.push_back(ref);
    }
    self->Changed.notify_all();
    return EDS_ERR_OK;
  }
  static EdsError EDSCALLBACK State(EdsStateEvent event, EdsUInt32, EdsVoid* context) {
    auto* self = static_cast<TEvents*>(context);
    if (event == kEdsStateEvent_Shutdown) {
      std::lock_guard guard(self->Lock);
      ++self->Shutdowns;
    }
    self->Changed.notify_all();
    return EDS_ERR_OK;
  }
};

class GPhotoSdk : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static TTempDir home;  // libgphoto2 keeps its settings under HOME
    setenv("HOME", home.Path().c_str(), 1);
  }

  void SetUp() override {
    FBody = std::make_unique<TPtpIpCameraProcess>(SULO_PTPIP_CAMERA);
    const std::string file = (FDir.Path() / "sulo.configuration").string();
    std::ofstream(file) << "[Camera]\nPort=" << FBody->Url() << "\n";
    TConfiguration::FInstance = new TConfiguration(file);
    TConfiguration::FInstance->Load();
    ASSERT_EQ(EdsInitializeSDK(), EDS_ERR_OK);
    EdsCameraListRef list = nullptr;
    ASSERT_EQ(EdsGetCameraList(&list), EDS_ERR_OK);
    EdsGetChildAtIndex(list, 0, &FCamera);
    EdsRelease(list);
    ASSERT_NE(FCamera, nullptr);
    ASSERT_EQ(EdsSetObjectEventHandler(FCamera, kEdsObjectEvent_All, TEvents::Object, &FEvents), EDS_ERR_OK);
    ASSERT_EQ(EdsSetCameraStateEventHandler(FCamera, kEdsStateEvent_All, TEvents::State, &FEvents), EDS_ERR_OK);
    ASSERT_EQ(EdsOpenSession(FCamera), EDS_ERR_OK);
    const EdsUInt32 host = kEdsSaveTo_Host;
    ASSERT_EQ(EdsSetPropertyData(FCamera, kEdsPropID_SaveTo, 0, sizeof host, &host), EDS_ERR_OK);
  }

  void TearDown() override {
    for (EdsBaseRef item : FEvents.Items) EdsRelease(item);
    if (FCamera) EdsRelease(FCamera);
    EdsTerminateSDK();
    delete TConfiguration::FInstance;
    TConfiguration::FInstance = nullptr;
    FBody.reset();
  }

  // The item's bytes through the download, with the last progress told.
  EdsError Download(EdsBaseRef item, std::vector<std::uint8_t>& bytes, EdsUInt32& lastPercent) {
    EdsDirectoryItemInfo info{};
    EdsStreamRef stream = nullptr;
    if (EdsError err = EdsGetDirectoryItemInfo(item, &info)) return err;
    EdsCreateMemoryStream(0, &stream);
    EdsSetProgressCallback(
        stream,
        [](EdsUInt32 percent, EdsVoid* context, EdsBool*) -> EdsError {
          *static_cast<EdsUInt32*>(context) = percent;
          return EDS_ERR_OK;
        },
        kEdsProgressOption_Periodically, &lastPercent);
    const EdsError err = EdsDownload(item, info.size, stream);
    if (err == EDS_ERR_OK) {
      EdsVoid* data = nullptr;
      EdsUInt64 length = 0;
      EdsGetPointer(stream, &data);
      EdsGetLength(stream, &length);
      bytes.assign(static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + length);
      EdsDownloadComplete(item);
    }
    EdsRelease(stream);
    return err;
  }

  TTempDir FDir;
  std::unique_ptr<TPtpIpCameraProcess> FBody;
  EdsCameraRef FCamera = nullptr;
  TEvents FEvents;
};

// The library keeps a received picture only while the camera is open (and
// only its last two): a picture announced is the caller's, even when the
// body goes before the download is asked for.
TEST_F(GPhotoSdk, APictureAnnouncedIsDownloadedAfterTheBodyHasGone) {
  ASSERT_EQ(EdsSendCommand(FCamera, kEdsCameraCommand_TakePicture, 0), EDS_ERR_OK);
  ASSERT_TRUE(FEvents.WaitFor([&] { return FEvents.Items.size() == 1; }));
  FBody->Control("drop");
  ASSERT_TRUE(FEvents.WaitFor([&] { return FEvents.Shutdowns == 1; }));

  std::vector<std::uint8_t> bytes;
  EdsUInt32 percent = 0;
  ASSERT_EQ(Download(FEvents.Items[0], bytes, percent), EDS_ERR_OK);
  ASSERT_GT(bytes.size(), 100000u);
  EXPECT_EQ(bytes[0], 0xFF);
  EXPECT_EQ(bytes[1], 0xD8);
  EXPECT_EQ(bytes[bytes.size() - 1], 0xD9);
  EXPECT_EQ(percent, 100u);
}

}  // namespace
