/*
 * Tests the one-up and three-up comparison viewers. Each test builds a viewer through Make, which
 * puts it in the fixture's View and destroys any viewer held before. The tests then check how many
 * panes have joined the fixture's Center, and measure where panes sit in their layouts. They drive
 * zoom, drag, wheel and hover through Notify and pointer events, and assert on shared or separate
 * pane state. The last test switches real viewers through the tab sub-menu rather than through
 * Make.
 */
#include <memory>

#include "RecordedPicture.h"
#include "ViewerFixture.h"
#include "ViewerTestUtil.h"
#include "WidgetTestUtil.h"
#include "views/viewer/FrameViewerOne.h"
#include "views/viewer/FrameViewerThree.h"
#include "views/menu/FrameTabSub.h"
#include "views/common/ViewRegistry.h"

namespace {

class ViewersTest : public ViewerFixture {
 protected:
  // The new viewer is built before View.reset deletes the old one, so counts taken after Make
  // reflect only the new viewer's panes. The wait for exposure lets pointer and wheel tests find
  // real window positions.
  template <class V>
  V* Make() {
    auto* view = new V(nullptr);
    View.reset(view);
    view->resize(1086, 644);
    view->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(view));
    return view;
  }
  // Unrecord runs first, then View is destroyed before ViewerFixture::TearDown, so every pane
  // leaves Center before the fixture's own cleanup.
  void TearDown() override {
    Unrecord();
    View.reset();
    ViewerFixture::TearDown();
  }
  // Held as QWidget so that either viewer type fits; a test may reset it early to check what
  // destruction undoes.
  std::unique_ptr<QWidget> View;
};

// Flattens the grid row by row (row 0 left to right, then row 1…), giving 10 panes for one-up and
// 6 for three-up.
template <class V>
std::vector<TFrameViewer*> Panes(V* viewer) {
  std::vector<TFrameViewer*> panes;
  for (auto& row : viewer->FrameViewer)
    for (TFrameViewer* pane : row) panes.push_back(pane);
  return panes;
}

TEST_F(ViewersTest, OneUpBuildsFiveRowsOfTwoPanesOneGroupEach) {
  TFrameViewerOne* viewer = Make<TFrameViewerOne>();
  // One IViewerListener per pane (5 rows × 2) and a single wheel control for the whole viewer.
  EXPECT_EQ(Center.Count<IViewerListener>(), 10u);
  EXPECT_EQ(Center.Count<IViewerWheelControl>(), 1u);
  TLayout* content = viewer->VertScrollBox->Content();
  EXPECT_EQ(viewer->VertScrollBox->Height(), 614);  // bottom margin 30
  for (int r = 0; r < 5; ++r) {
    EXPECT_EQ(viewer->ScaledLayoutContainer[r]->Name(), QString("ScaledLayout%1Container").arg(r));
    const QPointF rowTop = content->AbsoluteToLocal(viewer->ScaledLayoutContainer[r]->LocalToAbsolute(QPointF(0, 0)));
    // Row pitch 562 is the pane height 552 plus a 10 gap, so row 4 starts at 10 + 2248 = 2258.
    EXPECT_NEAR(rowTop.y(), 10 + 562 * r, 1e-6);
    for (int c = 0; c < 2; ++c) {
      TFrameViewer* pane = viewer->FrameViewer[r][c];
      EXPECT_EQ(pane->Name(), QString("FrameViewer%1%2").arg(r).arg(c));
      EXPECT_EQ(pane->GroupNum(), r);
      EXPECT_EQ(QSizeF(pane->Width(), pane->Height()), QSizeF(368, 552));
      const QPointF inRow = viewer->ScaledLayoutContainer[r]->AbsoluteToLocal(pane->LocalToAbsolute(QPointF(0, 0)));
      // Pane width 368 plus a 20 gap gives the 388 column step.
      EXPECT_NEAR(inRow.x(), 157 + 388 * c, 1e-6);
      // The large button: centred, raised by 30.
      EXPECT_EQ(pane->TavImageButtonOpenImage->Y(), (552 - 30 - 46) / 2.0);
    }
  }
  // The last row ends at 2258 + 552 = 2810; less the 614 viewport, the list scrolls to 2196 at
  // most.
  EXPECT_NEAR(viewer->VertScrollBox->MaxViewportPositionY(), 2258 + 552 - 614, 1e-6);
  View.reset();
  // Destroying the viewer must take every pane and the wheel control out of Center.
  EXPECT_EQ(Center.Count<IViewerListener>(), 0u);
  EXPECT_EQ(Center.Count<IViewerWheelControl>(), 0u);
}

TEST_F(ViewersTest, OneUpRowTwoZoomsTogetherAndAlone) {
  TFrameViewerOne* viewer = Make<TFrameViewerOne>();
  // One notch up on pane [2][0] adds 0.5. The whole of group 2 follows it to 1.5, while the other
  // rows stay at 1.
  viewer->FrameViewer[2][0]->LayoutContainerMouseWheel(120);
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 2; ++c)
      EXPECT_FLOAT_EQ(viewer->FrameViewer[r][c]->ImageExpansionScale(), r == 2 ? 1.5f : 1.0f) << r << c;
}

TEST_F(ViewersTest, ThreeUpMiddlePaneDragMovesItsRow) {
  TFrameViewerThree* viewer = Make<TFrameViewerThree>();
  EXPECT_EQ(Center.Count<IViewerListener>(), 6u);
  EXPECT_EQ(Center.Count<IViewerWheelControl>(), 0u);
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c) {
      TFrameViewer* pane = viewer->FrameViewer[r][c];
      EXPECT_EQ(pane->GroupNum(), r);
      EXPECT_EQ(QSizeF(pane->Width(), pane->Height()), QSizeF(202, 303));
      const QPointF at = viewer->ScaledLayout1->AbsoluteToLocal(pane->LocalToAbsolute(QPointF(0, 0)));
      // 616 is three 202-wide panes with two 5 gaps, so the block starts at (1086 − 616) / 2 = 235
      // and steps by 207.
      EXPECT_NEAR(at.x(), (1086 - 616) / 2.0 + 207 * c, 1e-6) << r << c;
      EXPECT_NEAR(at.y(), 308 * r, 1e-6) << r << c;
    }
  Notify<IViewerListener>(&IViewerListener::SetImageScale, 1, 3.0f);
  // Row 0 is zoomed as well. Its staying at the origin after the drag shows that the move is
  // shared by group, not by zoom level.
  Notify<IViewerListener>(&IViewerListener::SetImageScale, 0, 3.0f);
  TViewerImage* middle = viewer->FrameViewer[1][1]->ImageViewer;
  Enter(middle);
  Press(middle, QPointF(100, 150));
  for (int i = 0; i < 40; ++i) Move(middle, QPointF(60, 100));
  Release(middle, QPointF(60, 100));
  const QPointF moved = viewer->FrameViewer[1][1]->Zoom().Position();
  // The pointer travels from (100, 150) to (60, 100), and the pane's position moves by that same
  // (−40, −50).
  EXPECT_NEAR(moved.x(), -40, 1e-3);
  EXPECT_NEAR(moved.y(), -50, 1e-3);
  EXPECT_EQ(viewer->FrameViewer[1][0]->Zoom().Position(), moved);
  EXPECT_EQ(viewer->FrameViewer[1][2]->Zoom().Position(), moved);
  for (TFrameViewer* pane : viewer->FrameViewer[0]) EXPECT_EQ(pane->Zoom().Position(), QPointF(0, 0));
}

// The wheel zooms over a pane and leaves the list still; over the gap between
// panes it scrolls the list.
TEST_F(ViewersTest, OneUpWheelZoomsInAPaneAndScrollsElsewhere) {
  TFrameViewerOne* viewer = Make<TFrameViewerOne>();
  TVertScrollBox* box = viewer->VertScrollBox;
  QWindow* window = viewer->windowHandle();
  const QPoint onPane = WindowPoint(viewer->FrameViewer[0][0]->ImageViewer, QPointF(100, 100));
  QTest::mouseMove(window, onPane);
  // With the pointer on a pane, the list turns off its own wheel scrolling; the test waits for
  // that before sending wheel events.
  ASSERT_TRUE(WaitFor([&] { return box->DisableMouseWheel(); }));
  // Down over the pane: a zoom step out, and the list (which could scroll
  // down) stays.
  WheelAt(viewer, onPane, -120);
  // One notch down from 1 halves to 0.5; two notches up then give 1.5, so each notch is a 0.5
  // step.
  EXPECT_FLOAT_EQ(viewer->FrameViewer[0][0]->ImageExpansionScale(), 0.5f);
  EXPECT_EQ(box->ViewportPositionY(), 0);
  WheelAt(viewer, onPane, 120);
  WheelAt(viewer, onPane, 120);
  EXPECT_FLOAT_EQ(viewer->FrameViewer[0][0]->ImageExpansionScale(), 1.5f);
  EXPECT_EQ(box->ViewportPositionY(), 0);

  // x = 535 is 10 past the right edge of column 0, in the middle of the 20 gap between the two
  // columns.
  const QPoint gap(157 + 368 + 10, 300);
  QTest::mouseMove(window, gap);
  ASSERT_TRUE(WaitFor([&] { return !box->DisableMouseWheel(); }));
  WheelAt(viewer, gap, -120);
  EXPECT_EQ(box->ViewportPositionY(), TVertScrollBox::WheelStep);
  EXPECT_FLOAT_EQ(viewer->FrameViewer[0][0]->ImageExpansionScale(), 1.5f);
}

// In the three-up viewer each pane shows the record of its own picture when
// the pointer is on it, and only that pane; an empty pane and a picture
// without a record show none.
TEST_F(ViewersTest, ThreeUpShowsTheRecordOfThePictureUnderThePointer) {
  TFrameViewerThree* viewer = Make<TFrameViewerThree>();
  // nullptr leaves the pane empty; an empty string gives a picture written without a record; any
  // other value becomes the record's Shutter text.
  const char* shutters[2][3] = {{"1/60", "1/125", nullptr}, {"1/100", "1/160", ""}};
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c) {
      if (!shutters[r][c]) continue;  // left empty
      std::optional<TShotRecord> record;
      if (*shutters[r][c]) {
        record.emplace();
        record->Mode = r == 0 ? "Sulo" : "Portrait";
        record->Settings = {{"Shutter", 0, shutters[r][c]}};
      }
      const QString file = QString::fromStdString(File(("p" + std::to_string(r) + std::to_string(c) + ".jpg").c_str()));
      ASSERT_TRUE(WriteRecordedPicture(file, record, true));
      viewer->FrameViewer[r][c]->OpenPicture(file);
    }
  QWindow* window = viewer->windowHandle();
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c) {
      SCOPED_TRACE(testing::Message() << "pane " << r << c);
      TFrameViewer* hovered = viewer->FrameViewer[r][c];
      QTest::mouseMove(window, WindowPoint(hovered->ImageViewer, QPointF(100, 150)));
      const bool shows = shutters[r][c] && *shutters[r][c];
      // Only the pane under the pointer, once the one before has been left.
      EXPECT_TRUE(WaitFor([&] {
        for (TFrameViewer* pane : Panes(viewer))
          if (pane->IsRecordShown() != (pane == hovered && shows)) return false;
        return true;
      }));
      if (shows)
        EXPECT_EQ(hovered->RecordText(), QString::fromUtf8("모드  %1\n촬영 일시  2026-03-14 10:22:05\nTv %2")
                                             .arg(r == 0 ? "Sulo" : "Portrait", shutters[r][c]));
      else
        EXPECT_EQ(hovered->RecordText(), QString());
    }
}

// Each viewer starts with empty panes at zoom 1 and hidden lines, whatever
// the one before it showed.
TEST_F(ViewersTest, SwitchingViewersGivesFreshPanes) {
  const QString file = QString::fromStdString(File("p.jpg"));
  ASSERT_TRUE(SaveJpeg(Quadrants(320, 240), file));
  // Loads every pane, zooms group 0 to 2.5 and shows the guide lines, so that any state carried
  // over into the next viewer would show.
  auto dirty = [&](auto* viewer) {
    for (TFrameViewer* pane : Panes(viewer)) pane->OpenPicture(file);
    Notify<IViewerListener>(&IViewerListener::SetImageScale, 0, 2.5f);
    Notify<IViewerListener>(&IViewerListener::ToggleGuideLine);
  };
  auto fresh = [&](auto* viewer) {
    for (TFrameViewer* pane : Panes(viewer)) {
      EXPECT_FALSE(pane->ImageViewer->HasPicture());
      EXPECT_FLOAT_EQ(pane->ImageExpansionScale(), 1.0f);
      EXPECT_EQ(pane->Zoom().Position(), QPointF(0, 0));
      EXPECT_FALSE(pane->IsGuideLineVisible());
      EXPECT_FALSE(pane->TavImageButtonOpenImage->isHidden());
    }
  };
  dirty(Make<TFrameViewerOne>());
  auto* three = Make<TFrameViewerThree>();
  // Six, not 16: the one-up's panes left Center when Make replaced it.
  EXPECT_EQ(Center.Count<IViewerListener>(), 6u);
  fresh(three);
  dirty(three);
  auto* one = Make<TFrameViewerOne>();
  EXPECT_EQ(Center.Count<IViewerListener>(), 10u);
  fresh(one);
}

}  // namespace

// Through the sub-menu, as the operator switches: the old viewer's panes leave
// the bus and only the new viewer's fresh panes answer.
TEST_F(ViewersTest, TheSubMenuSwitchesTheRealViewers) {
  // The sub-menu builds its viewers by these registered names.
  TViewRegistry::Register<TFrameViewerOne>("TFrameViewerOne");
  TViewRegistry::Register<TFrameViewerThree>("TFrameViewerThree");
  TControl window;
  window.SetSize(1086, 710);
  auto* sub = new TFrameTabSub(&window);
  sub->SetAlign(TAlignLayout::Client);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // Opening the Viewer tab shows the one-up viewer, as the counts of 10 listeners and 1 wheel
  // control show.
  sub->setSubTab("Viewer");
  EXPECT_EQ(Center.Count<IViewerListener>(), 10u);
  EXPECT_EQ(Center.Count<IViewerWheelControl>(), 1u);
  Click(sub->TavImageButtonViewerThree);
  // Counts are taken after posted deferred deletions run, so an old viewer released through
  // deleteLater is already gone and out of Center.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(Center.Count<IViewerListener>(), 6u);
  EXPECT_EQ(Center.Count<IViewerWheelControl>(), 0u);
  auto* three = sub->LayoutContent->findChild<TFrameViewerThree*>();
  ASSERT_TRUE(three);
  for (TFrameViewer* pane : Panes(three)) EXPECT_FLOAT_EQ(pane->ImageExpansionScale(), 1.0f);
  Click(sub->TavImageButtonViewerOne);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(Center.Count<IViewerListener>(), 10u);
}
