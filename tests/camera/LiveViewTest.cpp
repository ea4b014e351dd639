// Live view, shutter, download, focus and zoom through the controller.
#include "CameraFixture.h"

using SimCamera::CallsOf;

namespace {
// Only the JPEG start marker at the front and end marker at the back are checked; a file cut short
// loses its end marker and fails, and anything of 4 bytes or fewer fails outright.
bool IsJpeg(const std::vector<std::uint8_t>& b) {
  return b.size() > 4 && b[0] == 0xFF && b[1] == 0xD8 && b[b.size() - 2] == 0xFF && b[b.size() - 1] == 0xD9;
}
}  // namespace

// Adds a live-view handler that records each frame and the thread that delivered it.
class CameraLiveViewTest : public TCameraFixture {
 protected:
  void SetUp() override {
    TCameraFixture::SetUp();
    // The handler checks that the sender is this fixture's controller and that the stream is
    // rewound to 0, so a reader from the start gets the whole frame.
    Canon().SetOnLiveView([this, canon = &Canon()](TCanon* sender, TMemoryStream& stream) {
      EXPECT_EQ(sender, canon);
      EXPECT_EQ(stream.Position(), 0u);
      FFrames.push_back(stream.Bytes());
      // FFrames and FFrameThreads grow together, index i of each describing the same frame.
      FFrameThreads.push_back(std::this_thread::get_id());
    });
  }

  // Starts live view and waits for `frames` frames.
  void Start(std::size_t frames = 1) {
    Canon().StartLiveView();
    // An ASSERT inside a helper returns only from the helper; the calling test records the failure
    // and carries on.
    ASSERT_TRUE(WaitFor([&] { return FFrames.size() >= frames; }));
  }

  std::vector<std::vector<std::uint8_t>> FFrames;
  std::vector<std::thread::id> FFrameThreads;
};

TEST_F(CameraLiveViewTest, StartSwitchesEvfModeOnlyWhenOff) {
  // Mode 0 is live view off before start, mode 1 already on.
  for (EdsUInt32 mode : {0u, 1u}) {
    SCOPED_TRACE(mode);
    // Restarts the fixture for each mode, which reinstalls the frame handler; FFrames is cleared
    // by hand because it is a member of the test object.
    TearDown();
    SetUp();
    FFrames.clear();
    // Set before InitializeAndOpen so the simulated camera holds the mode when the controller
    // first reads it.
    SimCamera::SetProperty(kEdsPropID_Evf_Mode, mode);
    InitializeAndOpen();
    Start();
    const auto modeWrites = Writes(kEdsPropID_Evf_Mode);
    // Mode 0 needs one write switching it on; mode 1 needs none.
    EXPECT_EQ(modeWrites.size(), mode == 0 ? 1u : 0u);
    if (!modeWrites.empty()) {
      EXPECT_EQ(modeWrites[0].Data, std::vector<std::int32_t>{1});
    }
    // The output device keeps the camera's own bits and gains the PC bit.
    const auto output = Writes(kEdsPropID_Evf_OutputDevice);
    ASSERT_EQ(output.size(), 1u);
    // The write is 3: the camera's bit 1 kept and the PC bit 2 added; stopping writes 1 back (see
    // the stop test).
    EXPECT_EQ(output[0].Data, std::vector<std::int32_t>{1 | 2});
    EXPECT_TRUE(FTrace.Contains("TCanon.StartLiveView CommandDownloadEvf end"));
  }
}

TEST_F(CameraLiveViewTest, NotReadyFramesAreRepeatedThenFramesFlowOnTheUiThread) {
  // The first three downloads answer not ready before any frame flows.
  SimCamera::SetNotReadyFrames(3);
  InitializeAndOpen();
  Start(3);
  const auto downloads = CallsOf("EdsDownloadEvfImage");
  // At least six downloads: the three not-ready answers plus the three frames Start(3) waited for.
  ASSERT_GE(downloads.size(), 6u);
  // The controller keeps asking after not ready instead of giving up, so the fourth call succeeds.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(downloads[i].Result, EDS_ERR_OBJECT_NOTREADY);
  EXPECT_EQ(downloads[3].Result, EDS_ERR_OK);
  for (const auto& frame : FFrames) EXPECT_TRUE(IsJpeg(frame));
  // Downloads run on the controller's worker, yet every handler ran on the test's own thread.
  for (auto id : FFrameThreads) EXPECT_EQ(id, std::this_thread::get_id());
  // Each frame's SDK stream and image reference is given back.
  Canon().StopLiveView();
  ASSERT_TRUE(WaitIdle());
  // Each frame's memory stream is paired with one image reference, and once stopped only the
  // camera object is still alive in the simulator.
  EXPECT_EQ(Count("EdsCreateMemoryStream"), Count("EdsCreateEvfImageRef"));
  EXPECT_EQ(SimCamera::LiveObjects(), 1);  // the camera
}

TEST_F(CameraLiveViewTest, OtherFrameErrorsAreSkippedAndTheLoopGoesOn) {
  SimCamera::SetNotReadyFrames(0);
  InitializeAndOpen();
  // Only the first two downloads fail with an internal error; later ones succeed.
  SimCamera::FailNext("EdsDownloadEvfImage", EDS_ERR_INTERNAL_ERROR, 2);
  Start(3);
  const auto downloads = CallsOf("EdsDownloadEvfImage");
  EXPECT_EQ(downloads[0].Result, EDS_ERR_INTERNAL_ERROR);
  EXPECT_EQ(downloads[1].Result, EDS_ERR_INTERNAL_ERROR);
  // The trace names the error both as a hexadecimal code and by name.
  EXPECT_TRUE(FTrace.Contains("00000002 EDS_ERR_INTERNAL_ERROR"));
  const auto ok = std::count_if(downloads.begin(), downloads.end(), [](auto& c) { return c.Result == EDS_ERR_OK; });
  // Every successful download produced exactly one frame and the failed ones produced none.
  EXPECT_EQ(static_cast<std::size_t>(ok), FFrames.size());
}

TEST_F(CameraLiveViewTest, StopLetsAtMostOneFrameThroughAndEndsTheChain) {
  InitializeAndOpen();
  Start(3);
  const std::size_t before = FFrames.size();
  Canon().StopLiveView();
  // The second output-device write is the stop's; the first came from the start.
  ASSERT_TRUE(WaitFor([&] { return Writes(kEdsPropID_Evf_OutputDevice).size() == 2; }));
  ASSERT_TRUE(WaitIdle());
  // At most one frame already in flight when stop was asked for may still arrive.
  EXPECT_LE(FFrames.size(), before + 1);
  EXPECT_EQ(Writes(kEdsPropID_Evf_OutputDevice)[1].Data, std::vector<std::int32_t>{1});
  const std::size_t downloads = Count("EdsDownloadEvfImage");
  Serve(300);
  // No download started during the extra serving, so the chain of frame downloads has ended and
  // nothing is left queued.
  EXPECT_EQ(Count("EdsDownloadEvfImage"), downloads);
  EXPECT_EQ(Canon().QueueCount(), 0u);
}

TEST_F(CameraLiveViewTest, StopWhileOffSendsNothing) {
  InitializeAndOpen();
  // Clears the log so only calls made by the stop remain; with live view never started it must
  // make none.
  SimCamera::ClearCalls();
  Canon().StopLiveView();
  ASSERT_TRUE(WaitIdle());
  EXPECT_TRUE(SimCamera::Calls().empty());
}

TEST_F(CameraLiveViewTest, StopSwitchesDepthOfFieldPreviewOffAndPauses) {
  InitializeAndOpen();
  Start();
  // Turned on after start, so the stop finds depth-of-field preview on and must switch it off
  // first.
  SimCamera::SetProperty(kEdsPropID_Evf_DepthOfFieldPreview, 1);
  Canon().StopLiveView();
  ASSERT_TRUE(WaitFor([&] { return Writes(kEdsPropID_Evf_OutputDevice).size() == 2; }));
  const auto preview = Writes(kEdsPropID_Evf_DepthOfFieldPreview);
  ASSERT_EQ(preview.size(), 1u);
  EXPECT_EQ(preview[0].Data, std::vector<std::int32_t>{0});
  // At least 500 ms pass between switching the preview off and giving the output device back.
  EXPECT_GE(Writes(kEdsPropID_Evf_OutputDevice)[1].Time - preview[0].Time, std::chrono::milliseconds(500));
}

TEST_F(CameraLiveViewTest, FailingStopIsRetriedABoundedNumberOfTimes) {
  InitializeAndOpen();
  Start();
  SimCamera::RemoveProperty(kEdsPropID_Evf_DepthOfFieldPreview);  // every stop attempt fails its first read
  Canon().StopLiveView();
  ASSERT_TRUE(WaitFor([&] { return FTrace.Contains("CommandStopEvf dropped after"); }));
  // Each stop attempt fails at its first read, so the read count equals the number of attempts,
  // which stops at RepeatLimit.
  EXPECT_EQ(CallsOf("EdsGetPropertyData", kEdsPropID_Evf_DepthOfFieldPreview).size(),
            static_cast<std::size_t>(TCanon::RepeatLimit));
}

TEST_F(CameraLiveViewTest, ZoomWritesTenAndFitWritesOne) {
  InitializeAndOpen();
  Canon().Zoom();
  Canon().Fit();
  ASSERT_TRUE(WaitFor([&] { return Writes(kEdsPropID_Evf_Zoom).size() == 2; }));
  // Zoom writes 10 and Fit writes 1, in the order called.
  EXPECT_EQ(Writes(kEdsPropID_Evf_Zoom)[0].Data, std::vector<std::int32_t>{10});
  EXPECT_EQ(Writes(kEdsPropID_Evf_Zoom)[1].Data, std::vector<std::int32_t>{1});
}

TEST_F(CameraLiveViewTest, ZoomPositionIsReadAndWrittenAtOnce) {
  InitializeAndOpen();
  // No waiting: the simulator holds the position as soon as SetZoomPosition returns, and
  // GetZoomPosition reads it back at once.
  Canon().SetZoomPosition({2350, 1550});
  EXPECT_EQ(SimCamera::ZoomPosition().x, 2350);
  EXPECT_EQ(Canon().GetZoomPosition().y, 1550);
  SimCamera::FailNext("EdsGetPropertyData", EDS_ERR_DEVICE_BUSY);
  // A failed read answers {0, 0} rather than the last position.
  const EdsPoint failed = Canon().GetZoomPosition();
  EXPECT_EQ(failed.x, 0);
  EXPECT_EQ(failed.y, 0);
}

TEST_F(CameraLiveViewTest, FocusStepsAreSentDroppedWhenBusyAndBoundedOnOtherErrors) {
  InitializeAndOpen();
  Start();
  const int before = SimCamera::FocusPosition();
  Canon().Focus(kEdsEvfDriveLens_Far1);
  // Far1 moves the simulated focus by one step.
  ASSERT_TRUE(WaitFor([&] { return SimCamera::FocusPosition() == before + 1; }));

  SimCamera::FailNext("EdsSendCommand", EDS_ERR_DEVICE_BUSY);
  SimCamera::ClearCalls();
  Canon().Focus(kEdsEvfDriveLens_Near1);
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(Count("EdsSendCommand"), 1u);  // busy: dropped, not repeated
  EXPECT_EQ(SimCamera::FocusPosition(), before + 1);

  // Another error repeats the step until it succeeds...
  SimCamera::FailNext("EdsSendCommand", EDS_ERR_INTERNAL_ERROR, 3);
  SimCamera::ClearCalls();
  Canon().Focus(kEdsEvfDriveLens_Near1);
  ASSERT_TRUE(WaitFor([&] { return SimCamera::FocusPosition() == before; }));
  // Three failures plus the one success make four sends, and the focus is back where it began.
  EXPECT_EQ(Count("EdsSendCommand"), 4u);

  // ...or a bound is reached (the camera refuses for good).
  SimCamera::FailNext("EdsSendCommand", EDS_ERR_INTERNAL_ERROR, -1);
  SimCamera::ClearCalls();
  Canon().Focus(kEdsEvfDriveLens_Far2);
  ASSERT_TRUE(WaitFor([&] { return FTrace.Contains("CommandFocus dropped after"); }));
  EXPECT_EQ(Count("EdsSendCommand"), static_cast<std::size_t>(TCanon::RepeatLimit));
}

// Records the download events and pictures in the order the controller hands them over.
class CameraShotTest : public TCameraFixture {
 protected:
  void SetUp() override {
    TCameraFixture::SetUp();
    Canon().SetOnDownloadBegin([this](TCanon*) { FEvents.push_back("begin"); });
    Canon().SetOnDownloadProgress([this](TCanon*, std::int32_t percent) {
      FEvents.push_back("progress");
      FPercents.push_back(percent);
    });
    Canon().SetOnDownloadEnd([this](TCanon*) { FEvents.push_back("end"); });
    Canon().SetOnTakePicture([this](TCanon*, TMemoryStream& stream) {
      FEvents.push_back("picture");
      // The bytes are taken out of the stream and kept for comparison with what the simulator
      // sent.
      FPictures.push_back(stream.TakeBytes());
    });
  }
  // Waits until at least n end events have arrived; count returns a signed difference, hence the
  // cast to long.
  bool Ended(std::size_t n = 1) {
    return WaitFor([&] { return std::count(FEvents.begin(), FEvents.end(), "end") >= static_cast<long>(n); });
  }
  std::vector<std::string> FEvents;
  std::vector<std::int32_t> FPercents;
  std::vector<std::vector<std::uint8_t>> FPictures;
};

TEST_F(CameraShotTest, OneShotGivesBeginProgressEndThenTheWholePicture) {
  InitializeAndOpen();
  const int objects = SimCamera::LiveObjects();
  Canon().TakePicture();
  ASSERT_TRUE(WaitFor([&] { return FPictures.size() == 1; }));
  // The least full sequence is begin, one progress, end, picture.
  ASSERT_GE(FEvents.size(), 4u);
  EXPECT_EQ(FEvents.front(), "begin");
  EXPECT_EQ(FEvents[FEvents.size() - 2], "end");
  EXPECT_EQ(FEvents.back(), "picture");
  // Everything between begin and end is progress.
  for (std::size_t i = 1; i + 2 < FEvents.size(); ++i) EXPECT_EQ(FEvents[i], "progress");
  // Percentages never go down and finish at 100.
  EXPECT_TRUE(std::is_sorted(FPercents.begin(), FPercents.end()));
  EXPECT_EQ(FPercents.back(), 100);
  ASSERT_EQ(SimCamera::SentFiles().size(), 1u);
  // The picture is byte for byte the file the simulator sent.
  EXPECT_EQ(FPictures[0], SimCamera::SentFiles()[0].Bytes);
  EXPECT_TRUE(IsJpeg(FPictures[0]));
  EXPECT_TRUE(FTrace.Contains("CommandTakePicture"));
  EXPECT_EQ(Count("EdsDownloadComplete"), 1u);
  ASSERT_TRUE(WaitIdle());
  // The directory item and the download stream were both released.
  EXPECT_EQ(SimCamera::LiveObjects(), objects);  // item and stream given back
}

TEST_F(CameraShotTest, BrokenPicturesArriveAsTheyCame) {
  InitializeAndOpen();
  for (auto fault : {SimCamera::TFault::Truncated, SimCamera::TFault::Corrupt}) {
    SimCamera::SetPictureFault(fault);
    Canon().TakePicture();
    const std::size_t n = FPictures.size() + 1;
    ASSERT_TRUE(WaitFor([&] { return FPictures.size() == n; }));
    EXPECT_EQ(FPictures.back(), SimCamera::SentFiles().back().Bytes);
    // Truncated and corrupt files are handed on as sent, and neither passes IsJpeg.
    EXPECT_FALSE(IsJpeg(FPictures.back()));
  }
}

TEST_F(CameraShotTest, FailedDownloadGivesBeginAndEndButNoPicture) {
  InitializeAndOpen();
  const int objects = SimCamera::LiveObjects();
  // Only the first download fails.
  SimCamera::FailNext("EdsDownload", EDS_ERR_INTERNAL_ERROR);
  Canon().TakePicture();
  ASSERT_TRUE(Ended());
  ASSERT_TRUE(WaitIdle());
  // Begin and end still arrive, with no progress and no picture between them.
  EXPECT_EQ(FEvents, (std::vector<std::string>{"begin", "end"}));
  // A failed download is cancelled, never completed.
  EXPECT_EQ(Count("EdsDownloadCancel"), 1u);
  EXPECT_EQ(Count("EdsDownloadComplete"), 0u);
  EXPECT_EQ(SimCamera::LiveObjects(), objects);
}

TEST_F(CameraShotTest, BusyShutterIsRepeatedAndEveryTransferredFileDownloaded) {
  SimCamera::SetFilesPerShot(2);
  InitializeAndOpen();
  SimCamera::FailNext("EdsSendCommand", EDS_ERR_DEVICE_BUSY, 2);
  Canon().TakePicture();
  ASSERT_TRUE(WaitFor([&] { return FPictures.size() == 2; }));
  // Filtered to the shutter command: two busy answers plus one that worked, and both files of the
  // shot were still downloaded.
  EXPECT_EQ(CallsOf("EdsSendCommand", kEdsCameraCommand_TakePicture).size(), 3u);
}

TEST_F(CameraShotTest, LegacyCameraLocksTheControlsAroundTheShutter) {
  SimCamera::SetLegacy(true);
  // Pictures are saved to the host, so the shot is transferred and downloaded.
  SimCamera::SetProperty(kEdsPropID_SaveTo, kEdsSaveTo_Host);
  InitializeAndOpen();
  Canon().TakePicture();
  ASSERT_TRUE(WaitFor([&] { return FPictures.size() == 1; }));
  const auto status = CallsOf("EdsSendStatusCommand");
  // One lock before the shutter and one unlock after it, and no other status commands.
  ASSERT_EQ(status.size(), 2u);
  EXPECT_EQ(status[0].Id, kEdsCameraStatusCommand_UILock);
  EXPECT_EQ(status[1].Id, kEdsCameraStatusCommand_UIUnLock);
}

TEST_F(CameraShotTest, WithoutHandlersThePictureIsFreed) {
  // Only picture and progress handlers are removed; begin and end stay, so Ended still works.
  Canon().SetOnTakePicture(nullptr);
  Canon().SetOnDownloadProgress(nullptr);
  InitializeAndOpen();
  const int objects = SimCamera::LiveObjects();
  Canon().TakePicture();
  ASSERT_TRUE(Ended());
  ASSERT_TRUE(WaitIdle());
  EXPECT_TRUE(FPictures.empty());
  EXPECT_EQ(SimCamera::LiveObjects(), objects);  // leak checks cover the controller's copy
}

// ---------------------------------------------------------------- shutdown and queue pressure

TEST_F(CameraLiveViewTest, FinalizeServesAFramePendingOnTheUiThread) {
  InitializeAndOpen();
  Start(2);
  // Finalize waits at most 300 ms for the worker before dropping what remains.
  Canon().SetShutdownGrace(std::chrono::milliseconds(300));
  // No stop: the worker is in the middle of delivering frames when Finalize
  // starts waiting for it.
  Canon().Close();
  // Finalize drops the pending frame download yet still closes the session once and leaves the
  // controller uninitialized.
  Canon().Finalize();
  EXPECT_FALSE(Canon().Initialized());
  EXPECT_TRUE(FTrace.Contains("CommandDownloadEvf dropped at shutdown"));
  EXPECT_EQ(Count("EdsCloseSession"), 1u);
}

TEST_F(CameraLiveViewTest, ShutdownEndsUnderASteadyStreamOfBusyAnswers) {
  InitializeAndOpen();
  Start();
  // -1 keeps every call of that name answering busy, so nothing queued can ever succeed.
  SimCamera::FailNext("EdsDownloadEvfImage", EDS_ERR_DEVICE_BUSY, -1);
  SimCamera::FailNext("EdsSendCommand", EDS_ERR_DEVICE_BUSY, -1);
  SimCamera::FailNext("EdsSetPropertyData", EDS_ERR_DEVICE_BUSY, -1);
  Canon().TakePicture();
  Canon().StartLiveView();
  Canon().StopLiveView();
  Canon().Close();
  // The grace is set after the commands are queued; it bounds how long Finalize waits on them.
  Canon().SetShutdownGrace(std::chrono::milliseconds(500));
  const auto start = std::chrono::steady_clock::now();
  Canon().Finalize();
  // Finalize must end well within 60 seconds even though every command keeps failing.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
  EXPECT_TRUE(FTrace.Contains("dropped at shutdown"));
  // The SDK was still terminated after the commands were dropped.
  EXPECT_FALSE(SimCamera::SdkInitialized());
}

TEST_F(CameraLiveViewTest, UiPushesOnAFullQueueKeepServingFrames) {
  InitializeAndOpen();
  Start();
  // Far more commands than the queue holds, pushed from the UI thread while
  // the worker keeps handing frames to it.
  for (int i = 0; i < 30; ++i) i % 2 ? Canon().Zoom() : Canon().Fit();
  ASSERT_TRUE(WaitFor([&] { return Writes(kEdsPropID_Evf_Zoom).size() == 30; }, 60000));
  // The frame chain survived the crowd.
  const std::size_t frames = FFrames.size();
  // A new frame after the burst shows the frame chain still runs.
  ASSERT_TRUE(WaitFor([&] { return FFrames.size() > frames; }));
}
