// Pointer input of the controls: which control is under the pointer, the
// forwarding of presses, moves and releases through controls that take no
// input of their own, the hover state and the mouse events.
#include "views/widgets/Control.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QWheelEvent>

#include "views/widgets/ErrorHook.h"

void TControl::SetHitTest(bool hitTest) { FHitTest = hitTest; }

namespace {
QWidget* TargetIn(QWidget* parent, QPoint p) {
  const QObjectList& children = parent->children();
  for (qsizetype i = children.size() - 1; i >= 0; --i) {
    auto* child = qobject_cast<QWidget*>(children[i]);
    if (!child || child->isWindow() || child->isHidden() || child->testAttribute(Qt::WA_TransparentForMouseEvents)) continue;
    const QPoint local = p - child->pos();
    if (!child->rect().contains(local)) continue;
    if (!child->mask().isEmpty() && !child->mask().contains(local)) continue;
    if (QWidget* deeper = TargetIn(child, local)) return deeper;
    if (auto* control = qobject_cast<TControl*>(child); control && !control->HitTest()) continue;
    return child;
  }
  return nullptr;
}
}  // namespace

QWidget* PointerTargetAt(QWidget* window, QPoint windowPos) { return window ? TargetIn(window, windowPos) : nullptr; }

void TControl::SetHoverTarget(QWidget* target, QPointF windowPos) {
  if (target == FHoverTarget) return;
  if (FHoverTarget) {
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(FHoverTarget, &leave);
  }
  FHoverTarget = target;
  if (target) {
    const QPointF local = windowPos - QPointF(target->mapTo(target->window(), QPoint(0, 0)));
    QEnterEvent enter(local, windowPos, target->mapToGlobal(local));
    QCoreApplication::sendEvent(target, &enter);
    setCursor(target->cursor());
  } else {
    unsetCursor();
  }
}

void TControl::ForwardMouse(QMouseEvent* event) {
  const QPointF windowPos = event->position() + QPointF(mapTo(window(), QPoint(0, 0)));
  QWidget* target = nullptr;
  // A move with no button held means the release went elsewhere (a window
  // move by the system, say): the press is over.
  if (event->type() == QEvent::MouseMove && event->buttons() == Qt::NoButton) FPressTarget = nullptr;
  if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
    // The widget beneath takes the press and, as the toolkit's capture
    // would, every move and release until the buttons are up.
    target = PointerTargetAt(window(), windowPos.toPoint());
    FPressTarget = target;
  } else if (FPressTarget) {
    target = FPressTarget;
  } else {
    target = PointerTargetAt(window(), windowPos.toPoint());
    if (event->type() == QEvent::MouseMove) Guarded([&] { SetHoverTarget(target, windowPos); });
  }
  if (event->type() == QEvent::MouseButtonRelease && event->buttons() == Qt::NoButton) FPressTarget = nullptr;
  // A target that does not take the event (disabled, say) hands it on to its
  // parents, which may lead back here: it ends here then.
  if (!target || FForwarding) return;
  const QPointF local = windowPos - QPointF(target->mapTo(target->window(), QPoint(0, 0)));
  QMouseEvent forwarded(event->type(), local, windowPos, event->globalPosition(), event->button(), event->buttons(),
                        event->modifiers());
  FForwarding = true;
  QCoreApplication::sendEvent(target, &forwarded);
  FForwarding = false;
}


void TControl::Click() {
  if (OnClick) OnClick(this);
}

void TControl::MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, qreal x, qreal y) {
  if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
}

void TControl::MouseMove(Qt::KeyboardModifiers shift, qreal x, qreal y) {
  if (OnMouseMove) OnMouseMove(this, Qt::NoButton, shift, x, y);
}

void TControl::MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, qreal x, qreal y) {
  if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
}

void TControl::DoMouseEnter() { FIsMouseOver = true; }
void TControl::DoMouseLeave() { FIsMouseOver = false; }

void TControl::SetMouseOver(bool over) {
  if (over == FIsMouseOver) return;
  if (over)
    DoMouseEnter();
  else
    DoMouseLeave();
}

QPointF TControl::EventToLocal(const QMouseEvent* event) const {
  // The widget's own pixel position plus where the widget sits in the window.
  return AbsoluteToLocal(event->position() + QPointF(mapTo(window(), QPoint(0, 0))));
}

void TControl::mousePressEvent(QMouseEvent* event) {
  if (!FHitTest) return ForwardMouse(event);
  const QPointF p = EventToLocal(event);
  if (event->button() == Qt::LeftButton) FLeftDown = true;
  Guarded([&] { MouseDown(event->button(), event->modifiers(), p.x(), p.y()); });
}

void TControl::mouseMoveEvent(QMouseEvent* event) {
  if (!FHitTest) return ForwardMouse(event);
  const QPointF p = EventToLocal(event);
  // While a button holds the pointer captured, leaving and re-entering is
  // seen here rather than through enter and leave events.
  Guarded([&] {
    if (event->buttons() != Qt::NoButton) SetMouseOver(BoundsRect().contains(p));
    MouseMove(event->modifiers(), p.x(), p.y());
  });
}

void TControl::mouseReleaseEvent(QMouseEvent* event) {
  if (!FHitTest) return ForwardMouse(event);
  const QPointF p = EventToLocal(event);
  QPointer<TControl> alive(this);
  if (event->button() == Qt::LeftButton) {
    const bool wasDown = FLeftDown;
    FLeftDown = false;
    if (wasDown && isEnabled() && BoundsRect().contains(p)) Guarded([&] { Click(); });
    if (!alive) return;
  }
  Guarded([&] { MouseUp(event->button(), event->modifiers(), p.x(), p.y()); });
  if (!alive) return;
  if (event->buttons() == Qt::NoButton) Guarded([&] { SetMouseOver(rect().contains(event->position().toPoint())); });
}

void TControl::mouseDoubleClickEvent(QMouseEvent* event) {
  if (!FHitTest) return ForwardMouse(event);
  QWidget::mouseDoubleClickEvent(event);
}

void TControl::wheelEvent(QWheelEvent* event) {
  if (FHitTest) return QWidget::wheelEvent(event);
  const QPointF windowPos = event->position() + QPointF(mapTo(window(), QPoint(0, 0)));
  QWidget* target = PointerTargetAt(window(), windowPos.toPoint());
  if (!target || FForwarding) return event->ignore();
  const QPointF local = windowPos - QPointF(target->mapTo(target->window(), QPoint(0, 0)));
  QWheelEvent forwarded(local, event->globalPosition(), event->pixelDelta(), event->angleDelta(), event->buttons(),
                        event->modifiers(), event->phase(), event->inverted(), event->source());
  FForwarding = true;
  QCoreApplication::sendEvent(target, &forwarded);
  FForwarding = false;
  event->setAccepted(forwarded.isAccepted());
}

void TControl::enterEvent(QEnterEvent*) {
  if (!FHitTest) return;
  Guarded([&] { SetMouseOver(true); });
}
void TControl::leaveEvent(QEvent*) {
  if (!FHitTest) {
    if (!FPressTarget) Guarded([&] { SetHoverTarget(nullptr, QPointF()); });
    return;
  }
  Guarded([&] { SetMouseOver(false); });
}
