#pragma once

#include <QString>

// Reports on paper and as PDF, from the document text (HTML) a report builds without widgets.

// Prints the document on the receipt printer ([Receipt] Printer, or the default printer when none is set),
// without a dialog. This one function is where the receipts' own printing (paper width, preview) takes over.
// False with a message when there is no printer or printing fails.
bool printReportDocument(const QString& html, QString* error);

// Writes the document as an A4 PDF file. False with a message when the file cannot be written.
bool saveReportPdf(const QString& html, const QString& path, QString* error);
