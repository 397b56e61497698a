/*
 * Paints both row images onto a transparent 16 x 16 pixmap from one shared sheet drawing in
 * different colours. The header mark then adds a red disc with a white exclamation mark over the
 * sheet. The row colours are fixed values chosen by position parity.
 */
#include "app/fragment_row_images.h"

#include <QPainter>
#include <QPainterPath>

namespace vorthal {
namespace {

// A sheet with a folded upper right corner, as on the decorative picture.
QPainterPath SheetOutline() {
    // Coordinates sit on half pixels so the 1-pixel pen covers whole pixels. The cut from (10.5,
    // 1.5) to (13.5, 4.5) forms the folded corner.
    QPainterPath outline;
    outline.moveTo(3.5, 1.5);
    outline.lineTo(10.5, 1.5);
    outline.lineTo(13.5, 4.5);
    outline.lineTo(13.5, 14.5);
    outline.lineTo(3.5, 14.5);
    outline.closeSubpath();
    return outline;
}

QPixmap DrawSheet(const QColor& border, const QColor& fill, const QColor& lines) {
    QPixmap image(kRowImageSize, kRowImageSize);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(border, 1));
    painter.setBrush(fill);
    painter.drawPath(SheetOutline());
    painter.setPen(QPen(lines, 1));
    // Draws four text lines, at y 6.5, 8.5, 10.5 and 12.5.
    for (int y = 6; y <= 12; y += 2)
        painter.drawLine(QPointF(5.5, y + 0.5), QPointF(11.5, y + 0.5));
    return image;
}

} // namespace

QPixmap DrawHeaderPageMark() {
    QPixmap image = DrawSheet(QColor(120, 20, 20), QColor(255, 235, 235), QColor(230, 150, 150));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(210, 20, 20));
    // The disc is centred at (11, 11) with radius 4.5, so it covers the sheet's lower right,
    // including the ends of its lines.
    painter.drawEllipse(QPointF(11, 11), 4.5, 4.5);
    painter.setPen(QPen(Qt::white, 1.6));
    painter.drawLine(QPointF(11, 8.5), QPointF(11, 11.5)); // an exclamation mark: look here
    painter.drawPoint(QPointF(11, 13.5));
    return image;
}

QPixmap DrawPageSymbol() {
    return DrawSheet(QColor(90, 90, 90), QColor(225, 225, 225), QColor(150, 150, 150));
}

QColor RowColour(int position) {
    static const QColor kEvenRowColour(120, 182, 93);
    static const QColor kOddRowColour(120, 221, 139);
    // Position 0 takes the even colour and 1 the odd one. A negative position gives a remainder of
    // -1 and so takes the odd colour.
    return position % 2 == 0 ? kEvenRowColour : kOddRowColour;
}

QColor ConfirmedFragmentColour() {
    return QColor(0, 110, 0);
}

} // namespace vorthal
