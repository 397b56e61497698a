/*
 * Builds the tree views used as flat report lists: rows only, whole-row selection, no editing, and
 * the ReportHeader that can drag zero-width columns open. Without a model the view gets an empty
 * model holding only the captions; with one, the given model supplies the columns and the
 * ReportColumn widths are applied by position.
 */
#include "app/report_view.h"

#include <QHeaderView>
#include <QStandardItemModel>

#include "app/report_header.h"

namespace vorthal {

QStringList ReportCaptions(const std::vector<ReportColumn>& columns) {
    QStringList captions;
    for (const ReportColumn& column : columns)
        captions << column.caption;
    return captions;
}

QTreeView* MakeReportView(const QString& objectName, const std::vector<ReportColumn>& columns,
                          QWidget* parent, QAbstractItemModel* model) {
    auto* view = new QTreeView(parent);
    view->setObjectName(objectName);
    view->setRootIsDecorated(false);
    view->setItemsExpandable(false);
    view->setUniformRowHeights(true); // keeps millions of rows cheap to lay out
    view->setAllColumnsShowFocus(true);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setHeader(new ReportHeader(view));

    if (model == nullptr) {
        // The captions-only model is parented on the view and is destroyed with it.
        auto* captionsOnly = new QStandardItemModel(0, static_cast<int>(columns.size()), view);
        captionsOnly->setHorizontalHeaderLabels(ReportCaptions(columns));
        model = captionsOnly;
    }
    view->setModel(model);

    QHeaderView* header = view->header();
    header->setStretchLastSection(false);
    // A minimum of 0 lets a column be set to width 0, hiding its values without removing it; with
    // stretch off, the last column keeps its given width.
    header->setMinimumSectionSize(0);
    header->setSectionsMovable(false);
    for (int column = 0; column < model->columnCount(); ++column) {
        // columns needs at least as many entries as the model has columns, since each width is
        // taken by index.
        header->resizeSection(column, columns[static_cast<std::size_t>(column)].width);
    }
    return view;
}

} // namespace vorthal
