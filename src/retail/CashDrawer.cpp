/*
 * Reads and writes the [Drawer] settings, builds the pulse that opens the drawer, and records an
 * opening made without a sale. Every numeric key, Open included, goes through ranged(): a blank
 * value quietly takes the default, and a malformed or out-of-range one takes it with a note. to()
 * reads the settings back first and writes only the keys whose value differs.
 */
#include "retail/CashDrawer.h"

#include "core/Clock.h"
#include "core/Database.h"
#include "core/Operators.h"
#include "core/ReceiptSettings.h"
#include "core/Settings.h"
#include "core/Till.h"

namespace {

const QString Section = QStringLiteral("Drawer");

// Blank gives the fallback with no note; text that is not a whole number, or lies outside
// lowest..highest, is noted as ignored with the fallback named. For example, On=600 reads as 50.
int ranged(const Settings& settings, const QString& key, int fallback, int lowest, int highest) {
    const QString text = settings.value(Section, key).trimmed();
    if (text.isEmpty())
        return fallback;
    bool ok = false;
    const int value = text.toInt(&ok);
    if (ok && value >= lowest && value <= highest)
        return value;
    settings.noteIgnored(Section, key, QString::number(fallback));
    return fallback;
}

} // namespace

DrawerSettings DrawerSettings::from(const Settings& settings) {
    const DrawerSettings defaults;
    DrawerSettings drawer;
    // Open uses the same 0..1 check, so only 1 turns the drawer on.
    drawer.open = ranged(settings, QStringLiteral("Open"), defaults.open ? 1 : 0, 0, 1) == 1;
    drawer.printer = settings.value(Section, QStringLiteral("Printer")).trimmed();
    drawer.pin = ranged(settings, QStringLiteral("Pin"), defaults.pin, 0, 1);
    drawer.onMs = ranged(settings, QStringLiteral("On"), defaults.onMs, 0, 510);
    drawer.offMs = ranged(settings, QStringLiteral("Off"), defaults.offMs, 0, 510);
    return drawer;
}

void DrawerSettings::to(Settings& settings) const {
    const DrawerSettings read = from(settings);
    const auto write = [&settings](const char* key, const QString& value) {
        settings.setValue(Section, QString::fromLatin1(key), value);
    };
    if (read.open != open)
        write("Open", open ? QStringLiteral("1") : QStringLiteral("0"));
    if (read.printer != printer)
        write("Printer", printer);
    if (read.pin != pin)
        write("Pin", QString::number(pin));
    if (read.onMs != onMs)
        write("On", QString::number(onMs));
    if (read.offMs != offMs)
        write("Off", QString::number(offMs));
}

QString DrawerSettings::queue(const Settings& settings) const {
    return printer.isEmpty() ? ReceiptSettings::from(settings).printer : printer;
}

QByteArray drawerPulse(const DrawerSettings& settings) {
    QByteArray pulse("\x1b\x70", 2);
    pulse.append(char(settings.pin));
    // Times go in 2 ms units: 50 gives 25, 500 gives 250, and 510 gives 255, the most one byte
    // holds; an odd 51 gives 25.
    pulse.append(char(quint8(settings.onMs / 2)));
    pulse.append(char(quint8(settings.offMs / 2)));
    return pulse;
}

void recordDrawerOpening(Database& db) {
    // The counter right is checked before the transaction begins and before anything is written.
    requireRight(Right::Counter);
    Transaction transaction(db);
    db.exec(QStringLiteral("INSERT INTO 钱箱记录(时间,操作员,收银台) VALUES(?,?,?)"),
            {Clock::nowWholeSeconds(), Operator::current().account, tillName()});
    transaction.commit();
}
