// The column header of the window's report lists. A column of width 0 holds its values but
// shows nothing; a plain header gives such a column no handle to drag (at the end of the list
// there is no divider after it at all). Here a drag that starts at the divider where zero-width
// columns follow opens the first of them; dragging left from it narrows the column before it.
#pragma once

#include <QHeaderView>

namespace vorthal {

class ReportHeader final : public QHeaderView {
    Q_OBJECT
  public:
    explicit ReportHeader(QWidget* parent);

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    // The zero-width column that a drag from viewport position `x` opens; -1 when none.
    int ClosedSectionAtDivider(int x) const;
    // The visible column before `logical` in view order; -1 when none.
    int SectionBefore(int logical) const;

    int opening_ = -1;    // the column being dragged open
    int before_ = -1;     // the column left of its divider
    int beforeWidth_ = 0; // that column's width when the drag began
    int dividerPosition_ = 0;
};

} // namespace vorthal
