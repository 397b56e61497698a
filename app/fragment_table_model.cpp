/*
 * Wraps a FragmentViewModel and shows its rows as a flat table: data() reads cell text, tick state
 * and image from it, and setData() writes ticks back. Fill and SortByColumn reset the whole view.
 * Apply replays scan events, turning each run of appended lines into one row insertion and each
 * removal into one row removal. shownRows_ is the row count the view has been told of; it changes
 * only inside a begin/end pair, and every index is checked against it rather than against the
 * underlying rows.
 */
#include "app/fragment_table_model.h"

#include <algorithm>
#include <limits>

#include "app/fragment_row_images.h"

namespace vorthal {
namespace {

// Qt counts rows in int, so this clamps the count: 3,000,000,000 rows would be reported as
// 2,147,483,647.
int AsRowCount(std::size_t count) {
    return count > static_cast<std::size_t>(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                             : static_cast<int>(count);
}

} // namespace

FragmentTableModel::FragmentTableModel(const QStringList& captions, QObject* parent)
    : QAbstractTableModel(parent), captions_(captions), headerPageImage_(DrawHeaderPageMark()),
      pageImage_(DrawPageSymbol()) {}

int FragmentTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : shownRows_;
}

int FragmentTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kFragmentViewColumnCount;
}

QVariant FragmentTableModel::data(const QModelIndex& index, int role) const {
    // Rows the view has not been told of, and indexes from another parent, answer with an empty
    // value.
    if (!index.isValid() || index.row() >= shownRows_)
        return {};
    const auto position = static_cast<std::size_t>(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromStdString(rows_.CellText(position, index.column()));
    case Qt::CheckStateRole:
        if (index.column() == kColumnRowNumber)
            return rows_.Row(position).ticked ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::DecorationRole:
        if (index.column() == kColumnRowNumber)
            return rows_.Row(position).StartsDatabaseFile() ? headerPageImage_ : pageImage_;
        return {};
    case Qt::BackgroundRole:
        return RowColour(index.row());
    default:
        return {};
    }
}

bool FragmentTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.row() >= shownRows_ || index.column() != kColumnRowNumber ||
        role != Qt::CheckStateRole)
        return false;
    // Only Qt::Checked ticks the row; a partially checked value unticks it.
    rows_.SetTicked(static_cast<std::size_t>(index.row()), value.toInt() == Qt::Checked);
    emit dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

Qt::ItemFlags FragmentTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (index.column() == kColumnRowNumber)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

QVariant FragmentTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= captions_.size())
        return {};
    return captions_[section];
}

void FragmentTableModel::Fill(const FragmentList& fragments) {
    beginResetModel();
    rows_.Fill(fragments);
    shownRows_ = AsRowCount(rows_.RowCount());
    endResetModel();
}

void FragmentTableModel::Apply(const std::vector<FragmentRowEvent>& events) {
    std::size_t first = 0;
    while (first < events.size()) {
        // The loop groups events into runs. For the events append, append, remove, append, it
        // makes one insertion of the first two lines, then one removal, then one insertion of the
        // last line.
        if (events[first].removeLast) {
            RemoveLastLine();
            ++first;
            continue;
        }
        std::size_t end = first;
        while (end < events.size() && !events[end].removeLast)
            ++end;
        AppendLines(events, first, end);
        first = end;
    }
}

void FragmentTableModel::AppendLines(const std::vector<FragmentRowEvent>& events, std::size_t first,
                                     std::size_t end) {
    for (std::size_t i = first; i < end; ++i)
        rows_.AppendLine(events[i].line);
    const int count = AsRowCount(rows_.RowCount());
    // Appended lines may add no row. In that case the view is told nothing, since an insertion of
    // last = count - 1 would lie below first.
    if (count == shownRows_)
        return;
    beginInsertRows(QModelIndex(), shownRows_, count - 1);
    shownRows_ = count;
    endInsertRows();
}

void FragmentTableModel::RemoveLastLine() {
    const std::optional<std::size_t> position = rows_.RowOfLastLine();
    // When the last line has no row of its own, it is dropped without notifying the view.
    if (!position) {
        rows_.RemoveLastLine();
        return;
    }
    const int row = AsRowCount(*position);
    // The position is read before the removal, because RowOfLastLine answers for the line that is
    // still present.
    beginRemoveRows(QModelIndex(), row, row);
    rows_.RemoveLastLine();
    shownRows_ = AsRowCount(rows_.RowCount());
    endRemoveRows();
}

void FragmentTableModel::SortByColumn(int column) {
    beginResetModel();
    // Sorting can move every row, so the whole view is reset instead of reporting individual
    // moves.
    rows_.SortByColumn(column);
    endResetModel();
}

void FragmentTableModel::TickAll() {
    rows_.TickAll();
    TicksChanged();
}

void FragmentTableModel::ClearTicks() {
    rows_.ClearTicks();
    TicksChanged();
}

void FragmentTableModel::InvertTicks() {
    rows_.InvertTicks();
    TicksChanged();
}

void FragmentTableModel::TicksChanged() {
    // With no rows, index(-1, ...) would be invalid, so no signal is sent.
    if (shownRows_ > 0)
        emit dataChanged(index(0, kColumnRowNumber), index(shownRows_ - 1, kColumnRowNumber),
                         {Qt::CheckStateRole});
}

void FragmentTableModel::SetMemos(const std::vector<std::string>& memos) {
    // Memos beyond the shown rows are ignored, and rows past the end of a shorter list keep their
    // memos. For example, 5 memos and 3 rows set 3 memos.
    const std::size_t count = std::min(memos.size(), static_cast<std::size_t>(shownRows_));
    for (std::size_t position = 0; position < count; ++position)
        rows_.SetMemo(position, memos[position]);
    if (count > 0)
        emit dataChanged(index(0, kColumnMemo), index(static_cast<int>(count) - 1, kColumnMemo),
                         {Qt::DisplayRole});
}

} // namespace vorthal
