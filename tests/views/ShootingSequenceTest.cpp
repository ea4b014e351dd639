// The shot with the simulated camera and the simulated board: the modes'
// timelines, repeat runs, pictures that do not come or come late, and saving
// that never loses or overwrites a picture.
#include "ShootingViewFixture.h"
#include "ViewerTestUtil.h"

namespace {

// A Sulo shot timed from the Shoot call: the save popup, four board packets, one shutter call and
// the upright picture shown over the live view.
TEST_F(ShootingView, SuloShotFollowsItsTimeline) {
  TFrameSulo* view = MakeView();
  // Lets the mode change's own packets pass so that `before` counts only the shot's packets.
  PumpFor(300);
  const std::size_t before = FBoard.Packets().size();
  const std::size_t shutters = Shutters();
  const auto start = Clock::now();
  view->Shoot();
  // The popup and the packets are awaited separately, because the fourth packet, sent 1000 ms
  // after the stop, need not have arrived when the popup opens.
  ASSERT_TRUE(Pump([&] { return FPopup.Count("OpenSavePopup") == 1; }));
  ASSERT_TRUE(Pump([&] { return FBoard.Packets().size() >= before + 4; }));
  const auto p = PacketsSince(before);
  EXPECT_EQ(B(p[0]), (Bytes{0xAA, 0xC2, 0x2F, 0xCD, 0x00, 0x68, 0xBB}));
  EXPECT_EQ(B(p[1]), (Bytes{0xAA, 0xC3, 0x01, 0x9B, 0x00, 0x09, 0xBB}));
  EXPECT_EQ(B(p[2]), (Bytes{0xAA, 0xC3, 0x01, 0x00, 0x00, 0x6E, 0xBB}));
  EXPECT_EQ(B(p[3]), (Bytes{0xAA, 0xC3, 0x00, 0xCD, 0x00, 0x3A, 0xBB}));
  // Never early; late only by what a loaded machine (or a sanitizer build)
  // adds. The intervals from the motor stop are what the timers arm.
  const auto shutter = SimCamera::CallsOf("EdsSendCommand", kEdsCameraCommand_TakePicture);
  // Exactly one shutter call more than before the shot, so shutter.back() is this shot's.
  ASSERT_EQ(shutter.size(), shutters + 1);
  // p[2] is taken as the motor stop, and the shutter and return intervals below are measured from
  // it.
  const auto stop = p[2].Time;
  EXPECT_LT(Ms(start, p[0].Time), Late);
  // Each lower bound allows 10 ms less than the armed interval and each upper bound adds Late: the
  // stop must come 460 ms or more and under 470 + 1500 = 1970 ms after Shoot.
  EXPECT_GE(Ms(start, stop), 460);
  EXPECT_LT(Ms(start, stop), 470 + Late);
  // ShutterDelay is 50 in SetUp, so the shutter timer is armed at 500 ms after the stop, and 490
  // leaves 10 ms of slack.
  EXPECT_GE(Ms(stop, shutter.back().Time), 490) << "the shutter delay, 50 x 10 ms, after the stop";
  EXPECT_LT(Ms(stop, shutter.back().Time), 500 + Late);
  EXPECT_GE(Ms(stop, p[3].Time), 990) << "the return 1000 ms after the stop";
  EXPECT_LT(Ms(stop, p[3].Time), 1000 + Late);
  // The popup's first call is SetDisableBG, so the view is covered before anything else reaches
  // the popup.
  EXPECT_EQ(FPopup.Calls.front(), "SetDisableBG");
  EXPECT_FALSE(view->RectangleDisableBG->isHidden());
  EXPECT_FALSE(view->ImageTakePicture->isHidden());
  EXPECT_TRUE(view->ImageLiveView->isHidden());
  // SetUp makes the camera's pictures 640 x 427, so a 427 x 640 image means the picture was turned
  // a quarter turn.
  EXPECT_EQ(view->ImageTakePicture->Bitmap().Image().size(), QSize(427, 640)) << "turned upright";
}

// UV sends two packets, the second turning the lights off at least 1990 ms after Shoot, with the
// shutter at 890 to 900 + Late ms; Portrait then sends none.
TEST_F(ShootingView, UvAndPortraitShots) {
  TFrameSulo* view = MakeView(TTakePictureMode::UV);
  PumpFor(300);
  std::size_t before = FBoard.Packets().size();
  const auto start = Clock::now();
  view->Shoot();
  ASSERT_TRUE(Pump([&] { return FBoard.Packets().size() >= before + 2; }));
  auto p = PacketsSince(before);
  EXPECT_EQ(B(p[0]), (Bytes{0xAA, 0xC1, 0x00, 0x00, 0xCC, 0x37, 0xBB}));
  EXPECT_EQ(B(p[1]), LightsOff);
  EXPECT_GE(Ms(start, p[1].Time), 1990);
  const auto shutter = SimCamera::CallsOf("EdsSendCommand", kEdsCameraCommand_TakePicture);
  ASSERT_FALSE(shutter.empty());
  EXPECT_GE(Ms(start, shutter.back().Time), 890);
  EXPECT_LT(Ms(start, shutter.back().Time), 900 + Late);
  ASSERT_TRUE(Pump([&] { return FPopup.Count("OpenSavePopup") == 1; }));
  // Don't Save and then EnableFuntion end the UV shot, so the Portrait shot below can start.
  Notify<ISavePopupListener>(&ISavePopupListener::OnClickDontSaveBtn);
  Notify<ISavePopupListener>(&ISavePopupListener::EnableFuntion);

  view->SubMenuChanged(TTakePictureMode::Portrait);
  PumpFor(300);
  before = FBoard.Packets().size();
  view->Shoot();
  // The count is 2 because FPopup keeps every call since the test began.
  ASSERT_TRUE(Pump([&] { return FPopup.Count("OpenSavePopup") == 2; }));
  // 200 ms more, so that a late packet from the portrait shot would still be seen.
  PumpFor(200);
  EXPECT_EQ(FBoard.Packets().size(), before) << "a portrait sends no packet";
}

TEST_F(ShootingView, TheTransferShowsItsProgressUntilThePictureIsShown) {
  // Each download chunk takes 40 ms, so the transfer lasts long enough for the progress bar to be
  // sampled.
  SimCamera::SetDownloadChunkDelay(40);
  TFrameSulo* view = MakeView(TTakePictureMode::Portrait);
  view->Shoot();
  ASSERT_TRUE(Pump([&] { return !view->RectangleProgressBG->isHidden(); }));
  qreal seen = view->RectangleProgress->Width();
  // Either the bar grew past the first sample or the picture is already shown; the second case
  // keeps a fast transfer from failing the test.
  ASSERT_TRUE(Pump([&] { return !view->ImageTakePicture->isHidden() || view->RectangleProgress->Width() > seen; }));
  ASSERT_TRUE(Pump([&] { return !view->ImageTakePicture->isHidden(); }));
  EXPECT_TRUE(view->RectangleProgressBG->isHidden());
}

TEST_F(ShootingView, SpaceWhileAShotRunsAndChangedSettingsReachTheDevices) {
  TFrameSulo* view = MakeView(TTakePictureMode::Portrait);
  view->Shoot();
  // Counted between the two Shoot calls; the bound below allows only one shutter call in all after
  // this point.
  const std::size_t shutters = Shutters();
  view->Shoot();  // as the space bar would while the view is covered
  ASSERT_TRUE(Pump([&] { return FPopup.Count("OpenSavePopup") == 1; }));
  PumpFor(200);
  // A single SetDisableBG shows that the second Shoot started no second shot.
  EXPECT_EQ(FPopup.Count("SetDisableBG"), 1);
  EXPECT_LE(Shutters(), shutters + 1);

  // A spinner's change goes to the camera or the board at once.
  struct TSpin : ISetting {
    TSpin(TTakePictureConfigurationKind kind, std::int32_t value) : Kind(kind), Value(value) {}
    TTakePictureConfigurationKind Kind;
    std::int32_t Value;
    TTakePictureConfigurationKind GetKind() override { return Kind; }
    std::int32_t GetValue() override { return Value; }
    // Only GetKind and GetValue return anything; the other overrides do nothing.
    void SetValue(const std::int32_t) override {}
    void Initialize(const TTakePictureConfigurationKind) override {}
    void Read(TTakePictureConfiguration&) override {}
    void Write(const TTakePictureConfiguration&) override {}
  };
  view->SubMenuChanged(TTakePictureMode::Sulo);
  // Lets the Sulo mode change's own packets pass before `before` is taken.
  PumpFor(300);
  const std::size_t before = FBoard.Packets().size();
  TSpin iso(TTakePictureConfigurationKind::ISO, 0x50);
  view->SettingChanged(&iso);
  ASSERT_TRUE(Pump([&] { return SimCamera::Property(kEdsPropID_ISOSpeed) == 0x50; }));
  TSpin brightness(TTakePictureConfigurationKind::LightingBrightness, 10);
  view->SettingChanged(&brightness);  // Sulo's lighting is white
  TSpin motor(TTakePictureConfigurationKind::MotorLocation, 30);
  view->SettingChanged(&motor);  // used at the next shot only
  // Waits up to 5000 ms for the first packet, then 200 ms more for any others.
  ASSERT_TRUE(FBoard.WaitForPackets(before + 1, 5000));
  PumpFor(200);
  const auto packets = PacketsSince(before);
  // Of the three changes only the brightness sends a packet: ISO goes to the camera, and the motor
  // location waits for the next shot.
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_EQ(B(packets[0]), (Bytes{0xAA, 0xC1, 0x00, 0xFF, 0x00, 0x6A, 0xBB})) << "white at 10";
}

// Two Portrait shots saved one after the other: both files are kept, the first decodes to the
// upright 427 x 640 size, and their names differ.
TEST_F(ShootingView, SaveWritesTheShownPictureUnderATimeStampAndNeverOverwrites) {
  TFrameSulo* view = MakeView(TTakePictureMode::Portrait);
  for (int shot = 1; shot <= 2; ++shot) {
    view->Shoot();
    // FPopup's counts grow over the loop, so each round waits for the count `shot`.
    ASSERT_TRUE(Pump([&] { return FPopup.Count("OpenSavePopup") == shot; }));
    // The save goes on once the picture's file is made.
    Notify<ISavePopupListener>(&ISavePopupListener::OnClickSaveBtn);
    ASSERT_TRUE(Pump([&] { return FPopup.Count("SaveSuccess") == shot; }));
    Notify<ISavePopupListener>(&ISavePopupListener::EnableFuntion);
    EXPECT_TRUE(view->RectangleDisableBG->isHidden());
  }
  // Saved() sorts by time-stamp and then by the -N suffix, so files[0] is the first save.
  const auto files = Saved();
  ASSERT_EQ(files.size(), 2u);
  const QImage saved = DecodeJpegFile(QString::fromStdString(files[0].string()));
  EXPECT_EQ(saved.size(), QSize(427, 640));
  // Two saves within a second keep both pictures.
  const QString first = QString::fromStdString(files[0].filename().string());
  const QString second = QString::fromStdString(files[1].filename().string());
  // A name is 14 digits, with -2 when a second save falls within the same second, then .jpg.
  EXPECT_TRUE(first.contains(QRegularExpression("^\\d{14}(-2)?\\.jpg$"))) << first.toStdString();
  EXPECT_NE(first, second);
}

// A run of 3 saves every picture without the popup and frees the screen once; a negative count
// then refuses shots until RepeatShoot(0).
TEST_F(ShootingView, RepeatRunsSaveWithoutAskingAndRefuseWhenNegative) {
  TFrameSulo* view = MakeView(TTakePictureMode::Portrait);
  view->RepeatShoot(3);
  // Three shots can take a while, so the wait is 30000 ms instead of the default 20000.
  ASSERT_TRUE(Pump([&] { return FPopup.Count("SaveSuccess") == 3; }, 30000));
  EXPECT_EQ(FPopup.Count("OpenSavePopup"), 0);
  // TPopup::SetEnableScreen also sends EnableFuntion, so one call means the whole run ended once.
  EXPECT_EQ(FPopup.Count("SetEnableScreen"), 1);
  EXPECT_EQ(Saved().size(), 3u);
  EXPECT_TRUE(view->RectangleDisableBG->isHidden());

  view->RepeatShoot(0);
  view->RepeatShoot(-1);
  const std::size_t shutters = Shutters();
  // With the count at -1, Shoot fires no shutter within 300 ms.
  view->Shoot();
  PumpFor(300);
  EXPECT_EQ(Shutters(), shutters) << "refused after RepeatShoot(-1)";
  // RepeatShoot(0) lifts the refusal, and a plain Shoot works again.
  view->RepeatShoot(0);
  view->Shoot();
  ASSERT_TRUE(Pump([&] { return Shutters() == shutters + 1; }));
}

// Default has no sequence, so Shoot ends inside the call: the screen is freed and the notice shown
// without any pumping.
TEST_F(ShootingView, AShotWithoutAModeEndsAtOnce) {
  TFrameSulo* view = MakeView();
  view->SubMenuChanged(TTakePictureMode::Default);  // no sequence of its own
  view->Shoot();
  EXPECT_EQ(FPopup.Count("SetEnableScreen"), 1);
  EXPECT_TRUE(view->RectangleDisableBG->isHidden());
  EXPECT_FALSE(view->RectangleNotice->isHidden());
}

TEST_F(ShootingView, AShotWithoutAPictureEndsAndSaysWhy) {
  // "Single": the shutter timer never runs, so the shot ends with the rig down.
  Mode(TTakePictureMode::Sulo).ShutterDelay = 0;
  TFrameSulo* view = MakeView();
  // Lets the mode change's packets pass before counting.
  PumpFor(300);
  const std::size_t before = FBoard.Packets().size();
  view->Shoot();
  ASSERT_TRUE(Pump([&] { return FPopup.Count("SetEnableScreen") == 1; }, 5000));
  EXPECT_TRUE(view->RectangleDisableBG->isHidden());
  EXPECT_FALSE(view->RectangleNotice->isHidden());
  EXPECT_EQ(Shutters(), 0u);
  PumpFor(300);
  // No packet since Shoot, even 300 ms later, is LightsOff.
  for (const auto& p : PacketsSince(before)) EXPECT_NE(B(p), LightsOff) << "the working light stays for the next shot";
  EXPECT_EQ(FBoard.State().Motor, TSimMotor::Down);

  // A shutter delay of a second: the return timer cancels the shutter.
  Mode(TTakePictureMode::Sulo).ShutterDelay = 105;
  // 105 arms the shutter at 1050 ms after the stop, later than the return at 1000 ms, so no
  // shutter call is made.
  view->Shoot();
  ASSERT_TRUE(Pump([&] { return FPopup.Count("SetEnableScreen") == 2; }, 5000));
  EXPECT_EQ(Shutters(), 0u);

  // A picture that cannot be decoded ends the shot at once.
  view->SubMenuChanged(TTakePictureMode::Portrait);
  // Every picture the simulated camera delivers is corrupt until the fault is set back to None
  // below.
  SimCamera::SetPictureFault(SimCamera::TFault::Corrupt);
  view->Shoot();
  // The count is 3 because each of the two earlier shots ended once.
  ASSERT_TRUE(Pump([&] { return FPopup.Count("SetEnableScreen") == 3; }, 10000));
  // No popup and no shown picture: the undecodable picture is dropped.
  EXPECT_EQ(FPopup.Count("OpenSavePopup"), 0);
  EXPECT_TRUE(view->ImageTakePicture->isHidden());
  SimCamera::SetPictureFault(SimCamera::TFault::None);

  // A camera that delivers nothing: the shot is given up after the wait.
  view->SubMenuChanged(TTakePictureMode::Portrait);
  // The no-picture wait is cut to 400 ms to keep the test short.
  view->TimerNoPicture->SetInterval(400);
  // EdsSendCommand answers EDS_ERR_DEVICE_BUSY, with -1 given as the count, until ClearFailures
  // below.
  SimCamera::FailNext("EdsSendCommand", EDS_ERR_DEVICE_BUSY, -1);
  // A run of 2, so giving up on the first shot must also end the run.
  view->RepeatShoot(2);
  ASSERT_TRUE(Pump([&] { return FPopup.Count("SetEnableScreen") == 4; }, 5000));
  EXPECT_EQ(view->ShootRepeatCount, 0) << "the repeat run ends";
  EXPECT_TRUE(view->RectangleDisableBG->isHidden());
  SimCamera::ClearFailures();
  view->Shoot();
  ASSERT_TRUE(Pump([&] { return FPopup.Count("OpenSavePopup") == 1; })) << "the next shot works";
}

// A second picture that arrives while the first waits in the popup is held, then offered once the
// first is saved.
TEST_F(ShootingView, APictureArrivingWhileAnotherWaitsTakesItsTurn) {
  TFrameSulo* view = MakeView(TTakePictureMode::Portrait);
  view->Shoot();
  ASSERT_TRUE(Pump([&] { return FPopup.Count("OpenSavePopup") == 1; }));
  // cacheKey identifies the QImage shown, so an equal key later means the picture was not
  // replaced.
  const qint64 first = view->ImageTakePicture->Bitmap().Image().cacheKey();
  TMemoryStream late(SimCamera::RenderPicture());
  // Delivers a freshly rendered picture straight to the handler with a null sender, as if the
  // camera had sent a second one.
  view->on_CameraTakePicture(nullptr, late);
  EXPECT_EQ(view->ImageTakePicture->Bitmap().Image().cacheKey(), first) << "the unanswered picture stays";
  Notify<ISavePopupListener>(&ISavePopupListener::OnClickSaveBtn);
  ASSERT_TRUE(Pump([&] { return Saved().size() == 1; }));
  // The held picture comes up in a second popup, and the view stays covered for it.
  ASSERT_TRUE(Pump([&] { return FPopup.Count("OpenSavePopup") == 2; })) << "then the other is offered";
  EXPECT_FALSE(view->ImageTakePicture->isHidden());
  EXPECT_FALSE(view->RectangleDisableBG->isHidden());
}

// TAnswers has no folder to give, so the folder question is cancelled: the run ends and the
// picture waits in the popup for an answer.
TEST_F(ShootingView, ARepeatRunWithoutAFolderStopsAndAsks) {
  TFrameSulo* view = MakeView(TTakePictureMode::Portrait);
  view->EditSaveLocation->SetText("");
  view->RepeatShoot(3);
  ASSERT_TRUE(Pump([&] { return FDialogs.FolderQuestions == 1; }));
  EXPECT_EQ(view->ShootRepeatCount, 0);
  EXPECT_EQ(FPopup.Count("OpenSavePopup"), 1) << "the popup holds the picture for an answer";
  EXPECT_FALSE(view->ImageTakePicture->isHidden());
  Notify<ISavePopupListener>(&ISavePopupListener::OnClickDontSaveBtn);
  Notify<ISavePopupListener>(&ISavePopupListener::EnableFuntion);
  EXPECT_TRUE(view->RectangleDisableBG->isHidden());
}

TEST_F(ShootingView, AFailedSaveKeepsThePictureAndThePopup) {
  TFrameSulo* view = MakeView(TTakePictureMode::Portrait);
  // A file where the folder should be: the folder cannot be made.
  const std::string blocked = FDir.File("blocked");
  { std::FILE* f = std::fopen(blocked.c_str(), "w"); std::fclose(f); }
  view->EditSaveLocation->SetText(QString::fromStdString(blocked + "/pictures"));
  view->Shoot();
  ASSERT_TRUE(Pump([&] { return FPopup.Count("OpenSavePopup") == 1; }));
  Notify<ISavePopupListener>(&ISavePopupListener::OnClickSaveBtn);
  // TAnswers records the texts of both ShowError and ShowMessage in Errors.
  ASSERT_TRUE(Pump([&] { return FDialogs.Errors.size() == 1; }));
  EXPECT_EQ(FPopup.Count("SaveSuccess"), 0);
  EXPECT_FALSE(view->ImageTakePicture->isHidden());
  // Save As into a good folder saves it: the file made for the failed save,
  // at once.
  FDialogs.Folders = {FPictures};
  Notify<ISavePopupListener>(&ISavePopupListener::OnClickSaveAsBtn);
  // Checked without pumping, because Save As writes within the call.
  EXPECT_EQ(FPopup.Count("SaveSuccess"), 1);
  EXPECT_EQ(Saved().size(), 1u);
  // The chosen folder becomes the configured save location.
  EXPECT_EQ(FConfiguration->General().SaveLocation, FPictures);
}

// A Save asked for while the picture's file is still being made waits for it
// without holding the screen; a Don't Save meanwhile writes nothing, then or
// later.
TEST_F(ShootingView, ASaveThatWaitsForItsFileCanStillBeCalledOff) {
  // A 5184 x 3456 picture takes long enough to make into a file that the Save may have to wait for
  // it.
  SimCamera::SetPictureSize(5184, 3456);
  TFrameSulo* view = MakeView(TTakePictureMode::Portrait);
  // The first round saves, and the second calls the save off.
  for (bool callOff : {false, true}) {
    SCOPED_TRACE(callOff ? "called off" : "saved");
    const std::size_t files = Saved().size();
    const int asked = FPopup.Count("OpenSavePopup");
    view->Shoot();
    ASSERT_TRUE(Pump([&] { return FPopup.Count("OpenSavePopup") == asked + 1; }, 30000));
    Notify<ISavePopupListener>(&ISavePopupListener::OnClickSaveBtn);
    // FSaveWaiting tells whether the Save had to wait; if the file was already made, the call-off
    // cannot be tried, and the round checks a plain save instead.
    const bool waited = view->FSaveWaiting;
    if (callOff && waited) {
      Notify<ISavePopupListener>(&ISavePopupListener::OnClickDontSaveBtn);
      // 2000 ms with no new file shows that the called-off save is not written later either.
      PumpFor(2000);
      EXPECT_EQ(Saved().size(), files);
      EXPECT_TRUE(view->ImageTakePicture->isHidden());
    } else {
      ASSERT_TRUE(Pump([&] { return Saved().size() == files + 1; }, 10000)) << (waited ? "after waiting" : "at once");
    }
    Notify<ISavePopupListener>(&ISavePopupListener::EnableFuntion);
    // The view must be back to Idle before the next round's Shoot.
    ASSERT_TRUE(Pump([&] { return view->FShotState == TFrameSulo::TShotState::Idle; }));
  }
}

TEST_F(ShootingView, AnEmptySaveFolderAsksInsteadOfWritingToTheRoot) {
  TFrameSulo* view = MakeView(TTakePictureMode::Portrait);
  view->EditSaveLocation->SetText("");
  view->Shoot();
  ASSERT_TRUE(Pump([&] { return FPopup.Count("OpenSavePopup") == 1; }));
  Notify<ISavePopupListener>(&ISavePopupListener::OnClickSaveBtn);
  // Checked at once: the question is asked inside the save call, and the empty answer list makes
  // it a cancel.
  EXPECT_EQ(FDialogs.FolderQuestions, 1);
  EXPECT_EQ(FPopup.Count("SaveSuccess"), 0) << "cancelled: nothing written";
  EXPECT_FALSE(view->ImageTakePicture->isHidden());
}

}  // namespace
