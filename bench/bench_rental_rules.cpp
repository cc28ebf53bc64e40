// The rental rules on the five-year shop: the rental list's overdue view (every open loan of the shop past a
// 14-day loan period) painted, next to its bare query; and a return that stores a fee next to one that does not.

#include "BenchSupport.h"
#include "BenchWindows.h"

#include "core/Clock.h"
#include "core/Database.h"
#include "core/QueryModel.h"
#include "core/Schema.h"
#include "core/Settings.h"
#include "gui/AppContext.h"
#include "gui/ChildWindows.h"
#include "gui/SearchBox.h"
#include "rental/RentalRules.h"
#include "rental/RentalStore.h"
#include "rental/ZJDListUnit.h"

#include <QApplication>
#include <QMdiArea>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Bench::WindowFrame frame;
    QMdiArea& area = frame.area();
    int failures = 0;

    Database db;
    Bench::openShop(db);
    ensureSchema(db); // as every start of the program does: the fee table and the indexes of this version
    AppContext::setDatabase(&db);
    Clock::pin(QDateTime(QDate(2024, 6, 30), QTime(18, 0))); // the shop's last day

    Settings& settings = Settings::current();
    settings.setValue(QStringLiteral("Rental"), QStringLiteral("LoanDays"), QStringLiteral("14"));
    const RentalRules rules = RentalRules::from(settings);
    const qint64 open = db.scalar(QStringLiteral("SELECT count(*) FROM 租借单 WHERE 归还时间 IS NULL")).toLongLong();

    TZJDListForm* list = openChild(ZJDListForm);
    QCoreApplication::processEvents();
    const Bench::Figure view = Bench::measure([&] {
        list->N12Click();
        (void)area.grab();
    });
    const qint64 overdue = list->query()->totalRows();
    failures += overdue > 0 && list->query()->rawValue(0, QStringLiteral("应还日期")).isValid() ? 0 : 1;
    Bench::report(QStringLiteral("rental list: view 逾期未还 (%1 of %2 open loans overdue)")
                      .arg(Bench::number(overdue), Bench::number(open)),
                  view, QStringLiteral("count + first screen of the overdue query"),
                  Bench::bareList(db, list->query()->sql(), list->query()->values()));
    const Bench::Figure search = Bench::measure([&] {
        list->SearchBox1->setText(QStringLiteral("ZZZ"));
        list->SearchBox1InvokeSearch();
        (void)area.grab();
    });
    Bench::report(QStringLiteral("rental list: search in 逾期未还, no match"), search,
                  QStringLiteral("count + first screen of the search query"),
                  Bench::bareList(db, list->query()->sql(), list->query()->values()));

    // Returns: each run returns a loan lent for it beforehand (untimed), with and without a fee.
    const QString person = db.scalar(QStringLiteral("SELECT 人员编码 FROM 人员资料 ORDER BY 序号 LIMIT 1")).toString();
    const QString book = db.scalar(QStringLiteral("SELECT 内部编码 FROM 图书资料 ORDER BY 序号 LIMIT 1")).toString();
    const std::optional<DeskPerson> deskPerson = findDeskPerson(db, person);
    const std::optional<DeskBook> deskBook = findDeskBook(db, book);
    if (!deskPerson || !deskBook)
        return Bench::finish(1);
    qint64 serial = 0;
    const auto lend = [&] { serial = lendBook(db, *deskPerson, *deskBook, QDateTime(QDate(2024, 6, 1), QTime(9, 0))); };
    RentalRules charging = rules;
    charging.feePerLoan = Money::fromInteger(1);
    charging.feePerDay = Money::fromUnits(5000);
    charging.lateFeePerDay = Money::fromInteger(1);
    const qint64 feesBefore = db.scalar(QStringLiteral("SELECT count(*) FROM 租金收入")).toLongLong();
    const Bench::Figure withFee = Bench::measure([&] { returnLoan(db, serial, Clock::now(), charging); }, lend);
    const Bench::Figure withoutFee = Bench::measure([&] { returnLoan(db, serial, Clock::now(), RentalRules{}); }, lend);
    failures +=
        db.scalar(QStringLiteral("SELECT count(*) FROM 租金收入")).toLongLong() == feesBefore + Bench::runs() ? 0 : 1;
    Bench::report(QStringLiteral("rental: return storing a fee"), withFee,
                  QStringLiteral("the same return storing no fee (ours)"), withoutFee);

    delete ZJDListForm->parentWidget();
    AppContext::setDatabase(nullptr);
    db.close();
    AppContext::setMdiArea(nullptr);
    return Bench::finish(failures == 0 ? 0 : 1);
}
