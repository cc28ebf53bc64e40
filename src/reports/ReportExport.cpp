#include "reports/ReportExport.h"

#include "core/Settings.h"

#include <QSaveFile>

namespace {

bool isNumber(const QString& text) {
    bool ok = false;
    text.toDouble(&ok);
    return ok;
}

QString csvField(QString text) {
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    if (!text.isEmpty() && formulaStarts.contains(text.front()) && !isNumber(text))
        text.prepend(u'\'');
    if (text.contains(u',') || text.contains(u'"') || text.contains(u'\n') || text.contains(u'\r')) {
        text.replace(QStringLiteral("\""), QStringLiteral("\"\""));
        text = u'"' + text + u'"';
    }
    return text;
}

} // namespace

QByteArray reportTableCsv(const ReportTable& table) {
    QByteArray out("\xEF\xBB\xBF");
    for (const QStringList& row : table) {
        QStringList fields;
        for (const QString& cell : row)
            fields << csvField(cell);
        out += fields.join(u',').toUtf8() + "\r\n";
    }
    return out;
}

bool exportReportTable(const ReportTable& table, const QString& path, QString* error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(reportTableCsv(table)) < 0 || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

QString receiptPrinterName(const Settings& settings) {
    return settings.value(QStringLiteral("Receipt"), QStringLiteral("Printer")).trimmed();
}
