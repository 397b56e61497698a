/*
 * Builds and runs the successor choice dialog. AskSuccessor fills both lists, reaching fragment
 * lines through the page-order index. It then shows the dialog without modality and handles events
 * until dialogResult_ leaves kWaiting. OK, cancel, the close box, Escape or Abandon move it off
 * kWaiting. chosenRow_ follows clicks on the candidate list, a tick overrides it at confirmation,
 * and the chosen row is mapped back to a candidate position. candidateRows_ keeps each row's
 * fragment numbers so the ticked rows can be saved to files while the dialog waits.
 */
#include "app/user_choose_dialog.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/core_dialogs.h"
#include "app/named_widget.h"
#include "app/report_rows.h"
#include "app/report_view.h"
#include "assembly/extraction.h"

namespace vorthal {
namespace {

constexpr int kDialogWidth = 734;
constexpr int kDialogHeight = 450;

const std::vector<ReportColumn> kLastFragmentColumns = {{"上一有效碎片", 100}, {"碎片大小(KB)", 80},
                                                        {"开始页面号", 80},    {"结束页面号", 80},
                                                        {"开始扇区", 100},     {"结束扇区", 100}};
const std::vector<ReportColumn> kCandidateColumns = {{"序号", 100},      {"碎片大小(KB)", 80},
                                                     {"开始页面号", 80}, {"结束页面号", 80},
                                                     {"开始扇区", 100},  {"结束扇区", 100}};

} // namespace

Tfrmuserchoose::Tfrmuserchoose(const Sources& sources, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint), sources_(sources) {
    setObjectName("Tfrmuserchoose");
    setWindowTitle("指定接续碎片");
    setModal(false);
    resize(kDialogWidth, kDialogHeight);
    BuildControls();
}

void Tfrmuserchoose::BuildControls() {
    auto* group = MakeNamed<QGroupBox>("grpChoice", "符合超过1个,请选择后续碎片", this);
    const ReportTableModel::Look plain{.images = false, .colours = false, .checkBoxes = false};
    lastFragmentModel_ = new ReportTableModel(ReportCaptions(kLastFragmentColumns), plain, this);
    ListView1 = MakeReportView("ListView1", kLastFragmentColumns, group, lastFragmentModel_);
    // Four font lines plus 16 pixels cover the header and about three rows; with a 14-pixel font
    // that is 4×14+16 = 72 pixels.
    ListView1->setMaximumHeight(4 * ListView1->fontMetrics().height() + 16); // about three rows
    candidateModel_ = new ReportTableModel(ReportCaptions(kCandidateColumns),
                                           {.images = false, .colours = false, .checkBoxes = true}, this);
    ListView2 = MakeReportView("ListView2", kCandidateColumns, group, candidateModel_);
    // One selected row at a time, so the highlight matches chosenRow_.
    ListView2->setSelectionMode(QAbstractItemView::SingleSelection);
    btnok = MakeNamed<QPushButton>("btnok", "确定", group);
    btncancel = MakeNamed<QPushButton>("btncancel", "取消", group);
    Button1 = MakeNamed<QPushButton>("Button1", "把勾选的碎片保存为文件", group);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Button1);
    buttons->addStretch(1);
    buttons->addWidget(btnok);
    buttons->addWidget(btncancel);
    auto* inside = new QVBoxLayout(group);
    inside->addWidget(ListView1);
    inside->addWidget(ListView2, 1);
    inside->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);

    connect(btnok, &QPushButton::clicked, this, &Tfrmuserchoose::btnokClick);
    connect(btncancel, &QPushButton::clicked, this, &Tfrmuserchoose::btncancelClick);
    connect(Button1, &QPushButton::clicked, this, &Tfrmuserchoose::Button1Click);
    connect(ListView2, &QTreeView::clicked, this, &Tfrmuserchoose::ListView2Click);
    // The handler reads only ListView2's current index, so a click in ListView1 just re-applies
    // the candidate already current.
    connect(ListView1, &QTreeView::clicked, this, &Tfrmuserchoose::ListView2Click);
}

bool Tfrmuserchoose::FillLists(std::span<const std::size_t> candidates, std::int32_t currentLine) {
    // candidateRows_ is filled in the same order as rows, so row r of ListView2 is
    // candidateRows_[r], which Button1Click relies on.
    candidateRows_.clear();
    std::vector<ReportRow> rows;
    for (const std::size_t position : candidates) {
        // A position indexes the page-order index, and its entry gives the fragment-list line. An
        // out-of-range position fails the whole fill.
        if (position >= sources_.index.Count())
            return false;
        const auto line = static_cast<std::size_t>(sources_.index[position].lineIndex);
        const FragmentNumbers* numbers = sources_.fragments.Numbers(line);
        if (numbers == nullptr)
            return false;
        candidateRows_.push_back(*numbers);
        rows.push_back(SuccessorReportRow(line, *numbers));
    }
    candidateModel_->SetRows(std::move(rows));
    const FragmentNumbers* last =
        currentLine >= 0 ? sources_.fragments.Numbers(static_cast<std::size_t>(currentLine)) : nullptr;
    if (last == nullptr)
        return false;
    lastFragmentModel_->SetRows({SuccessorReportRow(static_cast<std::size_t>(currentLine), *last)});
    return true;
}

std::optional<std::size_t> Tfrmuserchoose::AskSuccessor(std::span<const std::size_t> candidates,
                                                        std::int32_t currentLine) {
    dialogResult_ = kCancelled; // the answer should anything fail before the dialog shows
    if (!FillLists(candidates, currentLine))
        return std::nullopt;
    // Confirming without clicking or ticking therefore picks the first candidate.
    chosenRow_ = 0;
    dialogResult_ = kWaiting;
    show();
    raise();
    activateWindow();
    // WaitForMoreEvents sleeps until an event arrives instead of spinning. The main window's
    // events are handled in this nested loop until an answer comes.
    while (dialogResult_ == kWaiting)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    hide();
    // With no candidates, confirming leaves chosenRow_ at 0, and 0 >= 0 gives no answer instead of
    // indexing an empty span.
    if (dialogResult_ != kConfirmed || chosenRow_ < 0 ||
        static_cast<std::size_t>(chosenRow_) >= candidates.size())
        return std::nullopt;
    return candidates[static_cast<std::size_t>(chosenRow_)];
}

void Tfrmuserchoose::Abandon() {
    // Only a pending wait is cancelled, so a close after a confirmation does not turn it into a
    // cancel.
    if (dialogResult_ == kWaiting)
        dialogResult_ = kCancelled;
}

void Tfrmuserchoose::ListView2Click() {
    const QModelIndex current = ListView2->currentIndex();
    if (!current.isValid())
        return;
    // ClearAndSelect with Rows highlights the whole clicked row and drops any earlier selection.
    ListView2->selectionModel()->select(current,
                                        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    chosenRow_ = current.row();
}

// A tick wins over the row clicked last.
void Tfrmuserchoose::btnokClick() {
    const std::vector<int> ticked = candidateModel_->TickedRows();
    // The first entry of TickedRows is taken, whichever row was clicked.
    if (!ticked.empty())
        chosenRow_ = ticked.front();
    dialogResult_ = kConfirmed;
    hide();
}

void Tfrmuserchoose::btncancelClick() {
    dialogResult_ = kCancelled;
    hide();
}

void Tfrmuserchoose::closeEvent(QCloseEvent* event) {
    Abandon();
    QDialog::closeEvent(event);
}

void Tfrmuserchoose::reject() {
    // Escape goes through the cancel handler instead of QDialog::reject, so dialogResult_ becomes
    // kCancelled and the wait ends.
    btncancelClick();
}

// Each ticked candidate into "<start sector>.hex" in a chosen folder, its pages as read. A
// failure ends only the saving: the dialog goes on waiting for the answer.
void Tfrmuserchoose::Button1Click() {
    std::vector<FragmentNumbers> ticked;
    for (const int row : candidateModel_->TickedRows())
        ticked.push_back(candidateRows_[static_cast<std::size_t>(row)]);
    // Always one file per fragment; the combined-file choice is not offered here.
    ExtractToFragmentFiles(ticked, sources_.reader, sources_.observer, ExtractionDialogsOf(sources_.dialogs));
}

} // namespace vorthal
