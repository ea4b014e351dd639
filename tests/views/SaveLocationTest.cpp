/*
 * Exercises the save-location and splash views against a recording dialog object, a recording
 * navigation listener and a configuration file in a temporary folder. ViewFixture installs these
 * as the process-wide instances in SetUp and clears them in TearDown after destroying the view, so
 * each test sees only its own bus and file. Tests drive the view by clicking widgets and
 * broadcasting connection notifications over the bus, then check label text, button state,
 * navigation calls, dialog traffic and the configuration file. The last test wires a simulated
 * board through a device module to check that the service click reaches the port.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QStandardPaths>

#include <deque>
#include <memory>

#include "support/TempDir.h"
#include "support/TraceCapture.h"
#include "WidgetTestUtil.h"
#include "board/DeviceModule.h"
#include "board/PortDirectory.h"
#include "configuration/Configuration.h"
#include "simulator/board/SimBoard.h"
#include "views/common/Dialogs.h"
#include "views/start/FrameSaveLocation.h"
#include "views/start/FrameSplash.h"

namespace {

// Dialog answers given by the test, and what the view asked.
class TFakeDialogs : public IDialogs {
 public:
  // Answers handed out front first, one per SelectDirectory call; a queued nullopt acts as a
  // cancelled choice, and an empty queue also answers nullopt.
  std::deque<std::optional<std::string>> Folders;
  // Caption and start folder of every SelectDirectory call, in call order, so a test can check
  // both what was asked and how many times it was asked.
  std::vector<std::string> Captions;
  std::vector<std::string> Starts;
  // Text of both ShowMessage and ShowError calls, collected together; the error caption is
  // dropped.
  std::vector<std::string> Messages;
  std::optional<std::string> SelectDirectory(const std::string& caption, const std::string& start) override {
    Captions.push_back(caption);
    Starts.push_back(start);
    if (Folders.empty()) return std::nullopt;
    auto answer = Folders.front();
    Folders.pop_front();
    return answer;
  }
  // File choice and text input answer nullopt, as a cancelled dialog would.
  std::optional<std::string> OpenFile(const std::string&, const std::string&, const std::string&) override { return std::nullopt; }
  void ShowMessage(const std::string& text) override { Messages.push_back(text); }
  void ShowError(const std::string&, const std::string& text) override { Messages.push_back(text); }
  std::optional<std::string> InputQuery(const std::string&, const std::string&, bool) override { return std::nullopt; }
};

// Records every navigation request as (view name, parent layout, window type) so tests can compare
// whole calls as tuples.
struct TNavigation : IViewNavigation {
  std::vector<std::tuple<std::string, std::string, int>> Calls;
  void ShowView(std::string ViewName, std::string ParentView, std::int32_t WinType) override {
    Calls.emplace_back(ViewName, ParentView, WinType);
  }
};

// The event bus, dialogs and configuration the views use, for one test.
class ViewFixture : public ::testing::Test {
 protected:
  // Bus, dialogs, configuration and navigation listener are all in place before any test builds a
  // view.
  void SetUp() override {
    TNotificationCenter::FInstance = &Center;
    TDialogs::FInstance = &FakeDialogs;
    // The configuration points at a file inside the temporary folder; the file is not created
    // here, which the cancelled-choice test relies on when it checks that the file does not exist.
    Configuration = std::make_unique<TConfiguration>(Temp.File("sulo.configuration"));
    TConfiguration::FInstance = Configuration.get();
    Center.Add<IViewNavigation>(&Navigation);
  }
  void TearDown() override {
    // The view goes first so it leaves the bus while the center and globals still exist; the
    // globals are then cleared in reverse order of SetUp.
    View.reset();
    Center.Remove<IViewNavigation>(&Navigation);
    TConfiguration::FInstance = nullptr;
    TDialogs::FInstance = nullptr;
    TNotificationCenter::FInstance = nullptr;
  }
  // Builds a fresh top-level view, replacing any earlier one, shows it and waits until it is
  // exposed so clicks land on a mapped window; a failed wait is reported but the pointer is still
  // returned.
  TFrameSaveLocation* MakeView() {
    View.reset(new TFrameSaveLocation(nullptr));
    View->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(View.get()));
    return View.get();
  }

  // Declared first so it is destroyed last, after the configuration and view that use files inside
  // it.
  TTempDir Temp;
  TNotificationCenter Center;
  TFakeDialogs FakeDialogs;
  TNavigation Navigation;
  std::unique_ptr<TConfiguration> Configuration;
  // Owned here so TearDown can destroy the view before unregistering Navigation.
  std::unique_ptr<TFrameSaveLocation> View;
};

}  // namespace

// The last-element label shows the final element after splitting on the separator, where one
// trailing separator adds no element, and the full label shows the path unchanged.
TEST(SavePath, LabelsShowTheLastElementAndTheWholePath) {
  struct TCase {
    const char* Path;
    const char* Last;
  } cases[] = {
      {"/home/op/Photos/Clinic", "Clinic"},
      {"/home/op/Photos/Clinic/", "Clinic"},  // the empty rest after a trailing separator does not count
      {"/", ""},                              // the empty element before the root separator
      {"/home/op/Photos//", ""},              // the empty element between two separators
      {"Clinic", "Clinic"},
      {"", ""},
      {"/사진/클리닉", "클리닉"},
  };
  // Only a bus is installed; the view is built but never shown, and the labels are read directly.
  TNotificationCenter center;
  TNotificationCenter::FInstance = &center;
  TFrameSaveLocation view(nullptr);
  // One view is reused for every case, so each SetSaveLocation must fully replace both labels.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Path);
    view.SetSaveLocation(c.Path);
    EXPECT_EQ(view.LabelSaveLocationLast->Text().toStdString(), c.Last);
    EXPECT_EQ(view.LabelSaveLocationFull->Text().toStdString(), c.Path);
  }
  // An empty path yields no elements, while "/a//b" keeps both the leading empty element and the
  // one between the doubled separators: four elements in all.
  EXPECT_TRUE(SplitSavePath("").empty());
  EXPECT_EQ(SplitSavePath("/a//b"), (std::vector<std::string>{"", "a", "", "b"}));
  // Reset by hand because a plain TEST has no TearDown; only EXPECT checks precede it, so this
  // line always runs.
  TNotificationCenter::FInstance = nullptr;
}

TEST_F(ViewFixture, ShowsTheStoredFolderAndJoinsTheBusForItsLifetime) {
  // Set in memory only, before the view exists, so the label must come from the configuration as
  // the view finds it when built.
  Configuration->General().SaveLocation = "/data/pictures";
  MakeView();
  EXPECT_EQ(View->LabelSaveLocationLast->Text(), "pictures");
  // The view puts one IConnectionListener on the bus and removes it when destroyed; the count
  // going from 1 to 0 checks both.
  EXPECT_EQ(Center.Count<IConnectionListener>(), 1u);
  View.reset();
  EXPECT_EQ(Center.Count<IConnectionListener>(), 0u);
}

// Start stays disabled until the board scan reports; a board or camera failure then disables it
// for good, even if a later report says connected.
TEST_F(ViewFixture, StartWaitsForTheScanAndFailuresDisableItForGood) {
  MakeView();
  EXPECT_FALSE(View->TavImageButtonStartSulo->isEnabled()) << "the scan alone may use the port until it reports";
  EXPECT_TRUE(View->ImageSuloError->isHidden());
  EXPECT_TRUE(View->ImageCameraError->isHidden());

  // A connected board alone enables Start; the camera report is not waited for.
  Notify<IConnectionListener>(&IConnectionListener::SuloIsConnect, true);
  EXPECT_TRUE(View->TavImageButtonStartSulo->isEnabled());
  Notify<IConnectionListener>(&IConnectionListener::CameraIsConnect, true);
  EXPECT_TRUE(View->TavImageButtonStartSulo->isEnabled());
  EXPECT_TRUE(View->ImageCameraError->isHidden());

  // Start navigates to the tab menu inside LayoutContent with window type 2.
  Click(View->TavImageButtonStartSulo);
  ASSERT_EQ(Navigation.Calls.size(), 1u);
  EXPECT_EQ(Navigation.Calls[0], std::make_tuple(std::string("TFrameTabMenu"), std::string("LayoutContent"), 2));

  // A camera failure shows its picture and disables Start; the following connected-board report
  // does not re-enable it, and a click on the disabled button adds no navigation call.
  Notify<IConnectionListener>(&IConnectionListener::CameraIsConnect, false);
  EXPECT_FALSE(View->ImageCameraError->isHidden());
  EXPECT_FALSE(View->TavImageButtonStartSulo->isEnabled());
  Notify<IConnectionListener>(&IConnectionListener::SuloIsConnect, true);
  EXPECT_FALSE(View->TavImageButtonStartSulo->isEnabled());
  Click(View->TavImageButtonStartSulo);
  EXPECT_EQ(Navigation.Calls.size(), 1u);
}

// Both failure pictures stay visible; the board picture must come later among the view's direct
// children, which places it above the camera picture in Qt's stacking order.
TEST_F(ViewFixture, BoardFailureShowsItsPictureOverTheCameraOne) {
  MakeView();
  Notify<IConnectionListener>(&IConnectionListener::CameraIsConnect, false);
  Notify<IConnectionListener>(&IConnectionListener::SuloIsConnect, false);
  // A later connected report does not clear the earlier board failure.
  Notify<IConnectionListener>(&IConnectionListener::SuloIsConnect, true);
  EXPECT_FALSE(View->ImageSuloError->isHidden());
  EXPECT_FALSE(View->ImageCameraError->isHidden());
  EXPECT_FALSE(View->TavImageButtonStartSulo->isEnabled());
  const QWidgetList order = View->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  EXPECT_GT(order.indexOf(View->ImageSuloError), order.indexOf(View->ImageCameraError));
}

// A cancelled folder choice writes nothing; a made choice updates both labels and is written to
// the configuration file at once, and the next chooser starts from that folder.
TEST_F(ViewFixture, ChosenFolderIsShownAndWrittenAtOnce) {
  // A home of the test's own: with no folder chosen the chooser opens in its
  // Pictures folder.
  const QByteArray home = qgetenv("HOME");
  // Unsetting XDG_CONFIG_HOME makes Qt look for user directory settings under the temporary HOME,
  // where there are none, so the Pictures location falls back to HOME/Pictures.
  const QByteArray configHome = qgetenv("XDG_CONFIG_HOME");
  qputenv("HOME", QByteArray::fromStdString(Temp.File("home")));
  qunsetenv("XDG_CONFIG_HOME");
  MakeView();
  // One cancelled answer queued for the first click.
  FakeDialogs.Folders = {std::nullopt};
  Click(View->TavImageButtonSelect);
  // Restored right after the only click that needs the temporary HOME; XDG_CONFIG_HOME is put back
  // only if it was set before, since isNull tells unset from empty.
  qputenv("HOME", home);
  if (!configHome.isNull()) qputenv("XDG_CONFIG_HOME", configHome);
  EXPECT_EQ(FakeDialogs.Captions, std::vector<std::string>{"Select save location"});
  ASSERT_EQ(FakeDialogs.Starts.size(), 1u);
#ifdef _WIN32
  // Windows names the user's Pictures folder itself (in the profile, or
  // wherever it was moved to), not from HOME.
  EXPECT_EQ(FakeDialogs.Starts[0],
            QStandardPaths::writableLocation(QStandardPaths::PicturesLocation).toStdString());
#else
  EXPECT_EQ(FakeDialogs.Starts[0], Temp.File("home/Pictures"));
#endif
  // The cancel left the labels empty and, per the next check, never created the configuration
  // file.
  EXPECT_EQ(View->LabelSaveLocationFull->Text(), "");
  EXPECT_FALSE(std::filesystem::exists(Temp.File("sulo.configuration"))) << "a cancelled choice writes nothing";

  // The folder is never created; the view is expected to show and store the returned path as it
  // is.
  const std::string folder = Temp.File("Clinic");
  FakeDialogs.Folders = {folder};
  Click(View->TavImageButtonSelect);
  EXPECT_EQ(View->LabelSaveLocationLast->Text(), "Clinic");
  EXPECT_EQ(View->LabelSaveLocationFull->Text().toStdString(), folder);
  // A second configuration reads the file anew, proving the choice reached disk and not only
  // memory.
  TConfiguration reread(Temp.File("sulo.configuration"));
  reread.Load();
  EXPECT_EQ(reread.General().SaveLocation, folder);
  // The next choice starts from the folder chosen.
  Click(View->TavImageButtonSelect);
  // Third call, after the cancelled and the made choice; the queue is empty now, so this one
  // answers nullopt.
  ASSERT_EQ(FakeDialogs.Starts.size(), 3u);
  EXPECT_EQ(FakeDialogs.Starts[2], folder);
}

// The splash needs only the fixture's navigation listener; a click on its image asks for the
// save-location view in LayoutContent with window type 1.
TEST_F(ViewFixture, SplashClickMovesOnToTheSaveLocation) {
  TFrameSplash splash(nullptr);
  splash.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&splash));
  Click(splash.ImageSplash);
  ASSERT_EQ(Navigation.Calls.size(), 1u);
  EXPECT_EQ(Navigation.Calls[0], std::make_tuple(std::string("TFrameSaveLocation"), std::string("LayoutContent"), 1));
  EXPECT_EQ(splash.objectName(), "FrameSplash");
}

// The service click on the save-location text reports the port state as a message and, once a scan
// has found the board, sends a timed motor move packet.
TEST_F(ViewFixture, ServiceCheckReportsThePortAndMovesTheMotor) {
  // A dispatcher run by hand, so scan results are delivered only inside WaitAndProcess below.
  TManualDispatcher dispatcher;
  TSimBoard board("COM7");
  auto ports = std::make_shared<TListedPortDirectory>();
  // The simulated board is listed under its name so the module's scan can find its device path.
  ports->Add(board.Name(), board.DevicePath());
  TDeviceModule module(dispatcher, ports);
  // Set before MakeView so the view can reach the module; cleared at the end, after the view is
  // gone, since module is a local.
  DeviceModule = &module;
  MakeView();

  Click(View->ImageSaveLocationText);  // the scan has not reported: the port is left alone
  EXPECT_TRUE(FakeDialogs.Messages.empty());
  // With the scan reported as failed, the click only shows the not-connected message.
  Notify<IConnectionListener>(&IConnectionListener::SuloIsConnect, false);
  Click(View->ImageSaveLocationText);
  EXPECT_EQ(FakeDialogs.Messages, std::vector<std::string>{"Comport not Connected"});

  // A scan listener on the bus just for this scan, so its result can be awaited.
  struct TScan : IDeviceScanning {
    std::optional<bool> Found;
    void ScanComplete(const bool f) override { Found = f; }
  } scan;
  Center.Add<IDeviceScanning>(&scan);
  module.ComportScan();
  // Up to 300 rounds of 100 ms, about 30 seconds, stopping as soon as a result arrives.
  for (int i = 0; i < 300 && !scan.Found; ++i) dispatcher.WaitAndProcess(100);
  Center.Remove<IDeviceScanning>(&scan);
  ASSERT_EQ(scan.Found, std::optional<bool>(true));
  // Packets counted before the click so the wait below looks for exactly one new one.
  const std::size_t before = board.Packets().size();
  Click(View->ImageSaveLocationText);
  EXPECT_EQ(FakeDialogs.Messages.back(), "Comport Connected");
  ASSERT_TRUE(board.WaitForPackets(before + 1, 10000));
  EXPECT_EQ(board.Packets().back().Bytes[1], 0xC2) << "the timed motor move";
  // The view is destroyed before the module pointer is cleared and before the module and board
  // leave scope.
  View.reset();
  DeviceModule = nullptr;
}
