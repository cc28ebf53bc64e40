#pragma once

#include <QByteArray>
#include <QString>

class Database;
class Settings;

// Section [Drawer] of Config.ini: the cash drawer cabled to the receipt printer.
//   Open     1: the drawer opens after a bill paid (partly) in cash is stored, and on "开钱箱"; 0 (default): never.
//   Printer  the CUPS queue of the receipt printer the drawer hangs on; empty: the [Receipt] printer.
//   Pin      the drawer's connector pin, 0 (pin 2, default) or 1 (pin 5).
//   On, Off  the pulse's on and off times in milliseconds, 0 to 510 (defaults 50 and 500); the printer counts
//            in steps of 2 ms, so an odd value is rounded down.
// A value outside its range reads as its default.
struct DrawerSettings {
    bool open = false;
    QString printer;
    int pin = 0;
    int onMs = 50;
    int offMs = 500;

    static DrawerSettings from(const Settings& settings);
    // Writes only the keys whose value differs from what the settings read.
    void to(Settings& settings) const;
    // The queue the pulse goes to: Printer, else the receipt printer (empty: the system's default printer).
    QString queue(const Settings& settings) const;
};

// The ESC/POS "generate pulse" command for these settings: ESC p m t1 t2.
QByteArray drawerPulse(const DrawerSettings& settings);

// Records an opening of the drawer without a sale ("开钱箱"), in a transaction of its own: the moment (whole seconds),
// the operator logged in and the till.
void recordDrawerOpening(Database& db);
