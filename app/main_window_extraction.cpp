// TForm1: the entries of the fragment list's menu that read fragments again (extraction to
// files, the file name in page 32, the log sequence number) and the one that adds fragments to
// the combination list. They work on the rows of the view in its current order.
#include "app/core_dialogs.h"
#include "app/keep_alive.h"
#include "app/main_window.h"
#include "assembly/extraction.h"

namespace vorthal {

void TForm1::ConnectExtractionEntries() {
    connect(tabII_.N9, &QAction::triggered, this, &TForm1::N9Click);
    connect(tabII_.N16, &QAction::triggered, this, &TForm1::N16Click);
    connect(tabII_.N17, &QAction::triggered, this, &TForm1::N17Click);
    connect(tabII_.N18, &QAction::triggered, this, &TForm1::N18Click);
}

// Reading the source or the content file is not shared with a run.
void TForm1::N9Click() {
    if (RefuseWhileBusy())
        return;
    const InterfaceWork work(*this);
    KeepAliveReader reader(*session_);
    ExtractTickedFragments(TickedFragmentRows(), static_cast<int>(session_->dataSource.sectorsPerCluster),
                           reader, observer_, ExtractionDialogsOf(dialogs_));
}

void TForm1::N16Click() {
    if (RefuseWhileBusy())
        return;
    std::vector<std::int32_t> captions;
    const FragmentViewModel& rows = tabII_.fragmentModel->Rows();
    for (std::size_t position = 0; position < rows.RowCount(); ++position) {
        if (rows.Row(position).ticked)
            captions.push_back(static_cast<std::int32_t>(rows.Row(position).rowNumber));
    }
    AnalysisState& analysis = session_->analysis;
    vorthal::N16Click(analysis.combination, analysis.states, session_->fragments, captions);
    ShowCombinationList();
}

void TForm1::N17Click() {
    if (RefuseWhileBusy())
        return;
    const InterfaceWork work(*this);
    KeepAliveReader reader(*session_);
    ShowTickedFileNames(TickedFragmentRows(), reader, observer_);
}

// Only the view's memo cells change: the fragment lines keep their memos.
void TForm1::N18Click() {
    if (RefuseWhileBusy())
        return;
    const InterfaceWork work(*this);
    KeepAliveReader reader(*session_);
    FragmentTableModel& model = *tabII_.fragmentModel;
    std::vector<Fragment> viewRows;
    viewRows.reserve(model.Rows().RowCount());
    for (std::size_t position = 0; position < model.Rows().RowCount(); ++position) {
        const FragmentViewRow& row = model.Rows().Row(position);
        Fragment fragment;
        static_cast<FragmentNumbers&>(fragment) = row.Numbers();
        fragment.memo = row.memo;
        viewRows.push_back(std::move(fragment));
    }
    AppendLogSequenceNumbers(viewRows, reader, observer_);
    std::vector<std::string> memos;
    memos.reserve(viewRows.size());
    for (Fragment& fragment : viewRows)
        memos.push_back(std::move(fragment.memo));
    model.SetMemos(memos);
}

} // namespace vorthal
