/*
 * Reads section Receipt of the settings into a ReceiptSettings and writes it back. from() checks
 * each key against its range; a value outside it keeps the struct's default and is reported
 * through noteIgnored with that default's text. to() hands every field to change() together with
 * the default's text. paperText gives the stored text of a paper size, and both directions use it.
 */
#include "core/ReceiptSettings.h"

#include "core/Settings.h"

namespace {
// The one section that every key here is read from and written to.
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
    // Roll58 breaks out of the switch, so this return also covers any value that no case matches.
    return QStringLiteral("58");
}

ReceiptSettings ReceiptSettings::from(const Settings& settings) {
    ReceiptSettings result;
    const int print = settings.intValue(Section, QStringLiteral("Print"), 0);
    // For example, Print=5 is out of range, so print stays Never and noteIgnored gets "0".
    if (print >= 0 && print <= 2)
        result.print = PrintMode(print);
    else
        settings.noteIgnored(Section, QStringLiteral("Print"), QString::number(int(result.print)));
    result.printer = settings.value(Section, QStringLiteral("Printer")).trimmed();
    const QString paper = settings.value(Section, QStringLiteral("Paper")).trimmed();
    // "80" must match exactly, while "a4" counts as A4; an empty value or "58" stays Roll58
    // without a note, and anything else, such as "76", is noted with "58".
    if (paper == QLatin1String("80"))
        result.paper = Paper::Roll80;
    else if (paper.compare(QLatin1String("A4"), Qt::CaseInsensitive) == 0)
        result.paper = Paper::A4;
    else if (!paper.isEmpty() && paper != QLatin1String("58"))
        settings.noteIgnored(Section, QStringLiteral("Paper"), paperText(result.paper));
    // The footer may be set to nothing on purpose; only a missing key gives the default.
    result.footer = settings.value(Section, QStringLiteral("Footer"), defaultFooter());
    const int copies = settings.intValue(Section, QStringLiteral("Copies"), 1);
    // A missing key reads as 1; 0 or 10 keeps 1 and is noted.
    if (copies >= 1 && copies <= 9)
        result.copies = copies;
    else
        settings.noteIgnored(Section, QStringLiteral("Copies"), QString::number(result.copies));
    const int slips = settings.intValue(Section, QStringLiteral("RentalSlips"), 0);
    // Only 1 turns slips on: a value of 2 reads as off and is noted with "0".
    result.rentalSlips = slips == 1;
    if (slips != 0 && slips != 1)
        settings.noteIgnored(Section, QStringLiteral("RentalSlips"), QStringLiteral("0"));
    return result;
}

void ReceiptSettings::to(Settings& settings) const {
    // Only what differs from the values in force is written: a shop that never touched the page keeps a
    // Config.ini without the section.
    const ReceiptSettings defaults;
    settings.change(Section, QStringLiteral("Print"), QString::number(int(print)),
                    QString::number(int(defaults.print)));
    settings.change(Section, QStringLiteral("Printer"), printer, defaults.printer);
    settings.change(Section, QStringLiteral("Paper"), paperText(paper), paperText(defaults.paper));
    settings.change(Section, QStringLiteral("Footer"), footer, defaults.footer);
    settings.change(Section, QStringLiteral("Copies"), QString::number(copies), QString::number(defaults.copies));
    settings.change(Section, QStringLiteral("RentalSlips"), rentalSlips ? QStringLiteral("1") : QStringLiteral("0"),
                    QStringLiteral("0"));
}
