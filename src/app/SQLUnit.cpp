/*
 * Runs the query analyser's 执行. The text goes to runAnalyserText, and the outcome's kind decides
 * what the grid shows. A query opens FDQuery1, which reads its rows lazily. Rows already fetched
 * go into a MemoryRowsModel, which this form owns and replaces on each run. Anything else shows
 * only a line in status panel 0. showRows switches the grid between the two kinds of model.
 */
#include "app/SQLUnit.h"

#include "app/SqlAnalyser.h"
#include "core/Database.h"
#include "core/QueryModel.h"
#include "core/SqlText.h"
#include "gui/AppContext.h"
#include "gui/DataGrid.h"
#include "gui/LabeledEdit.h"
#include "gui/StatusBar.h"

#include <QAbstractTableModel>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

QPointer<TSQLForm> SQLForm;

namespace {

// The rows of a statement that ran once, held in memory (a PRAGMA, an EXPLAIN).
class MemoryRowsModel : public QAbstractTableModel {
public:
    // Each row is expected to hold a value for every column. data() checks the column only against
    // m_columns.
    MemoryRowsModel(QStringList columns, std::vector<std::vector<QVariant>> rows, QObject* parent)
        : QAbstractTableModel(parent), m_columns(std::move(columns)), m_rows(std::move(rows)) {}

    // The table is flat: any valid parent has no rows and no columns.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(m_columns.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || std::size_t(index.row()) >= m_rows.size() || index.column() >= m_columns.size())
            return {};
        const QVariant& value = m_rows[std::size_t(index.row())][std::size_t(index.column())];
        // The alignment role depends on the value's type too: integers and doubles sit right,
        // everything else left.
        const bool number = value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Double;
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(Qt::AlignVCenter | (number ? Qt::AlignRight : Qt::AlignLeft));
        // A NULL value shows as an empty cell.
        if (role != Qt::DisplayRole || value.isNull())
            return {};
        switch (value.typeId()) {
        case QMetaType::LongLong:
            return QString::number(value.toLongLong());
        case QMetaType::Double:
            // With 'g' and 15 digits, 0.1 shows as "0.1" and 1e20 as "1e+20".
            return QString::number(value.toDouble(), 'g', 15);
        case QMetaType::QByteArray:
            // Binary values show as a marker, not as their bytes.
            return QStringLiteral("(BLOB)");
        default:
            return value.toString();
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (role != Qt::DisplayRole)
            return QAbstractTableModel::headerData(section, orientation, role);
        if (orientation == Qt::Horizontal)
            return section >= 0 && section < m_columns.size() ? QVariant(m_columns.at(section)) : QVariant();
        // Vertical headers number rows from 1.
        return section + 1;
    }

private:
    QStringList m_columns;
    std::vector<std::vector<QVariant>> m_rows;
};

} // namespace

TSQLForm::TSQLForm(QWidget* parent) : ChildForm(parent) {
    setObjectName(QStringLiteral("SQLForm"));
    setWindowTitle(QStringLiteral("查询分析器"));
    resize(900, 560);

    LabeledEdit1 = new LabeledEdit(QStringLiteral("SQL："), this);
    LabeledEdit1->setObjectName(QStringLiteral("LabeledEdit1"));
    LabeledEdit1->setUpperCase(true);
    // A pasted statement keeps its line breaks: a "--" comment then ends where its line ends instead of taking
    // the rest of the statement with it.
    LabeledEdit1->setLineBreaksKept(true);
    Button1 = new QPushButton(QStringLiteral("执行"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Label1 = new QLabel(
        QStringLiteral("警告：该操作对数据库是不可逆的，请谨慎操作！如果您对SQL不熟悉，请不要执行任何操作！"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setStyleSheet(QStringLiteral("color: #c00000;"));

    // The query runs on the same shared connection that the analyser executes on.
    FDQuery1 = new QueryModel(AppContext::database(), this);
    FDQuery1->setObjectName(QStringLiteral("FDQuery1"));
    DBGrid1 = new DataGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setQueryModel(FDQuery1);
    StatusBar1 = new StatusBar(1, this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));

    auto* strip = new QHBoxLayout();
    strip->setContentsMargins(12, 10, 12, 0);
    strip->addWidget(LabeledEdit1->label());
    strip->addWidget(LabeledEdit1, 1);
    strip->addSpacing(8);
    strip->addWidget(Button1);
    auto* warning = new QHBoxLayout();
    warning->setContentsMargins(12, 4, 12, 6);
    warning->addWidget(Label1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(strip);
    layout->addLayout(warning);
    layout->addWidget(DBGrid1, 1);
    layout->addWidget(StatusBar1);

    connect(Button1, &QPushButton::clicked, this, &TSQLForm::Button1Click);
    connect(LabeledEdit1, &LabeledEdit::doubleClicked, this, &TSQLForm::LabeledEdit1DblClick);
}

// For the lazy query the grid is given FDQuery1 through setQueryModel. Any other model first
// detaches FDQuery1 and is then set as a plain model.
void TSQLForm::showRows(QAbstractItemModel* model, qint64 rows) {
    if (model == FDQuery1) {
        DBGrid1->setQueryModel(FDQuery1);
    } else {
        DBGrid1->setQueryModel(nullptr);
        DBGrid1->setModel(model);
    }
    StatusBar1->setPanelText(0, recordCountText(rows));
}

void TSQLForm::Button1Click() {
    // The grid is emptied first: a failure leaves it empty, never showing the rows of the run before.
    FDQuery1->close();
    showRows(FDQuery1, 0);
    // The grid was switched to FDQuery1 one line earlier, so deleting the previous in-memory model
    // never leaves the grid holding a deleted model.
    delete m_memoryRows;
    m_memoryRows = nullptr;

    AnalyserOutcome outcome = runAnalyserText(AppContext::database(), LabeledEdit1->text());
    QString line;
    switch (outcome.kind) {
    case AnalyserOutcome::Kind::Failed:
        line = QStringLiteral("执行失败：") + outcome.error;
        break;
    case AnalyserOutcome::Kind::Query:
        try {
            // seekOrder from the analyser is passed on to the lazy reader. totalRows gives the
            // count for the status line.
            FDQuery1->open(outcome.statement, {}, outcome.seekOrder);
            showRows(FDQuery1, FDQuery1->totalRows());
            line = recordCountText(FDQuery1->totalRows());
        } catch (const DatabaseError& error) {
            // Closing again keeps the grid empty. simplified() folds the engine's multi-line
            // message into the one status line.
            FDQuery1->close();
            line = QStringLiteral("执行失败：") + error.engineText().simplified();
        }
        break;
    case AnalyserOutcome::Kind::RowsInMemory: {
        // The count is taken before the rows are moved out of the outcome.
        const auto rows = qint64(outcome.rows.size());
        m_memoryRows = new MemoryRowsModel(outcome.columns, std::move(outcome.rows), this);
        showRows(m_memoryRows, rows);
        line = recordCountText(rows);
        // rowsCut means more rows existed than AnalyserRowLimit. The count shows only the rows
        // kept.
        if (outcome.rowsCut)
            line += QStringLiteral("（只显示前%1行）").arg(AnalyserRowLimit);
        break;
    }
    case AnalyserOutcome::Kind::Done:
        line = QStringLiteral("执行成功，影响行数：%1").arg(outcome.changes);
        break;
    }
    // This is appended to whatever line the kind produced, for example "执行成功，影响行数：3；语句留下的事务已回滚".
    if (outcome.rolledBack)
        line += QStringLiteral("；语句留下的事务已回滚");
    StatusBar1->setPanelText(0, line);
}

void TSQLForm::LabeledEdit1DblClick() {
    LabeledEdit1->selectAll();
}
