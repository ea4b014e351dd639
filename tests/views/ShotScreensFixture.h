// Shots through the working screen as the program builds it: the tab menu
// with its save popup, the mode sub-menu and the shooting view, with the
// simulated camera and board, the shipped exposure in every mode, and the
// pictures large enough to read.
#pragma once

#include "ShootingViewFixture.h"
#include "ViewerTestUtil.h"
#include "views/common/ViewHost.h"
#include "views/settings/SettingForm.h"
#include "views/viewer/FrameViewerOne.h"
#include "views/viewer/FrameViewerThree.h"

class ShotScreens : public ShootingView {
 protected:
  void SetUp() override {
    ShootingView::SetUp();
    if (HasFatalFailure()) return;
    // Large enough that the markers in the bottom corners stay clear of the face.
    SimCamera::SetPictureSize(1296, 864);
    // The booth's shipped exposure in every mode; Portrait under warm white.
    // UV's own lights are off, so only the shot's UV light, switched on
    // before the shutter, can colour its picture.
    for (TTakePictureMode mode : {TTakePictureMode::Sulo, TTakePictureMode::Portrait, TTakePictureMode::UV}) {
      TTakePictureConfiguration& cfg = Mode(mode);
      cfg.Shutter = 0x70;
      cfg.Diaphragm = 0x38;
      cfg.ISO = 0x48;
      cfg.WhiteBalance = 0;
      cfg.WhiteBalanceRevision = 5200;
    }
    Mode(TTakePictureMode::Portrait).Lighting = 3;
    Mode(TTakePictureMode::Portrait).LightingBrightness = 6;
    Mode(TTakePictureMode::UV).Lighting = 0;
    // The settings window reloads the file when it opens.
    FConfiguration->Save();

    FCenter.Remove<ISavePopup>(&FPopup);  // the tab menu answers for the popup
    TViewRegistry::Register<TFrameTabSub>("TFrameTabSub");
    TViewRegistry::Register<TFrameSulo>("TFrameSulo");
    TViewRegistry::Register<TFrameViewerOne>("TFrameViewerOne");
    TViewRegistry::Register<TFrameViewerThree>("TFrameViewerThree");
    FWindow = std::make_unique<TControl>();
    FWindow->SetSize(1086, 791);
    FMenu = new TFrameTabMenu(FWindow.get());
    FMenu->SetAlign(TAlignLayout::Client);
    FWindow->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FWindow.get()));
    ASSERT_TRUE(View());
    ASSERT_TRUE(Pump([&] { return !View()->ImageLiveView->Bitmap().IsEmpty(); }));
  }

  void TearDown() override {
    delete FSettings;
    FWindow.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ShootingView::TearDown();
  }

  TFrameTabSub* Sub() const { return qobject_cast<TFrameTabSub*>(CurrentHostedView(FMenu->LayoutTabContent)); }
  TFrameSulo* View() const {
    TFrameTabSub* sub = Sub();
    return sub ? qobject_cast<TFrameSulo*>(CurrentHostedView(sub->LayoutContent)) : nullptr;
  }
  void Press(TControl* control) {
    ClickAt(control->window(), WindowPoint(control, QPointF(control->Width() / 2, control->Height() / 2)));
    Pump([] { return true; });
  }
  void ChooseMode(TTakePictureMode mode) {
    TFrameTabSub* sub = Sub();
    Press(mode == TTakePictureMode::Portrait ? sub->TavImageButtonPortrait
          : mode == TTakePictureMode::UV     ? sub->TavImageButtonUV
                                             : sub->TavImageButtonSulo);
    PumpFor(300);
  }

  // Shoots with the shoot button, saves with the popup's Save, and answers the
  // saved file decoded; a null picture if that went wrong.
  QImage ShootAndSave() {
    const std::vector<std::filesystem::path> before = Saved();
    const std::size_t files = before.size();
    Press(View()->TavImageButtonShoot);
    if (!Pump([&] { return !FMenu->LayoutSavePopup->isHidden() && !FMenu->TavImageButtonSave->isHidden(); }))
      return {};
    Press(FMenu->TavImageButtonSave);
    if (!Pump([&] { return Saved().size() == files + 1; }, 5000)) return {};
    Pump([&] { return View()->FShotState == TFrameSulo::TShotState::Idle && FMenu->LayoutSavePopup->isHidden(); });
    FLastSaved = Added(before);
    return DecodeJpegFile(QString::fromStdString(FLastSaved.string()));
  }

  // The file saved since `before` (names sort "X-2.jpg" before "X.jpg", so
  // the last name is not always the newest file).
  std::filesystem::path Added(const std::vector<std::filesystem::path>& before) {
    for (const auto& path : Saved())
      if (std::find(before.begin(), before.end(), path) == before.end()) return path;
    return {};
  }

  std::filesystem::path FLastSaved;  // by ShootAndSave

  TFrameTabMenu* FMenu = nullptr;
  TSettingForm* FSettings = nullptr;
};
