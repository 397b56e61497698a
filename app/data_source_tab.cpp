/*
 * Builds tab I. The left side holds the data-source group with its read-only edit, right-click
 * menu and scan buttons, then the scan-options grid and a log. The right side is a fixed-width
 * instructions area. Each widget is created named, parented to the page or to a sub-widget, and
 * stored in the DataSourceTab that is returned.
 */
#include "app/data_source_tab.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/decorative_picture.h"
#include "app/log_memo.h"
#include "app/named_widget.h"
#include "app/number_edits.h"

namespace vorthal {
namespace {

// The right half keeps its width whether it shows the picture or the steps.
constexpr int kInstructionsWidth = 420;

// Rich text for lbl1; the free-space option it says to keep after a deletion is the one checked by
// default below.
const char* const kRecoverySteps =
    "<h3>恢复步骤</h3>"
    "<ol>"
    "<li>在第Ⅰ页右键点击数据源框，选择分区、物理磁盘或镜像文件。文件被删除后保持默认设置；"
    "分区被格式化后请取消“只扫描空闲簇(FREE SPACE ONLY)”；其他选项供专业人员使用。"
    "点击“开始扫描(SCAN)”，等待状态栏显示“完成”。<br></li>"
    "<li>在第Ⅱ页查看找到的碎片；可以保存扫描信息，以后再打开继续恢复。<br></li>"
    "<li>在第Ⅲ页选择要恢复的数据库文件，点击“分析该碎片(FILTER)”；分析完成后转到第Ⅳ页。<br></li>"
    "<li>在第Ⅳ页反复点击“查找遗漏碎片(SEARCH MORE)”，直到找到 0 个碎片；"
    "然后点击“检查遗漏页(CHECK)”，最后点击“组合MDF(CREATE MDF)”写出恢复的数据文件。</li>"
    "</ol>"
    "<p>请勿把任何文件保存到原数据所在的磁盘。</p>";

QLabel* MakeHeadingPanel(const char* name, const QString& caption, QWidget* parent) {
    QLabel* panel = MakeNamed<QLabel>(name, caption, parent);
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    // The ignored width lets the space-padded captions be clipped rather than widen the left
    // column, and the fixed height keeps the panel at its hint height.
    panel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    return panel;
}

QGroupBox* BuildSourceGroup(DataSourceTab& tab, QWidget* page) {
    tab.grp1 = MakeNamed<QGroupBox>("grp1", "  数据源(DATASOURCE)  ", page);
    tab.edtDataStr =
        MakeNamed<QLineEdit>("edtDataStr", "......右键设置数据源(RIGHT CLICK TO CHOOSE DS )......", tab.grp1);
    // Read-only, so the source is set through the menu rather than typed.
    tab.edtDataStr->setReadOnly(true);
    // The custom policy replaces the standard edit menu with the customContextMenuRequested
    // signal, so pm1 can be shown instead.
    tab.edtDataStr->setContextMenuPolicy(Qt::CustomContextMenu);
    tab.pm1 = MakeNamed<QMenu>("pm1", tab.edtDataStr);
    tab.N7 = AddNamedEntry(tab.pm1, "N7", "打开镜像文件");
    // The separator follows N7, so any later entries sit below the image-file entry.
    tab.pm1->addSeparator();

    tab.label5 = MakeNamed<QLabel>("label5", QString(), tab.grp1);
    tab.btnscan = MakeNamed<QPushButton>("btnscan", "开始扫描(SCAN)", tab.grp1);
    tab.btnstop = MakeNamed<QPushButton>("btnstop", "停止扫描(STOP)", tab.grp1);

    auto* buttons = new QHBoxLayout;
    // label5 takes the spare width, pushing the two buttons to the right.
    buttons->addWidget(tab.label5, 1);
    buttons->addWidget(tab.btnscan);
    buttons->addWidget(tab.btnstop);
    auto* layout = new QVBoxLayout(tab.grp1);
    layout->addWidget(tab.edtDataStr);
    layout->addLayout(buttons);
    return tab.grp1;
}

QGridLayout* BuildScanOptions(DataSourceTab& tab, QWidget* page) {
    tab.chkfreespace = MakeNamed<QCheckBox>("chkfreespace", "只扫描空闲簇(FREE SPACE ONLY)", page);
    tab.chkfreespace->setChecked(true);
    tab.edtbegin = MakeNamed<QLineEdit>("edtbegin", QString(), page);
    tab.edtend = MakeNamed<QLineEdit>("edtend", QString(), page);
    tab.edtsecs = MakeNamed<QLineEdit>("edtsecs", QString(), page);
    tab.CheckBox1 = MakeNamed<QCheckBox>("CheckBox1", "开始页面号小于", page);
    tab.edtmaxpageid = MakeNamed<QLineEdit>("edtmaxpageid", QString(), page);
    tab.Edit2 = MakeNamed<QLineEdit>("Edit2", "1", page);
    NameField(tab.edtbegin, "开始扇区");
    NameField(tab.edtend, "结束扇区");
    NameField(tab.edtsecs, "每簇扇区数");
    NameField(tab.edtmaxpageid, "开始页面号小于");
    NameField(tab.Edit2, "文件ID");

    auto* grid = new QGridLayout;
    // Row 0 gives the free-space box all four columns; the next two rows pair labels with edits,
    // and row 3 holds the page-number limit.
    grid->addWidget(tab.chkfreespace, 0, 0, 1, 4);
    grid->addWidget(MakeNamed<QLabel>("Label1", "开始扇区", page), 1, 0);
    grid->addWidget(tab.edtbegin, 1, 1);
    grid->addWidget(MakeNamed<QLabel>("Label2", "结束扇区", page), 1, 2);
    grid->addWidget(tab.edtend, 1, 3);
    grid->addWidget(MakeNamed<QLabel>("Label3", "每簇扇区数", page), 2, 0);
    grid->addWidget(tab.edtsecs, 2, 1);
    grid->addWidget(MakeNamed<QLabel>("Label9", "文件ID", page), 2, 2);
    grid->addWidget(tab.Edit2, 2, 3);
    grid->addWidget(tab.CheckBox1, 3, 0);
    grid->addWidget(tab.edtmaxpageid, 3, 1);
    return grid;
}

QWidget* BuildInstructionsArea(DataSourceTab& tab, QWidget* page) {
    auto* area = MakeNamed<QWidget>("instructionsArea", page);
    // The area is fixed to kInstructionsWidth whether the picture or the steps show, and the
    // picture is drawn 20 pixels narrower.
    area->setFixedWidth(kInstructionsWidth);
    tab.Label7 = MakeNamed<LinkLabel>("Label7", "使  用  说 明", area);
    tab.img1 = MakeNamed<QLabel>("img1", QString(), area);
    tab.img1->setPixmap(DrawRecoveryPicture(QSize(kInstructionsWidth - 20, 440)));
    tab.img1->setAlignment(Qt::AlignCenter);
    tab.lbl1 = MakeNamed<QLabel>("lbl1", kRecoverySteps, area);
    tab.lbl1->setTextFormat(Qt::RichText);
    tab.lbl1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    tab.lbl1->setWordWrap(true);
    // img1 shows first, and lbl1 starts hidden in the same column; both take stretch 1.
    tab.lbl1->hide();

    auto* layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tab.Label7, 0, Qt::AlignHCenter);
    layout->addWidget(tab.img1, 1);
    layout->addWidget(tab.lbl1, 1);
    return area;
}

} // namespace

DataSourceTab BuildDataSourceTab(QWidget* parent) {
    DataSourceTab tab{};
    tab.TabSheet1 = MakeNamed<QWidget>("TabSheet1", parent);
    QWidget* page = tab.TabSheet1;

    // pnl2 heads the options grid and pnl1 heads the Memo1 log, as the layout order below places
    // them.
    tab.pnl2 = MakeHeadingPanel("pnl2", "扫描设置:(非专业人员建议不选择) OPTIONS" + QString(30, ' '), page);
    tab.pnl1 = MakeHeadingPanel("pnl1", QString(9, ' ') + "扫描图分区信息;" + QString(91, ' '), page);
    tab.Memo1 = MakeLogMemo("Memo1", page);

    auto* left = new QVBoxLayout;
    left->addWidget(BuildSourceGroup(tab, page));
    left->addWidget(tab.pnl2);
    left->addLayout(BuildScanOptions(tab, page));
    left->addWidget(tab.pnl1);
    // Memo1 alone stretches, taking the left column's spare height.
    left->addWidget(tab.Memo1, 1);

    auto* divider = MakeNamed<QFrame>("pnl3", page);
    divider->setFrameStyle(QFrame::VLine | QFrame::Sunken);

    auto* layout = new QHBoxLayout(page);
    // The left column takes all spare width, while the divider and the fixed-width instructions
    // keep theirs.
    layout->addLayout(left, 1);
    layout->addWidget(divider);
    layout->addWidget(BuildInstructionsArea(tab, page));
    return tab;
}

} // namespace vorthal
