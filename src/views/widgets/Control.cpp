// Controls placed and sized in design units: geometry, alignment of children,
// opacity and painting. Pointer input is in ControlPointer.cpp.
#include "views/widgets/Control.h"

#include <QChildEvent>
#include <QPainter>
#include <cmath>

#include "views/widgets/ErrorHook.h"

TControl::TControl(QWidget* parent) : QWidget(parent) {
  // Move events also arrive with no button held; the hover tracking of controls that take no input
  // of their own depends on them.
  setMouseTracking(true);
  // A control made inside a parent control takes its place at once.
  GeometryChanged();
}

// Null when the parent widget is not a TControl, or when there is no parent. Origin, scale and
// alignment all branch on this.
TControl* TControl::ParentControl() const { return qobject_cast<TControl*>(parentWidget()); }

// Each geometry setter stores its value and calls GeometryChanged. No setter moves the widget
// itself.
void TControl::SetBounds(qreal x, qreal y, qreal width, qreal height) {
  FPosition = QPointF(x, y);
  FSize = QSizeF(width, height);
  GeometryChanged();
}

void TControl::SetPosition(qreal x, qreal y) {
  FPosition = QPointF(x, y);
  GeometryChanged();
}

void TControl::SetSize(qreal width, qreal height) {
  FSize = QSizeF(width, height);
  GeometryChanged();
}

// Scale applies to this control and everything inside it, while FSize stays in unscaled units. For
// example, a width of 100 at scale 2 inside a parent at scale 1.5 covers 300 pixels.
void TControl::SetScale(qreal sx, qreal sy) {
  FScale = QPointF(sx, sy);
  GeometryChanged();
}

// Multiplies the scales up the chain of TControl parents and stops at the first parent that is not
// a TControl.
QPointF TControl::AbsoluteScale() const {
  QPointF s = FScale;
  if (TControl* p = ParentControl()) {
    const QPointF ps = p->AbsoluteScale();
    s = QPointF(s.x() * ps.x(), s.y() * ps.y());
  }
  return s;
}

void TControl::SetAlign(TAlignLayout align) {
  FAlign = align;
  GeometryChanged();
}

void TControl::SetMargins(qreal left, qreal top, qreal right, qreal bottom) {
  FMargins = QMarginsF(left, top, right, bottom);
  GeometryChanged();
}

void TControl::SetOpacity(qreal opacity) {
  FOpacity = opacity;
  update();
  // Descendants are repainted as well, because each of them multiplies this opacity into its own.
  for (QWidget* w : findChildren<QWidget*>()) w->update();
}

// Unlike the scale, this walks every ancestor widget and skips any that is not a TControl. A
// control at 0.5 inside one at 0.5 paints at 0.25.
qreal TControl::AbsoluteOpacity() const {
  qreal o = FOpacity;
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (auto* c = qobject_cast<TControl*>(w)) o *= c->FOpacity;
  return o;
}

// Gives the control's top-left in window pixels. Under a TControl parent it is the parent's origin
// plus the position scaled by the parent. For example, parent origin (10,20) at scale 2 with
// position (5,5) gives (20,30). Under a plain widget the position is added unscaled.
QPointF TControl::AbsoluteOrigin() const {
  if (TControl* p = ParentControl()) {
    const QPointF po = p->AbsoluteOrigin();
    const QPointF ps = p->AbsoluteScale();
    return QPointF(po.x() + FPosition.x() * ps.x(), po.y() + FPosition.y() * ps.y());
  }
  if (isWindow()) return QPointF(0, 0);
  QPointF base(0, 0);
  if (QWidget* pw = parentWidget()) base = pw->mapTo(window(), QPoint(0, 0));
  return base + FPosition;
}

QPointF TControl::LocalToAbsolute(QPointF local) const {
  const QPointF o = AbsoluteOrigin();
  const QPointF s = AbsoluteScale();
  return QPointF(o.x() + local.x() * s.x(), o.y() + local.y() * s.y());
}

QPointF TControl::AbsoluteToLocal(QPointF absolute) const {
  const QPointF o = AbsoluteOrigin();
  const QPointF s = AbsoluteScale();
  return QPointF((absolute.x() - o.x()) / s.x(), (absolute.y() - o.y()) / s.y());
}

// An aligned child's place is set by its parent, so the parent realigns all of its children, this
// one included. A control that is not aligned applies its own geometry directly.
void TControl::GeometryChanged() {
  TControl* p = ParentControl();
  if (p && FAlign != TAlignLayout::None)
    p->Realign();
  else
    ApplyGeometry();
}

void TControl::Realign() { ApplyGeometry(); }

// The outer rect is in the parent's units and includes this control's scale; the size is stored
// unscaled and clamped at zero. For example, an outer width of 200 at scale 2 stores 100. Nothing
// is moved here; ApplyGeometry does that afterwards.
void TControl::PlaceAligned(const QRectF& outer) {
  FPosition = outer.topLeft();
  FSize = QSizeF(std::max<qreal>(0, outer.width() / FScale.x()), std::max<qreal>(0, outer.height() / FScale.y()));
}

void TControl::ApplyGeometry() {
  const QPointF o = AbsoluteOrigin();
  const QPointF s = AbsoluteScale();
  // Each edge is rounded on its own, so neighbours sharing an edge meet without a gap. For
  // example, origin 10.4 with width 20.3 gives left 10 and right 31, so the width is 21.
  const int left = qRound(o.x());
  const int top = qRound(o.y());
  const int right = qRound(o.x() + FSize.width() * s.x());
  const int bottom = qRound(o.y() + FSize.height() * s.y());
  // Marks the resize as coming from here, so resizeEvent does not read the size back into FSize.
  FApplying = true;
  if (isWindow()) {
    resize(std::max(0, right - left), std::max(0, bottom - top));
  } else {
    // setGeometry works relative to the parent widget, so the parent's rounded window origin is
    // subtracted.
    QPoint base(0, 0);
    if (TControl* p = ParentControl()) {
      const QPointF po = p->AbsoluteOrigin();
      base = QPoint(qRound(po.x()), qRound(po.y()));
    } else if (QWidget* pw = parentWidget()) {
      base = pw->mapTo(window(), QPoint(0, 0));
    }
    setGeometry(left - base.x(), top - base.y(), std::max(0, right - left), std::max(0, bottom - top));
  }
  FApplying = false;
  // Children are placed first and then each applies its own geometry, so the whole tree updates
  // depth-first.
  AlignChildren();
  for (QObject* child : children())
    if (auto* c = qobject_cast<TControl*>(child)) c->ApplyGeometry();
  update();
}

void TControl::AlignChildren() {
  QRectF rest(QPointF(0, 0), FSize);
  auto place = [](TControl* c, QRectF r) { c->PlaceAligned(r); };
  QList<TControl*> controls;
  for (QObject* child : children())
    if (auto* c = qobject_cast<TControl*>(child); c && c->FAlign != TAlignLayout::None && !c->isHidden()) controls.append(c);
  // Bands first, in order, then what fills the rest.
  for (TControl* c : controls) {
    const QMarginsF m = c->FMargins;
    const QSizeF outer(c->FSize.width() * c->FScale.x(), c->FSize.height() * c->FScale.y());
    switch (c->FAlign) {
      case TAlignLayout::Top:
        place(c, QRectF(rest.left() + m.left(), rest.top() + m.top(), rest.width() - m.left() - m.right(), outer.height()));
        // A Top band of height 40 with margins of 5 above and below sits at y 5 and moves the top
        // of the remaining area to 50.
        rest.setTop(rest.top() + outer.height() + m.top() + m.bottom());
        break;
      case TAlignLayout::Bottom:
        place(c, QRectF(rest.left() + m.left(), rest.bottom() - m.bottom() - outer.height(), rest.width() - m.left() - m.right(),
                        outer.height()));
        rest.setBottom(rest.bottom() - outer.height() - m.top() - m.bottom());
        break;
      case TAlignLayout::Left:
        place(c, QRectF(rest.left() + m.left(), rest.top() + m.top(), outer.width(), rest.height() - m.top() - m.bottom()));
        rest.setLeft(rest.left() + outer.width() + m.left() + m.right());
        break;
      case TAlignLayout::Right:
        place(c, QRectF(rest.right() - m.right() - outer.width(), rest.top() + m.top(), outer.width(),
                        rest.height() - m.top() - m.bottom()));
        rest.setRight(rest.right() - outer.width() - m.left() - m.right());
        break;
      default:
        break;
    }
  }
  // The second pass runs only after every band is placed, so Client and Center get what the bands
  // leave. Contents ignores the bands and takes the whole area.
  for (TControl* c : controls) {
    const QMarginsF m = c->FMargins;
    const QSizeF outer(c->FSize.width() * c->FScale.x(), c->FSize.height() * c->FScale.y());
    switch (c->FAlign) {
      case TAlignLayout::Client:
        place(c, rest.marginsRemoved(m));
        break;
      case TAlignLayout::Center: {
        // Centred in what is left once its margins are taken off.
        const QRectF area = rest.marginsRemoved(m);
        place(c, QRectF(area.center().x() - outer.width() / 2, area.center().y() - outer.height() / 2, outer.width(),
                        outer.height()));
        break;
      }
      case TAlignLayout::Contents:
        place(c, QRectF(QPointF(0, 0), FSize).marginsRemoved(m));
        break;
      default:
        break;
    }
  }
}

// Does nothing by default; drawing controls override it.
void TControl::Paint(QPainter&) {}

// Paints in the control's own unscaled units with its combined opacity.
void TControl::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
  const QPointF o = AbsoluteOrigin();
  const QPointF s = AbsoluteScale();
  // The widget starts at the rounded origin; draw from the exact one.
  painter.translate(o.x() - qRound(o.x()), o.y() - qRound(o.y()));
  painter.scale(s.x(), s.y());
  painter.setOpacity(AbsoluteOpacity());
  Guarded([&] { Paint(painter); });
}


bool TControl::event(QEvent* event) {
  // Hidden controls take no place in their parent's alignment.
  if ((event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent) && FAlign != TAlignLayout::None)
    if (TControl* p = ParentControl()) p->Realign();
  return QWidget::event(event);
}

void TControl::childEvent(QChildEvent* event) {
  QWidget::childEvent(event);
  // A removed child of any kind triggers a realign, but only an added TControl does. Realign
  // applies this control's geometry, which aligns the children again.
  if (event->removed() || (event->added() && qobject_cast<TControl*>(event->child()))) Realign();
}

void TControl::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::EnabledChange) update();
  // A new parent changes the origin, the scale and who aligns the control.
  if (event->type() == QEvent::ParentChange) GeometryChanged();
}

void TControl::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Only a control that is not placed by a parent control takes its size
  // from outside (a window, or a control inside a plain widget).
  if (FApplying || ParentControl()) return;
  const QPointF s = AbsoluteScale();
  // For example, a window 800 pixels wide at scale 2 gets a width of 400.
  FSize = QSizeF(width() / s.x(), height() / s.y());
  AlignChildren();
  for (QObject* child : children())
    if (auto* c = qobject_cast<TControl*>(child)) c->ApplyGeometry();
}

// Pointer input reaching a layout is passed on to the control beneath it.
TLayout::TLayout(QWidget* parent) : TControl(parent) { FHitTest = false; }

TRectangle::TRectangle(QWidget* parent) : TControl(parent) {}

void TRectangle::SetFillColor(QColor color) {
  FFill = color;
  update();
}

void TRectangle::SetStrokeColor(QColor color) {
  FStroke = color;
  update();
}

void TRectangle::SetCornerRadius(qreal radius) {
  FRadius = radius;
  update();
}

void TRectangle::Paint(QPainter& painter) {
  painter.setPen(Qt::NoPen);
  painter.setBrush(FFill);
  if (FRadius > 0)
    painter.drawRoundedRect(BoundsRect(), FRadius, FRadius);
  else
    painter.fillRect(BoundsRect(), FFill);
  if (FStroke.isValid()) {
    painter.setPen(QPen(FStroke, 1));
    painter.setBrush(Qt::NoBrush);
    // The 1-unit stroke is inset by half a unit, so it falls inside the bounds.
    painter.drawRoundedRect(BoundsRect().adjusted(0.5, 0.5, -0.5, -0.5), FRadius, FRadius);
  }
}

// Children are laid out at a fixed original size, and the whole is then scaled to fit whatever
// outer rect it is given.
TScaledLayout::TScaledLayout(QWidget* parent) : TControl(parent) { FHitTest = false; }

void TScaledLayout::SetOriginalSize(qreal width, qreal height) {
  // The current outer size is taken before the original size changes, so the control keeps its
  // footprint and only its scale changes.
  const QSizeF outer(FSize.width() * FScale.x(), FSize.height() * FScale.y());
  FOriginalSize = QSizeF(width, height);
  SetOuterBounds(FPosition.x(), FPosition.y(), outer.width(), outer.height());
}

void TScaledLayout::SetOuterBounds(qreal x, qreal y, qreal width, qreal height) {
  PlaceAligned(QRectF(x, y, width, height));
  GeometryChanged();
}

void TScaledLayout::PlaceAligned(const QRectF& outer) {
  FPosition = outer.topLeft();
  FSize = FOriginalSize;
  const qreal ow = FOriginalSize.width() > 0 ? FOriginalSize.width() : 1;
  const qreal oh = FOriginalSize.height() > 0 ? FOriginalSize.height() : 1;
  // Each axis is scaled separately, so the aspect ratio may change. For example, an outer 400x300
  // over an original 200x100 gives scale (2,3). A zero original dimension counts as 1, so an outer
  // width of 50 then gives scale 50 over a size of 0.
  FScale = QPointF(outer.width() / ow, outer.height() / oh);
}
