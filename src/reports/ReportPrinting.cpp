/*
 * Renders report HTML through a QTextDocument, either to the configured receipt printer or to an
 * A4 PDF at 300 dpi. Failures return false, with a message through the error pointer when one is
 * given.
 */
#include "reports/ReportPrinting.h"

#include "core/Settings.h"
#include "reports/ReportExport.h"

#include <QFile>
#include <QPageSize>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTextDocument>

bool printReportDocument(const QString& html, QString* error) {
    const QString name = receiptPrinterName(Settings::current());
    // An empty setting means the system default printer. A named printer that is not installed
    // gives a null info and the error that names it.
    const QPrinterInfo info = name.isEmpty() ? QPrinterInfo::defaultPrinter() : QPrinterInfo::printerInfo(name);
    if (info.isNull()) {
        if (error)
            *error = name.isEmpty() ? QStringLiteral("没有可用的打印机") : QStringLiteral("找不到打印机：") + name;
        return false;
    }
    QPrinter printer(info);
    printer.setDocName(QStringLiteral("营业日报"));
    QTextDocument document;
    document.setHtml(html);
    document.print(&printer);
    if (printer.printerState() == QPrinter::Error) {
        if (error)
            *error = QStringLiteral("打印失败");
        return false;
    }
    return true;
}

bool saveReportPdf(const QString& html, const QString& path, QString* error) {
    {
        // The probe opens the file first because document.print reports nothing back. It truncates
        // the file and closes at the end of the block, before the writer opens the same path.
        QFile probe(path);
        if (!probe.open(QIODevice::WriteOnly)) {
            if (error)
                *error = probe.errorString();
            return false;
        }
    }
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(300);
    writer.setTitle(QStringLiteral("营业日报"));
    QTextDocument document;
    document.setHtml(html);
    document.print(&writer);
    return true;
}
