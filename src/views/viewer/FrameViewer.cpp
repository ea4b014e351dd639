/*
 * A picture pane that opens a picture from a file dialog or a drop, then zooms and pans it. It can
 * show two draggable guide lines and overlays the shot record read from the picture. FZoom holds
 * the requested and displayed scale and the position, and ShowZoom copies them into ImageViewer.
 * Zoom, pan and line moves are broadcast through IViewerListener with FGroupNum, so every pane of
 * a group follows. Each pane, including the sender, applies moves and drag starts only for its own
 * group. Pointer flags for the container, the picture and the header decide the record's
 * visibility and are sent to the hosts as a wheel lock.
 */
#include "views/viewer/FrameViewer.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QStringList>
#include <QMimeData>
#include <QUrl>
#include <QWheelEvent>
#include <algorithm>
#include <optional>

#include "configuration/Configuration.h"
#include "views/common/Dialogs.h"
#include "views/common/GuideLines.h"
#include "views/widgets/ErrorHook.h"

// Q_INIT_RESOURCE may not be used inside a namespace, so it is wrapped at file scope.
static void InitViewerArtwork() { Q_INIT_RESOURCE(viewer); }

namespace {
constexpr QRgb GuideLineColor = 0xFF72CBD1;
constexpr qreal OpenButtonWidth = 193;
constexpr qreal OpenButtonHeight = 46;
// The record's box: the shooting view's notice, smaller.
constexpr qreal RecordMargin = 8;
constexpr qreal RecordPadding = 6;
constexpr qreal RecordFontSize = 12;

void LoadButton(TTavImageButton* button, const QString& name) {
  button->BitmapDefault().LoadFromFile(":/images/viewer/" + name + ".svg");
  button->BitmapMouseOver().LoadFromFile(":/images/viewer/" + name + "_over.svg");
  button->BitmapPressed().LoadFromFile(":/images/viewer/" + name + "_pressed.svg");
  button->setCursor(Qt::PointingHandCursor);
}

// The record as the operator reads it, a line a subject; what the record
// lacks is left out.
QString RecordLines(const TShotSummary& r) {
  // The mode line is always present. Every other part appears only when its field is non-empty.
  // Shutter "1/125" and ISO "100" without an aperture give one line: "Tv 1/125  ·  ISO 100".
  const auto q = [](const std::string& s) { return QString::fromStdString(s); };
  QStringList lines;
  lines << QString::fromUtf8("모드  ") + q(r.Mode);
  if (!r.Taken.empty()) lines << QString::fromUtf8("촬영 일시  ") + q(r.Taken);
  QStringList exposure;
  if (!r.Shutter.empty()) exposure << "Tv " + q(r.Shutter);
  if (!r.Diaphragm.empty()) exposure << "Av " + q(r.Diaphragm);
  if (!r.ISO.empty()) exposure << "ISO " + q(r.ISO);
  if (!exposure.isEmpty()) lines << exposure.join(QString::fromUtf8("  ·  "));
  if (!r.WhiteBalance.empty())
    lines << QString::fromUtf8("화이트 밸런스  ") + q(r.WhiteBalance) +
                 (r.ColorTemperature.empty() ? QString() : " " + q(r.ColorTemperature) + " K");
  if (!r.Lighting.empty())
    lines << QString::fromUtf8("조명  ") + q(r.Lighting) +
                 (r.LightsOff || r.LightingBrightness.empty()
                      ? QString()
                      : QString::fromUtf8("  ·  밝기 ") + q(r.LightingBrightness));
  return lines.join('\n');
}

// Non-local URLs are skipped. Null data, or data with no local file, gives an empty string, which
// callers treat as nothing to open.
QString FirstLocalFile(const QMimeData* data) {
  if (!data || !data->hasUrls()) return QString();
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) return url.toLocalFile();
  return QString();
}
}  // namespace

TFrameViewer::TFrameViewer(QWidget* owner) : TFrame(owner, "TFrameViewer", 368, 552) {
  // A function-local static runs its initializer once per process, so resources are registered
  // once however many panes are built.
  static const bool artwork = (InitViewerArtwork(), true);
  (void)artwork;

  LayoutContainer = new TLayout(this);
  LayoutContainer->SetName("LayoutContainer");
  LayoutContainer->SetAlign(TAlignLayout::Contents);

  RectangleBG = new TRectangle(LayoutContainer);
  RectangleBG->SetName("RectangleBG");
  RectangleBG->SetAlign(TAlignLayout::Contents);
  RectangleBG->SetFillColor(QColor::fromRgba(0xFF323232));

  // A child widget is clipped to its parent: the zoomed picture never draws
  // outside the pane.
  LayoutImageContainer = new TLayout(LayoutContainer);
  LayoutImageContainer->SetName("LayoutImageContainer");
  LayoutImageContainer->SetAlign(TAlignLayout::Contents);

  ImageViewer = new TViewerImage(LayoutImageContainer);
  ImageViewer->SetName("ImageViewer");
  ImageViewer->SetAlign(TAlignLayout::Contents);

  // Positioned by LayoutPane, not by alignment, so it can stay centred above the bottom margin.
  TavImageButtonOpenImage = new TTavImageButton(LayoutContainer);
  TavImageButtonOpenImage->SetName("TavImageButtonOpenImage");
  TavImageButtonOpenImage->SetSize(OpenButtonWidth, OpenButtonHeight);
  LoadButton(TavImageButtonOpenImage, "open_image");

  LayoutGrid = new TLayout(LayoutContainer);
  LayoutGrid->SetName("LayoutGrid");
  LayoutGrid->SetAlign(TAlignLayout::Contents);
  LayoutGrid->hide();

  // From LayoutPane's bounds, RectangleX is the full-width horizontal line and RectangleY the
  // full-height vertical one, each 1 pixel thick.
  RectangleX = new TRectangle(LayoutGrid);
  RectangleX->SetName("RectangleX");
  RectangleX->SetFillColor(QColor::fromRgba(GuideLineColor));
  RectangleY = new TRectangle(LayoutGrid);
  RectangleY->SetName("RectangleY");
  RectangleY->SetFillColor(QColor::fromRgba(GuideLineColor));

  // Created after the lines, so it stacks above them and receives the pointer events that drag
  // them.
  RectangleGridBG = new TRectangle(LayoutGrid);
  RectangleGridBG->SetName("RectangleGridBG");
  RectangleGridBG->SetAlign(TAlignLayout::Contents);
  RectangleGridBG->SetFillColor(Qt::transparent);

  // A child of the frame rather than the container, so the event filter tracks header enter and
  // leave separately.
  LayoutHeader = new TLayout(this);
  LayoutHeader->SetName("LayoutHeader");
  LayoutHeader->SetHeight(40);
  LayoutHeader->SetAlign(TAlignLayout::Top);

  TavImageButtonOpenImageSmall = new TTavImageButton(LayoutHeader);
  TavImageButtonOpenImageSmall->SetName("TavImageButtonOpenImageSmall");
  TavImageButtonOpenImageSmall->SetSize(60, 30);
  TavImageButtonOpenImageSmall->SetMargins(0, 10, 10, 0);
  TavImageButtonOpenImageSmall->SetAlign(TAlignLayout::Right);
  LoadButton(TavImageButtonOpenImageSmall, "open_image_small");
  TavImageButtonOpenImageSmall->hide();

  // Over everything but the header, invisible to the pointer: the controls
  // beneath keep it, and the pane its enter and leave.
  RectangleRecord = new TRectangle(LayoutContainer);
  RectangleRecord->SetName("RectangleRecord");
  RectangleRecord->SetFillColor(QColor(0x32, 0x32, 0x32, 0xE6));
  RectangleRecord->SetCornerRadius(6);
  RectangleRecord->SetHitTest(false);
  RectangleRecord->setAttribute(Qt::WA_TransparentForMouseEvents);
  RectangleRecord->hide();
  LabelRecord = new TLabel(RectangleRecord);
  LabelRecord->SetName("LabelRecord");
  LabelRecord->SetAlign(TAlignLayout::Contents);
  // Horizontal padding is 2 larger than vertical.
  LabelRecord->SetMargins(RecordPadding + 2, RecordPadding, RecordPadding + 2, RecordPadding);
  LabelRecord->SetFontColor(Qt::white);
  LabelRecord->SetFontSize(RecordFontSize);
  LabelRecord->SetTextAlign(Qt::AlignLeft | Qt::AlignTop);
  LabelRecord->SetWordWrap(true);

  TavImageButtonOpenImage->OnClick = [this](TControl* s) { TavImageButtonOpenImageClick(s); };
  TavImageButtonOpenImageSmall->OnClick = [this](TControl* s) { TavImageButtonOpenImageSmallClick(s); };
  ImageViewer->OnDblClick = [this](TControl* s) { ImageViewerDblClick(s); };
  ImageViewer->OnMouseDown = [this](TControl* s, Qt::MouseButton b, Qt::KeyboardModifiers m, qreal x, qreal y) {
    ImageViewerMouseDown(s, b, m, x, y);
  };
  ImageViewer->OnMouseMove = [this](TControl* s, Qt::MouseButton b, Qt::KeyboardModifiers m, qreal x, qreal y) {
    ImageViewerMouseMove(s, b, m, x, y);
  };
  ImageViewer->OnMouseUp = [this](TControl* s, Qt::MouseButton b, Qt::KeyboardModifiers m, qreal x, qreal y) {
    ImageViewerMouseUp(s, b, m, x, y);
  };
  ImageViewer->OnMouseEnter = [this](TControl* s) { ImageViewerMouseEnter(s); };
  ImageViewer->OnMouseLeave = [this](TControl* s) { ImageViewerMouseLeave(s); };
  RectangleGridBG->OnMouseDown = [this](TControl* s, Qt::MouseButton b, Qt::KeyboardModifiers m, qreal x, qreal y) {
    RectangleGridBGMouseDown(s, b, m, x, y);
  };
  RectangleGridBG->OnMouseMove = [this](TControl* s, Qt::MouseButton b, Qt::KeyboardModifiers m, qreal x, qreal y) {
    RectangleGridBGMouseMove(s, b, m, x, y);
  };
  RectangleGridBG->OnMouseUp = [this](TControl* s, Qt::MouseButton b, Qt::KeyboardModifiers m, qreal x, qreal y) {
    RectangleGridBGMouseUp(s, b, m, x, y);
  };
  // The filters catch wheel, enter and leave on these two layouts without subclassing them.
  LayoutContainer->installEventFilter(this);
  LayoutHeader->installEventFilter(this);
  setAcceptDrops(true);
  setCursor(Qt::ArrowCursor);

  // Registers only after every control exists, since a notification may touch any of them.
  LayoutPane();
  if (TNotificationCenter::FInstance) TNotificationCenter::FInstance->Add<IViewerListener>(this);
}

TFrameViewer::~TFrameViewer() {
  if (TNotificationCenter::FInstance) TNotificationCenter::FInstance->Remove<IViewerListener>(this);
  // The controls go after this body; nothing they report may reach the pane.
  LayoutContainer->removeEventFilter(this);
  LayoutHeader->removeEventFilter(this);
  // Clears these callbacks so the picture control's own teardown cannot call back into this pane.
  ImageViewer->OnMouseEnter = nullptr;
  ImageViewer->OnMouseLeave = nullptr;
}

// Raises the open button. Its top is at (h - margin - 46) / 2, so with h 552 a margin of 100 moves
// it from 253 to 203.
void TFrameViewer::SetOpenButtonBottomMargin(qreal margin) {
  FOpenButtonBottomMargin = margin;
  LayoutPane();
}

void TFrameViewer::PlaceAligned(const QRectF& outer) {
  TFrame::PlaceAligned(outer);
  LayoutPane();
}

void TFrameViewer::resizeEvent(QResizeEvent* event) {
  TFrame::resizeEvent(event);
  // A pane with a parent control is laid out through PlaceAligned. Only a parentless pane lays out
  // on its own resize.
  if (!ParentControl()) LayoutPane();
}

void TFrameViewer::LayoutPane() {
  const qreal w = Width();
  const qreal h = Height();
  // Centred. With w 368, x = (368 - 193) / 2 = 87.5.
  TavImageButtonOpenImage->SetPosition((w - OpenButtonWidth) / 2, (h - FOpenButtonBottomMargin - OpenButtonHeight) / 2);
  // Once any line has been moved, here or by another pane, a resize only stretches the lines'
  // lengths. Until then they are re-centred: w 368 puts the vertical line at 183.5, so its one
  // pixel spans 183.5 to 184.5.
  if (FLinesPlaced) {
    RectangleX->SetBounds(0, RectangleX->Y(), w, 1);
    RectangleY->SetBounds(RectangleY->X(), 0, 1, h);
  } else {
    RectangleX->SetBounds(0, h / 2 - 0.5, w, 1);
    RectangleY->SetBounds(w / 2 - 0.5, 0, 1, h);
  }
  // The zoom learns the new pane size before ShowZoom applies its displayed scale and position.
  FZoom.SetPaneSize(QSizeF(w, h));
  ShowZoom();
  PlaceRecord();
}

// At the pane's bottom, as high as its lines.
void TFrameViewer::PlaceRecord() {
  const qreal w = std::max<qreal>(0, Width() - 2 * RecordMargin);
  // The width is set first, so the word-wrapped label's TextHeight is measured at the new width.
  RectangleRecord->SetBounds(RecordMargin, RectangleRecord->Y(), w, RectangleRecord->Height());
  const qreal h = LabelRecord->TextHeight() + 2 * RecordPadding;
  // With Width 368 and a text height of 60: w = 352, h = 72, y = 552 - 8 - 72 = 472. Width is
  // clamped to 0 for very narrow panes.
  RectangleRecord->SetBounds(RecordMargin, Height() - RecordMargin - h, w, h);
}

void TFrameViewer::UpdateRecord() {
  const bool pointerOn = FPointerInContainer || FPointerInPicture || FPointerInHeader;
  const bool dragging = FIsImageMoving || FGridXMove || FGridYMove;
  // Shown only while the pointer is in some part of the pane, no picture or line drag is running,
  // and there is text.
  RectangleRecord->setVisible(pointerOn && !dragging && !LabelRecord->Text().isEmpty());
}

void TFrameViewer::ShowZoom() { ImageViewer->SetView(FZoom.Displayed(), FZoom.Position()); }

// The point is (x of the vertical line, y of the horizontal line).
QPointF TFrameViewer::LinePosition() const { return QPointF(RectangleY->X(), RectangleX->Y()); }

void TFrameViewer::SetImageDragState(bool IsDrag) {
  FIsImageMoving = IsDrag;
  setCursor(IsDrag ? Qt::ClosedHandCursor : Qt::ArrowCursor);
  UpdateRecord();
}

Qt::CursorShape TFrameViewer::getCursor(float X, float Y) const {
  return GuideLineCursor(X, Y, RectangleY->X(), RectangleX->Y());
}

void TFrameViewer::FixImagePosition() {
  FZoom.Fix();
  ShowZoom();
}

void TFrameViewer::OpenPicture(const QString& fileName) {
  ImageViewer->LoadFromFile(fileName);
  TavImageButtonOpenImage->hide();
  TavImageButtonOpenImageSmall->show();
  // A picture without a record empties the label, so UpdateRecord keeps the box hidden.
  const std::optional<TShotSummary>& record = ImageViewer->Picture()->Record();
  LabelRecord->SetText(record ? RecordLines(*record) : QString());
  // Sized for the new text before visibility is decided.
  PlaceRecord();
  UpdateRecord();
}

void TFrameViewer::OpenFromDialog() {
  // Pictures are looked for where the booth saves them.
  const std::string folder = TConfiguration::FInstance ? TConfiguration::FInstance->General().SaveLocation : std::string();
  const auto file = Dialogs().OpenFile("", "", folder);
  // A cancelled dialog leaves the current picture as it is.
  if (!file) return;
  OpenPicture(QString::fromStdString(*file));
}

void TFrameViewer::TavImageButtonOpenImageClick(TControl*) { OpenFromDialog(); }
void TFrameViewer::TavImageButtonOpenImageSmallClick(TControl*) { OpenFromDialog(); }

// IViewerListener

void TFrameViewer::ToggleGuideLine() { LayoutGrid->setVisible(LayoutGrid->isHidden()); }

// Marks the lines as placed, so later layouts keep these positions instead of re-centring.
void TFrameViewer::MoveLine(std::int32_t GroupNum, float X, float Y) {
  if (GroupNum != FGroupNum) return;
  FLinesPlaced = true;
  RectangleY->SetPosition(X, RectangleY->Y());
  RectangleX->SetPosition(RectangleX->X(), Y);
}

void TFrameViewer::MoveImage(std::int32_t GroupNum, float X, float Y) {
  // Panning applies only while the displayed scale exceeds 1.
  if (GroupNum != FGroupNum || !(FZoom.Displayed() > 1.0f)) return;
  FZoom.SetPosition(QPointF(X, Y));
  ShowZoom();
}

void TFrameViewer::ImageMovingStart(std::int32_t GroupNum, float X, float Y) {
  // No drag starts while the requested scale is exactly 1. The stored point is the grab in picture
  // coordinates sent by the mouse-down.
  if (GroupNum != FGroupNum || FZoom.Requested() == 1.0f) return;
  FImageFirstClickX = X;
  FImageFirstClickY = Y;
  SetImageDragState(true);
}

void TFrameViewer::SetImageScale(std::int32_t GroupNum, float Scale) {
  // The scale changes only for this group, but the position is fixed and redrawn in every case.
  if (GroupNum == FGroupNum) FZoom.SetRequested(Scale);
  FixImagePosition();
}

// Pointer and wheel

void TFrameViewer::LayoutContainerMouseWheel(int WheelDelta) {
  // A sideways scroll has no vertical part: it is no zoom step.
  if (WheelDelta == 0) return;
  // AfterWheel gives the next requested scale from the current one and the direction, where a
  // positive delta means up. The picture is redrawn when the broadcast SetImageScale reaches this
  // pane.
  FZoom.SetRequested(TViewerZoom::AfterWheel(FZoom.Requested(), WheelDelta > 0));
  Notify<IViewerListener>(&IViewerListener::SetImageScale, FGroupNum, FZoom.Requested());
}

void TFrameViewer::UpdateWheelControl() {
  // Leaving the picture for the open button or the header band is still
  // inside the pane: the list must stay still there too.
  const bool inside = FPointerInContainer || FPointerInPicture || FPointerInHeader;
  // The record's visibility follows the same presence flags as the wheel lock.
  UpdateRecord();
  Notify<IViewerWheelControl>(&IViewerWheelControl::SetWheelDisable, inside);
}

void TFrameViewer::LayoutContainerMouseEnter() {
  FPointerInContainer = true;
  UpdateWheelControl();
}

void TFrameViewer::LayoutContainerMouseLeave() {
  FPointerInContainer = false;
  UpdateWheelControl();
}

void TFrameViewer::ImageViewerDblClick(TControl*) {
  // The scale itself is unchanged here. Re-sending it makes every pane of the group take this
  // scale and fix its position.
  Notify<IViewerListener>(&IViewerListener::SetImageScale, FGroupNum, FZoom.Requested());
}

void TFrameViewer::ImageViewerMouseDown(TControl*, Qt::MouseButton, Qt::KeyboardModifiers, qreal X, qreal Y) {
  // Only broadcasts the grab point, converted to picture coordinates. The drag state is set when
  // ImageMovingStart reaches this pane.
  const QPointF grab = FZoom.ToPicture(QPointF(X, Y));
  Notify<IViewerListener>(&IViewerListener::ImageMovingStart, FGroupNum, static_cast<float>(grab.x()),
                          static_cast<float>(grab.y()));
}

void TFrameViewer::ImageViewerMouseMove(TControl*, Qt::MouseButton, Qt::KeyboardModifiers, qreal X, qreal Y) {
  if (!FIsImageMoving) return;
  // Both points are in picture coordinates. The resulting position is broadcast so the group's
  // other panes pan the same way.
  FZoom.DragStep(QPointF(FImageFirstClickX, FImageFirstClickY), FZoom.ToPicture(QPointF(X, Y)));
  ShowZoom();
  const QPointF p = FZoom.Position();
  Notify<IViewerListener>(&IViewerListener::MoveImage, FGroupNum, static_cast<float>(p.x()), static_cast<float>(p.y()));
}

void TFrameViewer::ImageViewerMouseUp(TControl*, Qt::MouseButton, Qt::KeyboardModifiers, qreal, qreal) {
  SetImageDragState(false);
}

void TFrameViewer::ImageViewerMouseEnter(TControl*) {
  // Crossing the picture's edge ends any picture drag, whether entering or leaving.
  SetImageDragState(false);
  FPointerInPicture = true;
  UpdateWheelControl();
}

void TFrameViewer::ImageViewerMouseLeave(TControl*) {
  SetImageDragState(false);
  FPointerInPicture = false;
  UpdateWheelControl();
}

void TFrameViewer::RectangleGridBGMouseDown(TControl*, Qt::MouseButton, Qt::KeyboardModifiers, qreal X, qreal Y) {
  // The cursor shape set while hovering decides which lines the press grabs. OR-ing keeps a line
  // already held.
  const TGuideLineDrag drag = GuideLineDragFor(cursor().shape());
  FGridYMove = FGridYMove || drag.Vertical;
  FGridXMove = FGridXMove || drag.Horizontal;
  FPositionOldX = static_cast<float>(X);
  FPositionOldY = static_cast<float>(Y);
  UpdateRecord();
}

void TFrameViewer::RectangleGridBGMouseMove(TControl*, Qt::MouseButton, Qt::KeyboardModifiers, qreal X, qreal Y) {
  // With no line held, a move only updates the hover cursor.
  if (!FGridXMove && !FGridYMove) {
    setCursor(getCursor(static_cast<float>(X), static_cast<float>(Y)));
  } else {
    FLinesPlaced = true;
    if (FGridYMove) {
      // Moves by the pointer's change since the last event: a move from x 100 to 110 takes the
      // line from 183.5 to 193.5.
      RectangleY->SetPosition(RectangleY->X() + (X - FPositionOldX), RectangleY->Y());
      FPositionOldX = static_cast<float>(X);
    }
    if (FGridXMove) {
      RectangleX->SetPosition(RectangleX->X(), RectangleX->Y() + (Y - FPositionOldY));
      FPositionOldY = static_cast<float>(Y);
    }
  }
  // The line position is broadcast on every move, hovering included.
  const QPointF lines = LinePosition();
  Notify<IViewerListener>(&IViewerListener::MoveLine, FGroupNum, static_cast<float>(lines.x()),
                          static_cast<float>(lines.y()));
}

void TFrameViewer::RectangleGridBGMouseUp(TControl*, Qt::MouseButton, Qt::KeyboardModifiers, qreal X, qreal Y) {
  // After release the cursor again reflects what the pointer is over.
  setCursor(getCursor(static_cast<float>(X), static_cast<float>(Y)));
  FGridXMove = false;
  FGridYMove = false;
  UpdateRecord();
}

bool TFrameViewer::eventFilter(QObject* watched, QEvent* event) {
  if (watched == LayoutContainer || watched == LayoutHeader) {
    // The header's enter and leave are tracked by their own flag, separate from the container's.
    const bool container = watched == LayoutContainer;
    switch (event->type()) {
      case QEvent::Wheel:
        // Left unhandled, so the wheel also reaches the hosts.
        Guarded([&] { LayoutContainerMouseWheel(static_cast<QWheelEvent*>(event)->angleDelta().y()); });
        break;
      case QEvent::Enter:
        Guarded([&] {
          if (container)
            LayoutContainerMouseEnter();
          else {
            FPointerInHeader = true;
            UpdateWheelControl();
          }
        });
        break;
      case QEvent::Leave:
        Guarded([&] {
          if (container)
            LayoutContainerMouseLeave();
          else {
            FPointerInHeader = false;
            UpdateWheelControl();
          }
        });
        break;
      default:
        break;
    }
  }
  // Every event continues to the base filter, so none is consumed here.
  return TFrame::eventFilter(watched, event);
}

void TFrameViewer::dragEnterEvent(QDragEnterEvent* event) {
  // Drags without a local file are not accepted, so no drop follows for them.
  if (!FirstLocalFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void TFrameViewer::dropEvent(QDropEvent* event) {
  const QString file = FirstLocalFile(event->mimeData());
  // Drops with no local file are ignored without being accepted.
  if (file.isEmpty()) return;
  event->acceptProposedAction();
  Guarded([&] { OpenPicture(file); });
}
