// The look of the rows of the window's fragment lists: two 16 x 16 row images, a red mark for a
// fragment that begins with the file header page of a database file and a grey page symbol for
// every other fragment; the background colours that alternate by position in the view; and the
// text colour and tooltip of a fragment a file-system record confirms.
#pragma once

#include <QColor>
#include <QPixmap>

namespace vorthal {

inline constexpr int kRowImageSize = 16;

QPixmap DrawHeaderPageMark();
QPixmap DrawPageSymbol();

// The background of the row at `position` in the view (from 0). The colour follows the place,
// not the row, so a sort recolours the rows.
QColor RowColour(int position);

// The text colour of a fragment that a file-system record puts where it lies.
QColor ConfirmedFragmentColour();
// The tooltip of such a fragment, before the record's name.
inline constexpr const char* kConfirmedByRecordTip = "文件系统记录确认此碎片的位置: ";

} // namespace vorthal
