// The shooting view with the simulated camera and the simulated board: set-up
// and tear-down, mode and setting changes, live view, the preview tools, the
// shipped configuration and the screenshots.
#include <QScreen>

#include "ShootingViewFixture.h"
#include "ViewerTestUtil.h"

namespace {

TEST_F(ShootingView, JoinsTheBusAndTheDevicesForItsLifetime) {
  TFrameSulo* view = MakeView();
  EXPECT_EQ(FCenter.Count<ISettingChanged>(), 1u);
  EXPECT_EQ(FCenter.Count<IMenuChangeListener>(), 1u);
  EXPECT_EQ(FCenter.Count<ICameraControlListener>(), 1u);
  EXPECT_EQ(FCenter.Count<ISavePopupListener>(), 1u);
  EXPECT_TRUE(FGlobal->Canon().OnLiveView());
  EXPECT_TRUE(FGlobal->Canon().OnTakePicture());
  EXPECT_EQ(view->LabelOpacityValue->Text(), "60%");
  EXPECT_DOUBLE_EQ(view->ImageOverlay->Opacity(), 0.6);
  EXPECT_EQ(view->EditSaveLocation->Text().toStdString(), FPictures);
  // Live frames arrive turned upright.
  ASSERT_TRUE(Pump([&] { return !view->ImageLiveView->Bitmap().IsEmpty(); }));
  // Height above width is the portrait shape the upright turn gives; only the size is checked
  // here, not the content.
  EXPECT_EQ(view->ImageLiveView->Bitmap().Image().size(), QSize(680, 1024));

  // Counting packets first lets PacketsSince look only at what the tear-down sends, leaving out
  // the packets of the first mode's set-up.
  const std::size_t before = FBoard.Packets().size();
  // Destroying the window destroys the view; its tear-down must send two packets in this order,
  // lights off and then the rig down, and then close the port.
  FWindow.reset();
  ASSERT_TRUE(FBoard.WaitForPackets(before + 2, 5000));
  const auto last = PacketsSince(before);
  EXPECT_EQ(B(last[0]), LightsOff);
  EXPECT_EQ(B(last[1]), RigDownAt10);
  EXPECT_FALSE(FModule->IsComportConnected());
  // The sum is zero only if all four listeners left the centre; any one left behind would make it
  // non-zero.
  EXPECT_EQ(FCenter.Count<ISettingChanged>() + FCenter.Count<IMenuChangeListener>() +
                FCenter.Count<ICameraControlListener>() + FCenter.Count<ISavePopupListener>(),
            0u);
  EXPECT_FALSE(FGlobal->Canon().OnLiveView());
}

TEST_F(ShootingView, ClosingMidShotPutsLightsAndRigToRest) {
  TFrameSulo* view = MakeView(TTakePictureMode::UV);
  // 300 ms lets the mode's own packets go out before the shot starts.
  PumpFor(300);
  view->Shoot();
  PumpFor(300);  // UV on, the shutter still to come
  const std::size_t before = FBoard.Packets().size();
  FWindow.reset();
  ASSERT_TRUE(FBoard.WaitForPackets(before + 2, 5000));
  const auto last = PacketsSince(before);
  EXPECT_EQ(B(last[0]), LightsOff);
  EXPECT_EQ(B(last[1]), RigDownAt10);
  EXPECT_FALSE(FModule->IsComportConnected());
  // After 2500 ms the count must still be before + 2; a shot timer firing after the view's
  // destruction would add a packet and fail here.
  PumpFor(2500);  // the shot's timers died with the view
  EXPECT_EQ(FBoard.Packets().size(), before + 2);
}

TEST_F(ShootingView, ABoardGoneAtCloseIsReportedAfterTheViewIsGone) {
  MakeView(TTakePictureMode::Portrait);
  PumpFor(300);
  int reported = 0;
  bool viewGone = false;
  // The handler records whether the camera listener was already gone when the error came, which
  // shows the error was raised after the view was destroyed.
  SetErrorHandler([&](std::exception_ptr) {
    ++reported;
    viewGone = FCenter.Count<ICameraControlListener>() == 0;
  });
  // With the board gone, the packets the close sends cannot reach it.
  FBoard.Vanish();
  FWindow.reset();  // must not throw, nor show anything from inside the destructor
  // Nothing reported right after the reset shows the error is held back, not raised inside the
  // destructor; the 200 ms pump then lets it through.
  EXPECT_EQ(reported, 0);
  PumpFor(200);
  EXPECT_GE(reported, 1);
  EXPECT_TRUE(viewGone);
  // The handler captures locals by reference, so it is cleared before they go out of scope.
  SetErrorHandler(nullptr);
}

TEST_F(ShootingView, AModeChangeSendsCameraSettingsThenLightsThenMotor) {
  // The UV record is changed before MakeView so the view reads the "Up" location and speed 3 when
  // the mode is chosen.
  TTakePictureConfiguration& uv = Mode(TTakePictureMode::UV);
  uv.MotorLocation = MotorLocationUp;
  uv.MotorSpeed = 3;
  TFrameSulo* view = MakeView();
  PumpFor(300);  // the first mode's packets are on their way
  const std::size_t before = FBoard.Packets().size();
  // Clearing the recorded calls leaves only the camera writes made by this mode change.
  SimCamera::ClearCalls();
  const auto start = Clock::now();
  view->SubMenuChanged(TTakePictureMode::UV);
  ASSERT_TRUE(FBoard.WaitForPackets(before + 2, 5000));
  const auto packets = PacketsSince(before);
  EXPECT_EQ(B(packets[0]), (Bytes{0xAA, 0xC1, 0x00, 0x00, 0xCC, 0x37, 0xBB})) << "UV at brightness 8";
  EXPECT_EQ(packets[1].Bytes[1], 0xC3);
  EXPECT_EQ(packets[1].Bytes[2], 0x01) << "motor up for the \"Up\" location";
  const auto writes = SimCamera::CallsOf("EdsSetPropertyData", kEdsPropID_Tv);
  ASSERT_FALSE(writes.empty());
  // The earliest shutter write must be stamped before the lights packet, so the camera settings go
  // first.
  EXPECT_LT(writes.front().Time, packets[0].Time) << "camera settings before lights";
  // A packet stamped before the change started would be left over from the first mode.
  EXPECT_GE(Ms(start, packets[0].Time), 0);
}

TEST_F(ShootingView, ABadLiveFrameIsSkipped) {
  TFrameSulo* view = MakeView();
  ASSERT_TRUE(Pump([&] { return !view->ImageLiveView->Bitmap().IsEmpty(); }));
  SimCamera::SetFrameFault(SimCamera::TFault::Corrupt);
  // A good frame served before the fault may still be on its way to the
  // screen: the picture shown is taken once a bad one has been served and
  // handled.
  std::uint64_t served = SimCamera::FramesServed();
  // Two more frames served means that at least one bad frame was served and handled after any good
  // frame already on its way.
  ASSERT_TRUE(Pump([&] { return SimCamera::FramesServed() >= served + 2; }));
  // The cache key identifies the QImage itself; if no new image is assigned, it stays the same.
  const qint64 shown = view->ImageLiveView->Bitmap().Image().cacheKey();
  served = SimCamera::FramesServed();
  // Three more bad frames must leave the picture untouched.
  ASSERT_TRUE(Pump([&] { return SimCamera::FramesServed() >= served + 3; }));
  EXPECT_EQ(view->ImageLiveView->Bitmap().Image().cacheKey(), shown);
  SimCamera::SetFrameFault(SimCamera::TFault::None);
  ASSERT_TRUE(Pump([&] { return view->ImageLiveView->Bitmap().Image().cacheKey() != shown; })) << "the stream goes on";
}

TEST_F(ShootingView, GuideLinesNearnessAndTheReleaseWritesTheirPlaces) {
  TFrameSulo* view = MakeView();
  Click(view->TavImageButtonGuide);
  ASSERT_FALSE(view->LayoutGrid->isHidden());
  // The horizontal line's height comes from RectangleX, and the vertical line's place from
  // RectangleY.
  const qreal lineY = view->RectangleX->Y(), lineX = view->RectangleY->X();
  // At the crossing the cursor is diagonal; 10 px right of the vertical line or below the
  // horizontal one gives a resize cursor; 10 px left or above gives the arrow.
  const struct {
    qreal X, Y;
    Qt::CursorShape Shape;
  } cases[] = {{lineX, lineY, Qt::SizeFDiagCursor},      {lineX + 10, 5, Qt::SizeHorCursor},
               {lineX - 10, 5, Qt::ArrowCursor},         {5, lineY + 10, Qt::SizeVerCursor},
               {5, lineY - 10, Qt::ArrowCursor},         {5, 5, Qt::ArrowCursor}};
  for (const auto& c : cases) EXPECT_EQ(view->getCursor(c.X, c.Y), c.Shape) << c.X << "," << c.Y;

  // Drag the vertical line 40 to the right; the release stores both lines.
  Move(view->RectangleGridBG, {lineX, 100});
  Press(view->RectangleGridBG, {lineX, 100});
  Move(view->RectangleGridBG, {lineX + 40, 100});
  Release(view->RectangleGridBG, {lineX + 40, 100});
  EXPECT_EQ(view->RectangleY->X(), lineX + 40);
  // Reading the file into a fresh configuration shows the release wrote the lines to disk, not
  // only to memory.
  TConfiguration reread(FConfiguration->GetFileName());
  reread.Load();
  // GuideX is stored as an int, so the expected place is cut to an int too.
  EXPECT_EQ(reread.GetTakePictureConfiguraion(TTakePictureMode::Sulo)->GuideX, static_cast<int>(lineX + 40));
  EXPECT_EQ(reread.GetTakePictureConfiguraion(TTakePictureMode::Sulo)->GuideY, static_cast<int>(lineY));
}

TEST_F(ShootingView, ZoomMovesToItsStartAndPanningNeverGoesBelowZero) {
  TFrameSulo* view = MakeView();
  Click(view->TavImageButtonZoom);
  // Clicking zoom drives the camera's zoom position to 2350, 1550.
  ASSERT_TRUE(Pump([&] { return SimCamera::ZoomPosition().x == 2350 && SimCamera::ZoomPosition().y == 1550; }));
  EXPECT_TRUE(view->FIsZoom);
  Press(view->ImageLiveView, {200, 200});
  // A 3000 px drag is far larger than either start offset, so both coordinates must stop at zero
  // rather than go negative.
  Move(view->ImageLiveView, {200 - 3000, 200 + 3000});  // far left and down
  Release(view->ImageLiveView, {200 - 3000, 200 + 3000});
  ASSERT_TRUE(Pump([&] { return SimCamera::ZoomPosition().x == 0 && SimCamera::ZoomPosition().y == 0; }));
  Click(view->TavImageButtonZoom);
  EXPECT_FALSE(view->FIsZoom);
}

// The reference picture over the live view: a JPEG is shown in the layer at
// the smallest scale that still fills it; one that cannot be read raises with
// the overlay on and its path shown, and the layer keeps what it had.
TEST_F(ShootingView, TheOverlayShowsAReferencePictureAndKeepsItWhenTheNextCannotBeRead) {
  TFrameSulo* view = MakeView();
  // One flat colour lets the centre pixel be checked whatever scale the view picks.
  QImage source(2048, 1536, QImage::Format_RGB32);
  source.fill(QColor(200, 40, 40));
  const QByteArray jpeg = EncodeJpeg(source);
  const std::string good = FDir.File("reference.jpg"), damaged = FDir.File("damaged.jpg");
  ASSERT_TRUE(WriteFile(QString::fromStdString(good), jpeg));
  // Half of the JPEG's bytes make a file that cannot be decoded.
  ASSERT_TRUE(WriteFile(QString::fromStdString(damaged), jpeg.left(jpeg.size() / 2)));

  FDialogs.OpenAnswer = good;
  view->TavImageButtonOverlayImageOpenClick(nullptr);
  EXPECT_FALSE(view->LayoutOverlay->isHidden());
  EXPECT_EQ(view->EditOverlayImage->Text().toStdString(), good);
  const QImage shown = view->ImageOverlay->Bitmap().Image();
  // Sharp at the largest the layer can be on this screen, yet not the whole
  // picture where less fills it.
  const QScreen* screen = view->ImageOverlay->screen();
  ASSERT_TRUE(screen);
  // This is the layer's size enlarged to the screen at the same aspect, in device pixels; for
  // example, a 400 x 300 layer on a 1920 x 1080 screen at ratio 1 gives 1440 x 1080.
  const QSize largest = view->ImageOverlay->size().scaled(screen->size(), Qt::KeepAspectRatio) *
                        screen->devicePixelRatio();
  // If the shown picture is fitted into the largest size and comes out no wider than it is, the
  // shown picture was not scaled up; with a 1440 x 1080 picture shown and that largest size, 1440
  // ≤ 1440.
  const QSize fitted = shown.size().scaled(largest, Qt::KeepAspectRatio);
  EXPECT_LE(fitted.width(), shown.width()) << "never enlarged to fill the layer";
  // Only when the largest size is at most half the source each way must the view keep less than
  // the full 2048 width.
  if (largest.width() * 2 <= 2048 && largest.height() * 2 <= 1536) {
    EXPECT_LT(shown.width(), 2048);
  }
  const QColor centre = shown.pixelColor(shown.width() / 2, shown.height() / 2);
  // The tolerance of 6 allows for JPEG coding error in the flat colour.
  EXPECT_NEAR(centre.red(), 200, 6);
  EXPECT_NEAR(centre.green(), 40, 6);

  // The overlay is turned on before the failing load, so the check that follows shows the load
  // left it on.
  view->ImageOverlayOnClick(nullptr);
  FDialogs.OpenAnswer = damaged;
  EXPECT_THROW(view->TavImageButtonOverlayImageOpenClick(nullptr), std::exception);
  EXPECT_FALSE(view->LayoutOverlay->isHidden()) << "switched on before the file was read";
  EXPECT_EQ(view->EditOverlayImage->Text().toStdString(), damaged);
  // The same size and the same centre colour show the layer still holds the earlier picture.
  EXPECT_EQ(view->ImageOverlay->Bitmap().Image().size(), shown.size());
  EXPECT_EQ(view->ImageOverlay->Bitmap().Image().pixelColor(shown.width() / 2, shown.height() / 2), centre);
}

TEST_F(ShootingView, TheShippedConfigurationUsesOnlyListedChoices) {
  TConfiguration shipped(SULO_SOURCE_DIR "/resources/default.configuration");
  shipped.Load();
  for (TTakePictureMode mode : {TTakePictureMode::Sulo, TTakePictureMode::Portrait, TTakePictureMode::UV,
                                TTakePictureMode::Polarization}) {
    SCOPED_TRACE(ModeName(mode));
    const TTakePictureConfiguration& record = *shipped.GetTakePictureConfiguraion(mode);
    // The loop takes every kind from Shutter through Sharpness by their integer values, so it
    // relies on those kinds being numbered one after another.
    for (int k = static_cast<int>(TTakePictureConfigurationKind::Shutter);
         k <= static_cast<int>(TTakePictureConfigurationKind::Sharpness); ++k) {
      const auto kind = static_cast<TTakePictureConfigurationKind>(k);
      const auto choices = TFrameSpin::ChoicesOf(kind);
      // A null result means the spin frame has no list for that kind.
      ASSERT_TRUE(choices) << k;
      const std::int32_t value = record.GetValue(kind);
      // The stored value must equal the ID of one listed choice.
      EXPECT_TRUE(std::any_of(choices->begin(), choices->end(), [&](const TDeviceProperty& p) { return p.ID() == value; }))
          << TFrameSpin::TitleOf(kind).toStdString() << " = " << value;
    }
  }
  const TTakePictureConfiguration& sulo = *shipped.GetTakePictureConfiguraion(TTakePictureMode::Sulo);
  EXPECT_EQ(sulo.MotorLocation, 47);
  EXPECT_EQ(sulo.ShutterDelay, 50);
}

// Renders the working screen's shooting states into $SULO_SCREENSHOT_DIR.
TEST_F(ShootingView, Screenshots) {
  const QByteArray dir = qgetenv("SULO_SCREENSHOT_DIR");
  if (dir.isEmpty()) GTEST_SKIP() << "SULO_SCREENSHOT_DIR not set";
  SimCamera::SetPictureSize(5184, 3456);
  // Registering the frames by name lets the tab menu build the sub-menu and the shooting view
  // itself.
  TViewRegistry::Register<TFrameTabSub>("TFrameTabSub");
  TViewRegistry::Register<TFrameSulo>("TFrameSulo");
  // With the fixture's popup removed, the tab menu's own save popup handles the shots.
  FCenter.Remove<ISavePopup>(&FPopup);  // the tab menu answers now
  for (qreal scale : {1.0, 0.6666}) {
    // A scale of 0.6666 stands for the 1280 width, since 1920 × 0.6666 is about 1280.
    const QString suffix = scale == 1.0 ? "1920" : "1280";
    auto save = [&](const char* name) {
      PumpFor(300);
      EXPECT_TRUE(FWindow->grab().save(QString::fromUtf8(dir) + "/" + name + "-" + suffix + ".png"));
    };
    // Each scale gets a fresh window, because the one before is reset at the end of the loop.
    FWindow = std::make_unique<TControl>();
    FWindow->SetScale(scale, scale);
    FWindow->SetSize(1086, 767);
    auto* menu = new TFrameTabMenu(FWindow.get());
    menu->SetAlign(TAlignLayout::Client);
    FWindow->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FWindow.get()));
    // The view is found in the widget tree because the menu, not the test, creates it.
    auto* sub = qobject_cast<TFrameTabSub*>(menu->LayoutTabContent->findChild<TFrameTabSub*>());
    auto* view = sub->findChild<TFrameSulo*>();
    ASSERT_TRUE(view);
    ASSERT_TRUE(Pump([&] { return !view->ImageLiveView->Bitmap().IsEmpty(); }));
    save("shoot-live-view");

    view->setOverlayToggle(true);
    view->EditOverlayImage->SetText("reference.jpg");
    view->TavImageButtonGuideClick(nullptr);
    save("shoot-overlay-guide");
    view->setOverlayToggle(false);
    view->TavImageButtonGuideClick(nullptr);

    view->TavImageButtonZoomClick(nullptr);
    PumpFor(1200);
    save("shoot-zoomed");
    view->TavImageButtonZoomClick(nullptr);
    PumpFor(800);

    // Saved: the notice names the file and its folder, and stays once the
    // popup has closed; a repeat run's says how many went where.
    view->SubMenuChanged(TTakePictureMode::Sulo);
    view->Shoot();
    ASSERT_TRUE(Pump([&] { return !view->ImageTakePicture->isHidden(); }));
    menu->TavImageButtonSaveClick(nullptr);
    // The menu's disabling backdrop hides once the save has finished.
    ASSERT_TRUE(Pump([&] { return menu->LayoutDisableBG->isHidden(); }));
    ASSERT_FALSE(view->RectangleNotice->isHidden());
    save("shoot-saved-notice");
    view->RepeatShoot(3);
    const QString count = QString::fromUtf8("3장");
    auto runTold = [&] { return view->LabelNotice->Text().contains(count) && menu->LayoutDisableBG->isHidden(); };
    // A three-shot run is given up to 30 s to finish and report.
    ASSERT_TRUE(Pump(runTold, 30000));
    save("shoot-repeat-saved-notice");

    view->SubMenuChanged(TTakePictureMode::Portrait);
    view->Shoot();
    ASSERT_TRUE(Pump([&] { return !view->ImageTakePicture->isHidden(); }));
    save("shoot-picture-popup");

    // The program cannot write under /proc, so the save that follows fails.
    view->EditSaveLocation->SetText("/proc/sulo-cannot-write-here");
    menu->TavImageButtonSaveClick(nullptr);
    FDialogs.Errors.clear();
    save("shoot-save-failed");
    menu->TavImageButtonDontSaveClick(nullptr);
    ASSERT_TRUE(Pump([&] { return menu->LayoutDisableBG->isHidden(); }));

    // A 300 ms interval makes the no-picture notice appear soon after the failed command.
    view->TimerNoPicture->SetInterval(300);
    SimCamera::FailNext("EdsSendCommand", EDS_ERR_DEVICE_BUSY, -1);
    view->Shoot();
    ASSERT_TRUE(Pump([&] { return !view->RectangleNotice->isHidden(); }));
    save("shoot-no-picture");
    SimCamera::ClearFailures();
    // Destroying the window ends this scale's view before the next scale builds a new one.
    FWindow.reset();
    PumpFor(200);
  }
  // The fixture's popup, removed above, is put back.
  FCenter.Add<ISavePopup>(&FPopup);
}

}  // namespace
