#pragma once

#include "reports/ReportStore.h"

#include <QString>

class Settings;

// Writes a report table to a file. For now a CSV file (UTF-8 with a byte-order mark, so that spreadsheet
// programs read the Chinese texts): this one function is where the shop's common export (Excel and CSV) takes
// over once it is there. A text cell that a spreadsheet would run as a formula ("=", "+", "-", "@" at its start,
// not a number) is written with a leading "'". False with a message when the file cannot be written.
bool exportReportTable(const ReportTable& table, const QString& path, QString* error);

// The CSV text of a table (RFC 4180: fields with a comma, quote or line break in quotes, quotes doubled).
QByteArray reportTableCsv(const ReportTable& table);

// The receipt printer's queue name from the settings ([Receipt] Printer), empty for the default printer.
QString receiptPrinterName(const Settings& settings);
