// Tfrmuserchoose, the successor choice dialog: when the analysis in manual mode finds several
// fragments that fit as the next piece of the chain, it shows the fragment chained last and the
// candidates, and the operator ticks or clicks one and confirms, or cancels. It can also save
// the ticked candidates' pages to files, to be examined before deciding. The dialog does not
// block the main window; AskSuccessor handles the window's events until the operator answers.
#pragma once

#include <QDialog>
#include <QPushButton>
#include <QTreeView>

#include <optional>
#include <span>
#include <vector>

#include "analysis/chain_analysis.h"
#include "app/dialogs.h"
#include "app/report_table_model.h"
#include "base/observer.h"
#include "catalogue/fragment_reader.h"
#include "scan/fragment_list.h"
#include "scan/page_order_index.h"

namespace vorthal {

class Tfrmuserchoose final : public QDialog, public SuccessorChooser {
    Q_OBJECT
  public:
    // What the dialog shows rows of and reads the candidates' pages from.
    struct Sources {
        const FragmentList& fragments;
        const PageOrderIndex& index;
        FragmentSectorReader& reader;
        Observer& observer;
        Dialogs& dialogs;
    };

    static constexpr int kWaiting = -1;
    static constexpr int kConfirmed = 0;
    static constexpr int kCancelled = 1;

    Tfrmuserchoose(const Sources& sources, QWidget* parent);

    std::optional<std::size_t> AskSuccessor(std::span<const std::size_t> candidates,
                                            std::int32_t currentLine) override;
    // The answer is no longer wanted (the main window closes): the wait ends as by cancel.
    void Abandon();

    int DialogResult() const { return dialogResult_; }
    int ChosenRow() const { return chosenRow_; }

  protected:
    // FormClose: the close box counts as cancel.
    void closeEvent(QCloseEvent* event) override;
    // Escape, like the close box.
    void reject() override;

  private:
    void BuildControls();
    // Fills both lists; false when a line to show is not a fragment line.
    bool FillLists(std::span<const std::size_t> candidates, std::int32_t currentLine);
    void btnokClick();
    void btncancelClick();
    void ListView2Click();
    void Button1Click();

    Sources sources_;
    QTreeView* ListView1 = nullptr;
    QTreeView* ListView2 = nullptr;
    ReportTableModel* lastFragmentModel_ = nullptr;
    ReportTableModel* candidateModel_ = nullptr;
    QPushButton* btnok = nullptr;
    QPushButton* btncancel = nullptr;
    QPushButton* Button1 = nullptr;
    std::vector<FragmentNumbers> candidateRows_; // the fragments of ListView2's rows
    int dialogResult_ = kWaiting;
    int chosenRow_ = 0;
};

} // namespace vorthal
