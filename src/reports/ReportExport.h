#pragma once

#include "exchange/TableExport.h"
#include "reports/ReportStore.h"

#include <QList>

#include <memory>
#include <optional>

// The reports' tables as rows for the shop's export (Excel and CSV): amounts are written as money, counts as
// numbers, labels and codes as text.

// A table of the sales report, its first row the captions, one kind per column. A cell of a number or money
// column that is none (a dash) is written as text.
std::unique_ptr<TableExport::TableRowSource> reportRows(const ReportTable& table,
                                                        const QList<TableExport::ColumnKind>& kinds);

// The kinds of the columns of the sales report's tables.
QList<TableExport::ColumnKind> salesByDayKinds();
QList<TableExport::ColumnKind> salesByHourKinds();
QList<TableExport::ColumnKind> topBooksKinds();
QList<TableExport::ColumnKind> publishersKinds();
QList<TableExport::ColumnKind> loansByDayKinds();
QList<TableExport::ColumnKind> paymentMethodsKinds();

// The day's takings as rows "项目", "数量" (counts), "金额" (amounts): each figure in the column of its kind, the
// day first; with the counted cash, it and its difference to 应有现金 at the end.
std::unique_ptr<TableExport::TableRowSource> dayTakingsRows(const DayTakings& takings,
                                                            const std::optional<Money>& countedCash);
