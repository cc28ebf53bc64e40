#pragma once

#include <QObject>
#include <QString>

// The one place where a write tells the rest of the program what changed. Stores and windows emit; any
// number of open windows listen. Signals are delivered directly, on the thread that emits them. On the server
// they also carry what other tills stored (ServerNotices); a code or number is then empty when one statement
// there wrote several records.
class ShopEvents : public QObject {
    Q_OBJECT
public:
    static ShopEvents& instance();

signals:
    void bookChanged(const QString& code);   // a book record was added, rewritten or withdrawn
    void personChanged(const QString& code); // a person record was added or rewritten
    void publishersChanged();                // the publisher list was added to or replaced
    void billStored(const QString& number);  // a retail bill was committed under this number
    void refundStored(const QString& refundNumber, const QString& billNumber); // a refund of that bill was committed
    void loanChanged(const QString& personCode, const QString& bookCode); // lent, returned or renewed
    void shiftChanged(); // a shift was opened or closed at this till, or cash put in or taken out
    void settingsChanged();  // the settings in force changed (see Settings::changed)
    void sharedSettingsStored(); // another till saved the shop's shared settings on the server
    void databaseReplaced(); // a restore put another database in place

private:
    ShopEvents() = default;
};

// Shorthand for ShopEvents::instance().
inline ShopEvents& shopEvents() {
    return ShopEvents::instance();
}
