// The rows of the window's shorter report lists (the database files, the combination list, the
// lists of the successor dialog): the texts of each row by column, with a row image, a check box
// and row colours where the list has them. The window refills it whole from the core's rows;
// sorting and every other rule stay with the core.
#pragma once

#include <QAbstractTableModel>
#include <QPixmap>
#include <QStringList>

#include <vector>

namespace vorthal {

struct ReportRow {
    QStringList cells;       // by column, the first one the caption
    bool headerPage = false; // the fragment begins with page 0: the red mark instead of the page
    bool ticked = false;
    // Set for a fragment that a file-system record puts where it lies: the row is drawn in the
    // confirmed colour and the tooltip names the record.
    QString confirmedBy = {};
};

class ReportTableModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    struct Look {
        bool images = true;      // the page symbol or the red mark beside each caption
        bool colours = true;     // backgrounds alternating by position
        bool checkBoxes = false; // a check box beside each caption
    };

    ReportTableModel(const QStringList& captions, Look look, QObject* parent);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void SetRows(std::vector<ReportRow> rows);
    const std::vector<ReportRow>& Rows() const { return rows_; }
    // Positions of the ticked rows, in view order.
    std::vector<int> TickedRows() const;

  private:
    QStringList captions_;
    Look look_;
    std::vector<ReportRow> rows_;
    QPixmap headerPageImage_;
    QPixmap pageImage_;
};

} // namespace vorthal
