// The program on the libgphoto2 adapter, as sulo_gphoto2 runs it, against
// the simulated EOS body over PTP/IP through the real library: the body is
// named in the configuration's [Camera] Port; the board is a simulated one
// on a pseudo-terminal, scanned as a serial port. Driven through the screens.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "FakeDialogs.h"
#include "ViewerTestUtil.h"
#include "WidgetTestUtil.h"
#include "app/MainForm.h"
#include "app/Program.h"
#include "app/QtDispatcher.h"
#include "board/PortDirectory.h"
#include "camera/gphoto2/GPhotoSanitizerOptions.h"
#include "camera/gphoto2/PtpIpCameraProcess.h"
#include "configuration/Configuration.h"
#include "simulator/board/SimBoard.h"
#include "support/TempDir.h"
#include "views/menu/FrameTabMenu.h"
#include "views/shooting/FrameSulo.h"
#include "views/start/FrameSaveLocation.h"

namespace {

class GPhotoProgram : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // libgphoto2 keeps its settings (the capture target) under HOME.
    static TTempDir home;
    setenv("HOME", home.Path().c_str(), 1);
  }

  void SetUp() override {
    Body = std::make_unique<TPtpIpCameraProcess>(SULO_PTPIP_CAMERA);
    Pictures = Temp.File("pictures");
    std::filesystem::create_directories(Pictures);
    // The shipped settings, with the booth's folder and its camera's port.
    {
      std::ifstream shipped(SULO_SOURCE_DIR "/resources/default.configuration");
      std::ofstream file(Temp.File("sulo.configuration"));
      std::string line;
      while (std::getline(shipped, line))
        if (line.rfind("SaveLocation=", 0) != 0) file << line << "\n";
      file << "SaveLocation=" << Pictures << "\n[Camera]\nPort=" << Body->Url() << "\n";
    }
    Options.ConfigurationFile = Temp.File("sulo.configuration");
    Options.LockName = "sulo-test-gphoto2-" + std::to_string(getpid());
    Options.SimulatedBoard = false;
    auto ports = std::make_shared<TListedPortDirectory>();
    ports->Add(Board.Name(), Board.DevicePath());
    Options.Ports = ports;
  }
  void TearDown() override {
    if (MainForm) MainForm->TavImageButtonCloseClick(nullptr);
    Program.reset();
    Body.reset();
    if (HasFailure()) {  // the run's trace, to see what the camera did
      std::ifstream log(Temp.File("sulo.log"));
      std::string line;
      while (std::getline(log, line)) std::cerr << line << "\n";
    }
  }

  void Start() {
    Program = std::make_unique<TProgram>(Dispatcher, Options);
    ASSERT_TRUE(Program->Start());
    ASSERT_TRUE(MainForm);
  }
  TFrameSaveLocation* SaveLocation() const {
    return MainForm ? qobject_cast<TFrameSaveLocation*>(MainForm->CurrentView("LayoutContent")) : nullptr;
  }
  // START pressed once the board and the camera are there; the shooting
  // view once it shows live view.
  TFrameSulo* StartShooting() {
    if (!WaitFor([&] { return SaveLocation() && SaveLocation()->TavImageButtonStartSulo->isEnabled(); }, 30000))
      return nullptr;
    Click(SaveLocation()->TavImageButtonStartSulo);
    Menu = qobject_cast<TFrameTabMenu*>(MainForm->CurrentView("LayoutContent"));
    TFrameSulo* shooting = Menu ? Menu->findChild<TFrameSulo*>() : nullptr;
    if (!shooting || !WaitFor([&] { return !shooting->ImageLiveView->Bitmap().IsEmpty(); }, 30000)) return nullptr;
    return shooting;
  }
  std::vector<std::filesystem::path> Saved() const {
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(Pictures)) files.push_back(e.path());
    return files;
  }
  bool AtRest(TFrameSulo* view) const {
    return view->FShotState == TFrameSulo::TShotState::Idle && view->RectangleDisableBG->isHidden() &&
           Menu->LayoutSavePopup->isHidden();
  }
  void ShootAndSave(TFrameSulo* view) {
    const std::size_t before = Saved().size();
    Click(view->TavImageButtonShoot);
    ASSERT_TRUE(WaitFor([&] { return !Menu->LayoutSavePopup->isHidden(); }, 30000))
        << view->LabelNotice->Text().toStdString();
    Click(Menu->TavImageButtonSave);
    ASSERT_TRUE(WaitFor([&] { return Saved().size() == before + 1; }, 10000));
    ASSERT_TRUE(WaitFor([&] { return AtRest(view); }, 10000));
  }

  TTempDir Temp;
  std::string Pictures;
  std::unique_ptr<TPtpIpCameraProcess> Body;
  TSimBoard Board{"COM3"};
  TFakeDialogs Dialogs;
  TQtDispatcher Dispatcher;
  TProgramOptions Options;
  std::unique_ptr<TProgram> Program;
  TFrameTabMenu* Menu = nullptr;
};

TEST_F(GPhotoProgram, LiveViewIsShownAndASuloShotIsSavedUpright) {
  Start();
  TFrameSulo* view = StartShooting();
  ASSERT_TRUE(view);
  // Frames keep coming: the body has served more than the first few.
  const long served = std::stol(Body->Control("frames"));
  ASSERT_TRUE(WaitFor([&] { return std::stol(Body->Control("frames")) > served + 3; }, 10000));
  ASSERT_NO_FATAL_FAILURE(ShootAndSave(view));
  const QImage saved = DecodeJpegFile(QString::fromStdString(Saved()[0].string()));
  EXPECT_EQ(saved.size(), QSize(3456, 5184)) << "the body's 5184 x 3456 picture, turned upright";
  EXPECT_TRUE(Dialogs.Errors.empty());
}

TEST_F(GPhotoProgram, TheCameraGoneMidTransferIsToldTheScreenComesBackAndSoDoesTheCamera) {
  Start();
  TFrameSulo* view = StartShooting();
  ASSERT_TRUE(view);
  Body->Control("drop-transfer");
  Click(view->TavImageButtonShoot);
  // Not lost without a word: the operator is told, and the screen is free again.
  ASSERT_TRUE(WaitFor([&] { return !view->RectangleNotice->isHidden() &&
                                   view->LabelNotice->Text().contains(QString::fromUtf8("카메라 연결이 끊어졌습니다")); },
                      30000))
      << view->LabelNotice->Text().toStdString();
  ASSERT_TRUE(WaitFor([&] { return AtRest(view); }, 20000));
  EXPECT_TRUE(Saved().empty());
  // The body answers again: the camera is taken afresh, said back, and shoots.
  ASSERT_TRUE(WaitFor([&] { return view->LabelNotice->Text().contains(QString::fromUtf8("다시 연결되었습니다")); },
                      30000));
  const long served = std::stol(Body->Control("frames"));
  ASSERT_TRUE(WaitFor([&] { return std::stol(Body->Control("frames")) > served + 3; }, 15000)) << "live view again";
  ASSERT_NO_FATAL_FAILURE(ShootAndSave(view));
  EXPECT_EQ(DecodeJpegFile(QString::fromStdString(Saved()[0].string())).size(), QSize(3456, 5184));
}

TEST_F(GPhotoProgram, NoCameraOnThePortKeepsStartOffAndSaysWhy) {
  Body->Control("offline");
  Start();
  ASSERT_TRUE(WaitFor([&] { return SaveLocation() && !SaveLocation()->ImageCameraError->isHidden(); }, 30000));
  TFrameSaveLocation* view = SaveLocation();
  EXPECT_FALSE(view->TavImageButtonStartSulo->isEnabled());
  ASSERT_FALSE(view->LabelCameraNotice->isHidden());
  EXPECT_TRUE(view->LabelCameraNotice->Text().contains(QString::fromUtf8("카메라를 찾지 못했습니다")));
  EXPECT_TRUE(view->LabelCameraNotice->Text().contains(QString::fromStdString(Body->Url())));
}

}  // namespace
