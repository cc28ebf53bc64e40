#include "core/ReceiptSettings.h"

#include "core/Settings.h"

namespace {
const QString Section = QStringLiteral("Receipt");
} // namespace

QString ReceiptSettings::paperText(Paper paper) {
    switch (paper) {
    case Paper::Roll80:
        return QStringLiteral("80");
    case Paper::A4:
        return QStringLiteral("A4");
    case Paper::Roll58:
        break;
    }
    return QStringLiteral("58");
}

ReceiptSettings ReceiptSettings::from(const Settings& settings) {
    ReceiptSettings result;
    const int print = settings.intValue(Section, QStringLiteral("Print"), 0);
    if (print >= 0 && print <= 2)
        result.print = PrintMode(print);
    result.printer = settings.value(Section, QStringLiteral("Printer")).trimmed();
    const QString paper = settings.value(Section, QStringLiteral("Paper")).trimmed();
    if (paper == QLatin1String("80"))
        result.paper = Paper::Roll80;
    else if (paper.compare(QLatin1String("A4"), Qt::CaseInsensitive) == 0)
        result.paper = Paper::A4;
    // The footer may be set to nothing on purpose; only a missing key gives the default.
    result.footer = settings.value(Section, QStringLiteral("Footer"), defaultFooter());
    const int copies = settings.intValue(Section, QStringLiteral("Copies"), 1);
    if (copies >= 1 && copies <= 9)
        result.copies = copies;
    result.rentalSlips = settings.intValue(Section, QStringLiteral("RentalSlips"), 0) == 1;
    return result;
}

void ReceiptSettings::to(Settings& settings) const {
    settings.setValue(Section, QStringLiteral("Print"), QString::number(int(print)));
    settings.setValue(Section, QStringLiteral("Printer"), printer);
    settings.setValue(Section, QStringLiteral("Paper"), paperText(paper));
    settings.setValue(Section, QStringLiteral("Footer"), footer);
    settings.setValue(Section, QStringLiteral("Copies"), QString::number(copies));
    settings.setValue(Section, QStringLiteral("RentalSlips"), rentalSlips ? QStringLiteral("1") : QStringLiteral("0"));
}
