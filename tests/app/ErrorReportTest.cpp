// The shell's error report and its dispatcher: an error leaving a handler
// is shown and the program goes on; device threads reach the UI thread.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "FakeDialogs.h"
#include "WidgetTestUtil.h"
#include "app/QtDispatcher.h"
#include "board/ComPort.h"
#include "views/widgets/TavImageButton.h"
#include "views/widgets/Timer.h"

TEST(ErrorReport, AnErrorLeavingAHandlerIsShownAndTheProgramGoesOn) {
  TFakeDialogs dialogs;
  TControl window;
  window.SetSize(200, 100);
  auto* button = new TTavImageButton(&window);
  button->SetBounds(10, 10, 50, 30);
  int clicks = 0;
  button->OnClick = [&](TControl*) {
    // Only the first click throws, so the second click shows that the handler still runs after an
    // error.
    if (++clicks == 1) throw std::runtime_error("Port Not Open");
  };
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  Click(button);
  ASSERT_EQ(dialogs.Errors.size(), 1u);
  // The caption is the program name and the text is the exception's message as it was thrown.
  EXPECT_EQ(dialogs.Errors[0], (TFakeDialogs::TShown{"Sulo", "Port Not Open"}));
  Click(button);
  EXPECT_EQ(clicks, 2);
  // The second click throws nothing, so no second error appears.
  EXPECT_EQ(dialogs.Errors.size(), 1u);
}

TEST(ErrorReport, APortErrorsHintIsShownAfterItsMessage) {
  TFakeDialogs dialogs;
  TTimer timer;
  int ticks = 0;
  timer.OnTimer = [&](TTimer* self) {
    ++ticks;
    // The timer turns itself off before throwing, so exactly one error is reported.
    self->SetEnabled(false);
    throw EComPort(CError_OpenFailed, 13, "Add the user to the dialout group.");
  };
  timer.SetInterval(5);
  EXPECT_TRUE(WaitFor([&] { return dialogs.Errors.size() == 1; }));
  // The port error's text carries its code, and the hint follows after a blank line.
  EXPECT_EQ(dialogs.Errors[0].Text, "Unable to open com port (Error: 13)\n\nAdd the user to the dialout group.");
}

TEST(ErrorReport, ATimerHandlerErrorIsShownAndTheTimerKeepsRunning) {
  TFakeDialogs dialogs;
  TTimer timer;
  int ticks = 0;
  timer.OnTimer = [&](TTimer*) {
    if (++ticks == 1) throw std::runtime_error("Unable to write to sulo.configuration");
  };
  timer.SetInterval(5);
  // Reaching three ticks after the first one threw shows the timer kept running.
  EXPECT_TRUE(WaitFor([&] { return ticks >= 3; }));
  ASSERT_EQ(dialogs.Errors.size(), 1u);
  EXPECT_EQ(dialogs.Errors[0].Text, "Unable to write to sulo.configuration");
}

TEST(QtDispatcher, DeviceThreadsReachTheUiThreadThroughTheLoop) {
  TFakeDialogs dialogs;
  TQtDispatcher dispatcher;
  const auto ui = std::this_thread::get_id();
  std::atomic<int> ran{0};
  std::atomic<bool> sent{false};
  std::thread device([&] {
    dispatcher.Post([&] {
      // Posted work must run on the thread that created the dispatcher, not on the device thread.
      EXPECT_EQ(std::this_thread::get_id(), ui);
      ++ran;
    });
    // A failing item sits between two counting ones, so the items after it must still run.
    dispatcher.Post([] { throw std::runtime_error("posted work failed"); });
    dispatcher.Post([&] { ++ran; });
    dispatcher.Send([&] { ++ran; });  // returns once the UI thread has run it
    sent = true;
  });
  // The thread is joined only once it has set sent, because Send waits for the UI thread to run
  // its work.
  EXPECT_TRUE(WaitFor([&] { return sent.load(); }));
  device.join();
  // The three counting items ran; the throwing one is reported rather than counted.
  EXPECT_EQ(ran.load(), 3);
  ASSERT_EQ(dialogs.Errors.size(), 1u);
  EXPECT_EQ(dialogs.Errors[0].Text, "posted work failed");
}

// A shutdown wait serves the queue by calling ProcessPending itself: a failed
// posted item is reported there too and never escapes into the caller.
TEST(QtDispatcher, ServingTheQueueDirectlyNeverThrows) {
  TFakeDialogs dialogs;
  TQtDispatcher dispatcher;
  int ran = 0;
  dispatcher.Post([] { throw std::runtime_error("picture handler failed"); });
  dispatcher.Post([&] { ++ran; });
  // The failing item comes first, so the counting item after it shows the queue keeps going past
  // an error.
  EXPECT_NO_THROW(dispatcher.ProcessPending());
  EXPECT_EQ(ran, 1);
  ASSERT_EQ(dialogs.Errors.size(), 1u);
  EXPECT_EQ(dialogs.Errors[0].Text, "picture handler failed");
}
