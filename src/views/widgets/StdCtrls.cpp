/*
 * Paints pictures and text inside controls whose painter works in design units. An image repaints
 * whenever its bitmap reports a change, and is either stretched over the bounds or fitted,
 * centred, and never drawn larger than its own size. A label keeps its text, colour, size,
 * boldness, alignment and wrapping; each setter schedules a repaint. The font is built from one
 * shared family, and the label can measure the height its wrapped text takes using the same wrap
 * mode and width it paints with.
 */
#include "views/widgets/StdCtrls.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>

QString DefaultFontFamily() { return QStringLiteral("Noto Sans CJK KR"); }

TImage::TImage(QWidget* parent) : TControl(parent) {
  // Any change to the bitmap schedules a repaint, so callers only need to fill the bitmap.
  FBitmap.OnChange = [this] { update(); };
}

void TImage::SetStretch(bool stretch) {
  FStretch = stretch;
  update();
}

void TImage::Paint(QPainter& painter) {
  if (FBitmap.IsEmpty()) return;
  if (FStretch) {
    painter.drawImage(BoundsRect(), FBitmap.Image());
    return;
  }
  const QSizeF own(FBitmap.Width(), FBitmap.Height());
  const QSizeF fitted = own.scaled(BoundsRect().size(), Qt::KeepAspectRatio);
  // Fitting never enlarges the picture. A 100x50 bitmap in a 400x400 box fits to 400x200, which is
  // wider than 100, so it is drawn at 100x50. In a 50x50 box it fits to 50x25, which is kept.
  const QSizeF size = fitted.width() > own.width() ? own : fitted;
  // Centres within the control. A 100-wide picture in a 400-wide control starts at x = 150.
  const QRectF target(QPointF((Width() - size.width()) / 2, (Height() - size.height()) / 2), size);
  painter.drawImage(target, FBitmap.Image());
}

TLabel::TLabel(QWidget* parent) : TControl(parent) { SetHitTest(false); }

void TLabel::SetText(const QString& text) {
  FText = text;
  update();
}

void TLabel::SetFontColor(QColor color) {
  FFontColor = color;
  update();
}

void TLabel::SetFontSize(qreal size) {
  FFontSize = size;
  update();
}

void TLabel::SetBold(bool bold) {
  FBold = bold;
  update();
}

void TLabel::SetTextAlign(Qt::Alignment align) {
  FTextAlign = align;
  update();
}

QFont TLabel::Font() const {
  QFont font(DefaultFontFamily());
  font.setBold(FBold);
  // The painter is scaled to design units, so the size is given in them.
  font.setPixelSize(qMax(1, qRound(FFontSize)));
  return font;
}

void TLabel::Paint(QPainter& painter) {
  painter.setFont(Font());
  painter.setPen(FFontColor);
  // Clipping keeps the text from drawing past the bounds; a single line is cut off at the edge.
  painter.setClipRect(BoundsRect());
  if (!FWordWrap) {
    painter.drawText(BoundsRect(), static_cast<int>(FTextAlign) | Qt::TextSingleLine, FText);
    return;
  }
  QTextOption option(FTextAlign);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  painter.drawText(BoundsRect(), FText, option);
}

qreal TLabel::TextHeight() const {
  const QFont font = Font();
  if (!FWordWrap) return QFontMetricsF(font).height();
  // Laid out as the painter lays out wrapped text: a new line in the text
  // starts a line, and each line is preceded by the font's leading.
  QString text = FText;
  // Newlines become line separators so that each one starts a new line in the layout, as it does
  // when painting.
  text.replace(QLatin1Char('\n'), QChar::LineSeparator);
  QTextLayout layout(text, font);
  QTextOption option(FTextAlign);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  const qreal leading = QFontMetricsF(font).leading();
  qreal height = 0;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    // Every line is broken at the control's full width, matching the painted rectangle.
    line.setLineWidth(Width());
    // Each line adds its height plus the leading. Two lines of 15 with a leading of 2 give 34.
    height += leading + line.height();
  }
  layout.endLayout();
  return height;
}

void TLabel::SetWordWrap(bool wrap) {
  FWordWrap = wrap;
  update();
}
