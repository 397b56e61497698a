/*
 * Serves the ReportRow list to Qt views. data answers each role from the row and from the Look
 * fixed at construction. setData and flags allow ticking only the first column, and only when the
 * Look has check boxes. SetRows replaces all rows inside a model reset so attached views reload.
 * Both images are drawn once in the constructor and shared by every row, and the column count
 * comes from the captions, not from any row's cells.
 */
#include "app/report_table_model.h"

#include "app/fragment_row_images.h"

namespace vorthal {

ReportTableModel::ReportTableModel(const QStringList& captions, Look look, QObject* parent)
    : QAbstractTableModel(parent), captions_(captions), look_(look), headerPageImage_(DrawHeaderPageMark()),
      pageImage_(DrawPageSymbol()) {}

int ReportTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ReportTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(captions_.size());
}

QVariant ReportTableModel::data(const QModelIndex& index, int role) const {
    // A row beyond the end gives an empty value instead of reading past rows_.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const ReportRow& row = rows_[static_cast<std::size_t>(index.row())];
    const bool caption = index.column() == 0;
    switch (role) {
    case Qt::DisplayRole:
        // QStringList::value gives an empty string for a column the row has no text for, so a
        // short row shows blanks there.
        return row.cells.value(index.column());
    case Qt::CheckStateRole:
        if (caption && look_.checkBoxes)
            return row.ticked ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::DecorationRole:
        if (caption && look_.images)
            return row.headerPage ? headerPageImage_ : pageImage_;
        return {};
    case Qt::BackgroundRole:
        // The colour is chosen by row position, not content, so it follows the row's place after
        // SetRows.
        if (look_.colours)
            return RowColour(index.row());
        return {};
    case Qt::ForegroundRole:
        // Foreground and tooltip do not depend on the Look: any row with a confirming record gets
        // both.
        if (!row.confirmedBy.isEmpty())
            return ConfirmedFragmentColour();
        return {};
    case Qt::ToolTipRole:
        if (!row.confirmedBy.isEmpty())
            return kConfirmedByRecordTip + row.confirmedBy;
        return {};
    default:
        return {};
    }
}

bool ReportTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.row() >= rowCount() || index.column() != 0 || !look_.checkBoxes ||
        role != Qt::CheckStateRole)
        return false;
    // Any value other than Qt::Checked, a partial check included, unticks the row.
    rows_[static_cast<std::size_t>(index.row())].ticked = value.toInt() == Qt::Checked;
    emit dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

Qt::ItemFlags ReportTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (index.column() == 0 && look_.checkBoxes)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

QVariant ReportTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    // A section outside the captions gives an empty caption.
    return captions_.value(section);
}

void ReportTableModel::SetRows(std::vector<ReportRow> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

std::vector<int> ReportTableModel::TickedRows() const {
    std::vector<int> ticked;
    for (std::size_t row = 0; row < rows_.size(); ++row) {
        // The positions index rows_, which keeps the order SetRows was given.
        if (rows_[row].ticked)
            ticked.push_back(static_cast<int>(row));
    }
    return ticked;
}

} // namespace vorthal
