/*
 * Lets a drag open a zero-width column. mousePressEvent looks for one at the pressed divider and,
 * if found, records it, the visible column before it, that column's width and the divider's
 * position. mouseMoveEvent then sizes both columns from the horizontal offset, and
 * mouseReleaseEvent ends the drag. Any other press, move or release goes to the plain header.
 */
#include "app/report_header.h"

#include <QMouseEvent>
#include <QStyle>

#include <algorithm>
#include <cstdlib>

namespace vorthal {

ReportHeader::ReportHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}

int ReportHeader::SectionBefore(int logical) const {
    for (int visual = visualIndex(logical) - 1; visual >= 0; --visual) {
        if (!isSectionHidden(logicalIndex(visual)))
            return logicalIndex(visual);
    }
    return -1;
}

// Walks the columns in view order, skipping hidden ones and ones with width; a zero-width column
// matches when x lies within the style's grip margin of its position, e.g. grip 4 and position 120
// accept x from 116 to 124.
int ReportHeader::ClosedSectionAtDivider(int x) const {
    const int grip = style()->pixelMetric(QStyle::PM_HeaderGripMargin, nullptr, this);
    for (int visual = 0; visual < count(); ++visual) {
        const int logical = logicalIndex(visual);
        if (isSectionHidden(logical) || sectionSize(logical) != 0)
            continue;
        // Of several zero-width columns at one divider, the first one opens.
        const int before = SectionBefore(logical);
        if (before >= 0 && sectionSize(before) == 0)
            continue;
        if (std::abs(x - sectionViewportPosition(logical)) <= grip)
            return logical;
    }
    return -1;
}

void ReportHeader::mousePressEvent(QMouseEvent* event) {
    const int x = event->position().toPoint().x();
    const int closed = event->button() == Qt::LeftButton ? ClosedSectionAtDivider(x) : -1;
    if (closed < 0) {
        QHeaderView::mousePressEvent(event);
        return;
    }
    opening_ = closed;
    before_ = SectionBefore(closed);
    beforeWidth_ = before_ >= 0 ? sectionSize(before_) : 0;
    dividerPosition_ = sectionViewportPosition(closed);
    event->accept();
}

void ReportHeader::mouseMoveEvent(QMouseEvent* event) {
    const int x = event->position().toPoint().x();
    if (opening_ < 0) {
        QHeaderView::mouseMoveEvent(event);
        // Only a move with no button held shows the split cursor over such a divider, so an
        // ordinary drag's cursor is left alone.
        if (event->buttons() == Qt::NoButton && ClosedSectionAtDivider(x) >= 0)
            setCursor(Qt::SplitHCursor);
        return;
    }
    // Example: divider at 200 and the column before 80 wide; x=230 opens the column to 30 and
    // leaves the one before at 80, while x=170 keeps the opened column at 0 and narrows the one
    // before to 50.
    const int offset = x - dividerPosition_;
    resizeSection(opening_, std::max(0, offset));
    if (before_ >= 0)
        resizeSection(before_, std::max(0, beforeWidth_ + std::min(0, offset)));
    event->accept();
}

void ReportHeader::mouseReleaseEvent(QMouseEvent* event) {
    if (opening_ < 0) {
        QHeaderView::mouseReleaseEvent(event);
        return;
    }
    // beforeWidth_ and dividerPosition_ are left as they are; the next press that opens a column
    // sets them again.
    opening_ = -1;
    before_ = -1;
    event->accept();
}

} // namespace vorthal
