/*
 * Draws the window's small status pictures in code at run time. StatusIcon compares a key with a
 * fixed set of strings and paints a coloured disc, triangle or arrow with a white or black mark
 * onto a transparent square pixmap; for any other key it returns a null pixmap. Blank, Disc and
 * Glyph are painting steps that the shapes share. ToggleButtonPicture paints a ticked box, centred
 * in a rectangle of any width and height.
 */
#include "dbtools/solvik3/qt/status_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace solvik3::qt {

namespace {

// Starts from a fully transparent square, so only the shape drawn afterwards is opaque; without
// the fill the pixmap's content would be undefined.
QPixmap Blank(int size) {
  QPixmap pm(size, size);
  pm.fill(Qt::transparent);
  return pm;
}

// The ellipse is inset by half a pixel and is one pixel smaller than the pixmap, so its one-pixel
// outline (a darker shade of the fill) lies inside the square instead of being clipped; at size 16
// it spans 0.5 to 15.5.
void Disc(QPainter& p, int size, const QColor& fill) {
  p.setPen(QPen(fill.darker(160), 1));
  p.setBrush(fill);
  p.drawEllipse(QRectF(0.5, 0.5, size - 1.0, size - 1.0));
}

// The font's pixel size is `scale` times the side, with a floor of 6: size 16 with the default
// 0.75 gives 12, while size 6 gives 4, which is raised to 6. The text is centred in the whole
// square.
void Glyph(QPainter& p, int size, const QString& text, const QColor& color, qreal scale = 0.75) {
  QFont f = p.font();
  f.setBold(true);
  f.setPixelSize(qMax(6, static_cast<int>(size * scale)));
  p.setFont(f);
  p.setPen(color);
  p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, text);
}

}  // namespace

QPixmap StatusIcon(const QString& key, int size) {
  QPixmap pm = Blank(size);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  // Every coordinate below is a fraction of the side, so each picture scales with `size`.
  const qreal s = size;
  if (key == QLatin1String("ok")) {
    Disc(p, size, QColor(46, 160, 67));
    QPainterPath tick;
    tick.moveTo(s * 0.26, s * 0.52);
    tick.lineTo(s * 0.44, s * 0.70);
    tick.lineTo(s * 0.75, s * 0.32);
    // The stroke is an eighth of the side but at least 1.5, so the tick stays visible on small
    // icons: 2 at size 16, 1.5 at size 8.
    p.setPen(QPen(Qt::white, qMax(1.5, s / 8), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(tick);
  } else if (key == QLatin1String("warn")) {
    QPolygonF triangle;
    // The corners are inset by 0.8 at the top and sides and by 1.2 at the bottom, which keeps the
    // one-pixel outline inside the pixmap.
    triangle << QPointF(s / 2, 0.8) << QPointF(s - 0.8, s - 1.2) << QPointF(0.8, s - 1.2);
    p.setPen(QPen(QColor(150, 110, 0), 1));
    p.setBrush(QColor(250, 200, 30));
    p.drawPolygon(triangle);
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(qMax(6, static_cast<int>(s * 0.62)));
    p.setFont(f);
    p.setPen(Qt::black);
    // The mark is centred in a box starting 22% down, not in the whole square, so it sits in the
    // wider lower part of the triangle.
    p.drawText(QRectF(0, s * 0.22, s, s * 0.74), Qt::AlignCenter, QStringLiteral("!"));
  } else if (key == QLatin1String("boese")) {
    Disc(p, size, QColor(235, 110, 20));
    Glyph(p, size, QStringLiteral("!!"), Qt::white, 0.62);
  } else if (key == QLatin1String("fehler")) {
    Disc(p, size, QColor(205, 30, 30));
    p.setPen(QPen(Qt::white, qMax(1.5, s / 8), Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(s * 0.32, s * 0.32), QPointF(s * 0.68, s * 0.68));
    p.drawLine(QPointF(s * 0.68, s * 0.32), QPointF(s * 0.32, s * 0.68));
  } else if (key == QLatin1String("hilfe")) {
    Disc(p, size, QColor(40, 100, 200));
    Glyph(p, size, QStringLiteral("?"), Qt::white);
  } else if (key == QLatin1String("lt")) {
    QPolygonF arrow;
    arrow << QPointF(s * 0.2, s / 2) << QPointF(s * 0.7, s * 0.15) << QPointF(s * 0.7, s * 0.85);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 60, 60));
    p.drawPolygon(arrow);
  } else {
    // The painter is ended before the null pixmap is returned, and the blank pixmap made so far is
    // dropped.
    p.end();
    return QPixmap();
  }
  return pm;
}

QPixmap ToggleButtonPicture(int width, int height) {
  QPixmap pm(width, height);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  // The box side is the shorter dimension less 4, centred both ways: for 20 by 16 the side is 12
  // and the box starts at (4, 2).
  const qreal side = qMin(width, height) - 4.0;
  const QRectF box((width - side) / 2, (height - side) / 2, side, side);
  p.setPen(QPen(QColor(60, 60, 60), 1));
  p.setBrush(Qt::white);
  p.drawRect(box);
  QPainterPath tick;
  tick.moveTo(box.left() + side * 0.18, box.top() + side * 0.52);
  tick.lineTo(box.left() + side * 0.42, box.top() + side * 0.78);
  tick.lineTo(box.left() + side * 0.85, box.top() + side * 0.20);
  p.setPen(QPen(Qt::black, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawPath(tick);
  return pm;
}

}  // namespace solvik3::qt
