// The rental desk (person and book lookups, lend, return and renew with their refreshes) and the rental list
// (its views, its search, its refresh after a desk operation) on the five-year shop, each next to the bare
// SQLCipher work it rests on.

#include "BenchSupport.h"
#include "BenchWindows.h"
#include "core/Settings.h"

#include "core/Database.h"
#include "core/QueryModel.h"
#include "core/Schema.h"
#include "gui/AppContext.h"
#include "gui/ChildWindows.h"
#include "gui/LabeledEdit.h"
#include "gui/MessageBox.h"
#include "gui/SearchBox.h"
#include "gui/InputPrompt.h"
#include "rental/OverdueNotices.h"
#include "rental/RentalRules.h"
#include "rental/ZJDAddUnit.h"
#include "rental/ZJDListUnit.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QMdiArea>

namespace {

// The person query the desk lookup is set against. LIMIT 1 after ORDER BY 序号 takes the first row
// if a code occurs twice.
const QString PersonSql = QStringLiteral(
    "SELECT 人员编码,姓名,性别,押金,证件号码,电话号码,状态,备注 FROM 人员资料 WHERE 人员编码=? ORDER BY 序号 LIMIT 1");
const QString BookSql =
    QStringLiteral("SELECT 内部编码,书籍名称,作者,单价,出版发行社,中图分类号,介质,备注 FROM 图书资料 "
                   "WHERE 内部编码=? ORDER BY 序号 LIMIT 1");
// Every loan of a person, newest first. The bare work both counts it and reads its first
// ScreenRows rows, the same count plus first screen the loans grid shows.
const QString LoansSql = QStringLiteral(
    "SELECT 序号,内部编码,书籍名称,作者,单价,出版发行社,中图分类号,介质,借出时间,归还时间,续借 FROM 租借单 "
    "WHERE 人员编码=? ORDER BY 序号 DESC");
// The oldest open loan of one person for one book. COALESCE turns a missing 续借 into 0.
const QString OpenLoanSql = QStringLiteral("SELECT 序号,借出时间,COALESCE(续借,0) FROM 租借单 WHERE 人员编码=? AND "
                                           "内部编码=? AND 归还时间 IS NULL ORDER BY 序号 LIMIT 1");

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Bench::WindowFrame frame;
    QMdiArea& area = frame.area();
    int failures = 0;

    Database db;
    Bench::openShop(db);
    ensureSchema(db); // as every start of the program does: the indexes of this version
    AppContext::setDatabase(&db);
    // The shop settings come back as a value. The change to maxRenewalsIndex reaches the program
    // only through setShop.
    ShopSettings shop = Settings::current().shop();
    shop.maxRenewalsIndex = 9;
    Settings::current().setShop(shop);

    // The borrower with the most loans (an extreme: about 1.6 loans a day for five years), one among the hundred
    // busiest, and a book in the middle of the catalogue.
    const auto busyBorrower = [&](int rank) {
        // Ranks borrowers by their number of loans. OFFSET rank skips that many, so rank 0 is the
        // busiest and rank 99 the hundredth.
        return db
            .scalar(
                QStringLiteral("SELECT 人员编码 FROM 租借单 GROUP BY 人员编码 ORDER BY count(*) DESC LIMIT 1 OFFSET ?"),
                {rank})
            .toString();
    };
    const QString busiest = busyBorrower(0);
    const QString regular = busyBorrower(99);
    // Both borrowers get the status 正常, which the lend work reads first.
    db.exec(QStringLiteral("UPDATE 人员资料 SET 状态='正常' WHERE 人员编码 IN (?,?)"), {busiest, regular});
    // The book at position 54321 in 序号 order stays the same for every desk operation below.
    const QString book =
        db.scalar(QStringLiteral("SELECT 内部编码 FROM 图书资料 ORDER BY 序号 LIMIT 1 OFFSET 54321")).toString();

    TZJDForm* desk = openChild(ZJDForm);
    QString person;
    // Captures person by reference, so it looks up whatever code person holds when it is called.
    // The loops and untimed steps change it.
    const auto findPerson = [&] {
        desk->personCodeEntry->setText(person);
        desk->SpeedButton1Click();
    };
    const auto findBook = [&] {
        desk->bookCodeEntry->setText(book);
        desk->SpeedButton2Click();
    };
    // The three operations: each run lends (renews, returns) the book once more, so every run finds what it needs.
    const auto operation = [&](void (TZJDForm::*click)()) {
        return Bench::measure(
            [&] {
                MessageBox::setNextAnswer(QMessageBox::Yes);
                (desk->*click)();
                (void)area.grab();
            },
            findBook);
    };
    // Declared outside the loop, so after it they hold the busiest borrower's figures. Later
    // reports reuse them as their bare counterparts.
    Bench::Figure bareLend;
    Bench::Figure bareChange;
    const QString lendWork =
        QStringLiteral("status + open-loan count + insert in a transaction + loans count and screen");
    const QString changeWork = QStringLiteral("open-loan query + update in a transaction + loans count and screen");

    // The regular borrower goes first and the busiest last, so after the loop person holds the
    // busiest borrower's code. The later searches rely on this.
    for (const auto& [who, code] : {std::pair{QStringLiteral("a borrower among the hundred busiest"), regular},
                                    std::pair{QStringLiteral("the busiest borrower"), busiest}}) {
        person = code;
        const Bench::Figure personLookup = Bench::measure([&] {
            findPerson();
            (void)area.grab();
        });
        // Read from the desk's loans model after the last timed lookup.
        const qint64 loans = desk->loans->totalRows();
        Bench::report(QStringLiteral("rental desk: person lookup, %1 (%2 loans)").arg(who).arg(loans), personLookup,
                      QStringLiteral("person query + count and first screen of the loans"), Bench::measure([&] {
                          Bench::bareRows(db, PersonSql, {person});
                          Bench::bareCount(db, LoansSql, {person});
                          Bench::bareRows(db, LoansSql, {person}, Bench::ScreenRows);
                      }));
        // Runs for both borrowers, not only the busiest. It adds to failures when the person
        // lookup shows no loans.
        failures += Bench::check(loans > 0, QStringLiteral("the busiest borrower's loans are shown"));

        const Bench::Figure bookLookup = Bench::measure([&] {
            findBook();
            (void)area.grab();
        });
        Bench::report(QStringLiteral("rental desk: book lookup"), bookLookup, QStringLiteral("book query"),
                      Bench::measure([&] { Bench::bareRows(db, BookSql, {book}); }));
        failures += Bench::check(desk->shownBookCode->text() == book, QStringLiteral("the book looked up is shown"));

        // Each lend run adds one loan, so the count must rise by exactly Bench::runs().
        const qint64 before = db.scalar(QStringLiteral("SELECT count(*) FROM 租借单")).toLongLong();
        const Bench::Figure lend = operation(&TZJDForm::SpeedButton3Click);
        failures += Bench::check(db.scalar(QStringLiteral("SELECT count(*) FROM 租借单")).toLongLong() ==
                                     before + Bench::runs(),
                                 QStringLiteral("every lend is stored"));
        // The bare inserts use the book code BARE. They are deleted right after, so they don't
        // remain as open loans in later counts and grids.
        bareLend = Bench::measure([&] {
            Bench::bareRows(db, QStringLiteral("SELECT 状态 FROM 人员资料 WHERE 人员编码=?"), {person});
            Bench::bareCount(db, QStringLiteral("SELECT 序号 FROM 租借单 WHERE 人员编码=? AND 归还时间 IS NULL"),
                             {person});
            Bench::bareExec(db, "BEGIN");
            Bench::bareRows(db, QStringLiteral("INSERT INTO 租借单(人员编码,内部编码,借出时间,续借) VALUES(?,?,?,0)"),
                            {person, QStringLiteral("BARE"), QStringLiteral("2024-06-30 10:00:00.000")});
            Bench::bareExec(db, "COMMIT");
            Bench::bareCount(db, LoansSql, {person});
            Bench::bareRows(db, LoansSql, {person}, Bench::ScreenRows);
        });
        db.exec(QStringLiteral("DELETE FROM 租借单 WHERE 内部编码='BARE'"));
        Bench::report(QStringLiteral("rental desk: lend, loans grid re-run (%1 loans)").arg(loans + Bench::runs()),
                      lend, lendWork, bareLend);

        // Setting 续借 to itself costs an update without changing the loan. It is measured before
        // the renew and return runs, while the book's open loans from the lends still exist.
        bareChange = Bench::measure([&] {
            Bench::bareRows(db, OpenLoanSql, {person, book});
            Bench::bareExec(db, "BEGIN");
            Bench::bareRows(db,
                            QStringLiteral("UPDATE 租借单 SET 续借=续借 WHERE 人员编码=? AND 内部编码=? AND "
                                           "归还时间 IS NULL"),
                            {person, book});
            Bench::bareExec(db, "COMMIT");
            Bench::bareCount(db, LoansSql, {person});
            Bench::bareRows(db, LoansSql, {person}, Bench::ScreenRows);
        });
        const Bench::Figure renew = operation(&TZJDForm::Button1Click);
        Bench::report(QStringLiteral("rental desk: renew, loans grid re-run"), renew, changeWork, bareChange);
        const Bench::Figure giveBack = operation(&TZJDForm::SpeedButton4Click);
        Bench::report(QStringLiteral("rental desk: return, loans grid re-run"), giveBack, changeWork, bareChange);
        // runs() lends followed by runs() returns must leave this person with no open loan of the
        // book. Any left over counts as a failure.
        failures += db.scalar(QStringLiteral("SELECT count(*) FROM 租借单 WHERE 内部编码=? AND 人员编码=? AND "
                                             "归还时间 IS NULL"),
                              {book, person})
                                .toLongLong() == 0
                        ? 0
                        : 1;
    }
    // What every figure above includes: painting the frame with the desk.
    Bench::report(QStringLiteral("rental desk: painting the frame alone"), Bench::measure([&] { (void)area.grab(); }),
                  QStringLiteral("(no database work)"), Bench::Figure{});

    // The rental list: opening it, its views and its search.
    const Bench::Figure open = Bench::measure(
        [&] {
            // The untimed step deletes the list's parent window and processes events, so each run
            // opens a new list. The first run has no list to delete, hence the check for null.
            openChild(ZJDListForm);
            QCoreApplication::processEvents();
            (void)area.grab();
        },
        [&] {
            if (ZJDListForm)
                delete ZJDListForm->parentWidget();
            QCoreApplication::processEvents();
        });
    Bench::report(QStringLiteral("rental list: open and paint (%1 loans)").arg(ZJDListForm->query()->totalRows()), open,
                  QStringLiteral("count + first screen of the list query"),
                  Bench::bareList(db, ZJDListForm->query()->sql(), ZJDListForm->query()->values()));

    // Each view is reached through a member pointer to its menu handler.
    const std::pair<QString, void (TZJDListForm::*)()> views[] = {
        {QStringLiteral("未归还书籍"), &TZJDListForm::N9Click},
        {QStringLiteral("已归还书籍"), &TZJDListForm::N10Click},
        {QStringLiteral("全部(默认)"), &TZJDListForm::N11Click},
    };
    // For each view, switching to it and then re-running it with refresh are reported apart. The
    // second figure stands for the re-run that follows a desk operation.
    for (const auto& [name, click] : views) {
        const Bench::Figure view = Bench::measure([&] {
            (ZJDListForm->*click)();
            (void)area.grab();
        });
        Bench::report(
            QStringLiteral("rental list: view %1 (%2 loans)").arg(name).arg(ZJDListForm->query()->totalRows()), view,
            QStringLiteral("count + first screen of the view query"),
            Bench::bareList(db, ZJDListForm->query()->sql(), ZJDListForm->query()->values()));
        const Bench::Figure refresh = Bench::measure([&] {
            ZJDListForm->refresh();
            (void)area.grab();
        });
        Bench::report(QStringLiteral("rental list: re-run of view %1 after a desk operation").arg(name), refresh,
                      QStringLiteral("count + first screen of the view query"),
                      Bench::bareList(db, ZJDListForm->query()->sql(), ZJDListForm->query()->values()));
    }

    // person still holds the busiest borrower's code from the desk loop, and book the
    // mid-catalogue code.
    const std::pair<QString, QString> searches[] = {
        {QStringLiteral("a person code"), person},
        {QStringLiteral("a book code"), book},
        {QStringLiteral("no match"), QStringLiteral("ZZZ")},
    };
    for (const auto& [what, text] : searches) {
        const Bench::Figure search = Bench::measure([&] {
            ZJDListForm->SearchBox1->setText(text);
            ZJDListForm->SearchBox1InvokeSearch();
            (void)area.grab();
        });
        Bench::report(
            QStringLiteral("rental list: search %1 (%2 found)").arg(what).arg(ZJDListForm->query()->totalRows()),
            search, QStringLiteral("count + first screen of the search query"),
            Bench::bareList(db, ZJDListForm->query()->sql(), ZJDListForm->query()->values()));
    }

    // A lend and a return at the desk while the list shows the open loans: the desk re-runs it.
    ZJDListForm->N9Click();
    // With the list switched to open loans, the desk's lend and return re-run it. The bare figures
    // from the loop serve again for comparison.
    const Bench::Figure lendListOpen = operation(&TZJDForm::SpeedButton3Click);
    Bench::report(QStringLiteral("rental desk: lend, list of open loans open"), lendListOpen, lendWork, bareLend);
    const Bench::Figure returnListOpen = operation(&TZJDForm::SpeedButton4Click);
    Bench::report(QStringLiteral("rental desk: return, list of open loans open"), returnListOpen, changeWork,
                  bareChange);

    // Deposits, holds and overdue notices. A deposit taken at the desk: the movement and the person's 押金 in one
    // transaction, the desk showing the new amount.
    person = busiest;
    // Shows the busiest borrower on the desk, so every deposit run acts on that person.
    findPerson();
    const qint64 depositsBefore = db.scalar(QStringLiteral("SELECT count(*) FROM 押金流水")).toLongLong();
    const Bench::Figure deposit = Bench::measure([&] {
        // Set inside each run, because each click of Button2 answers the amount prompt with 100.
        InputPrompt::setNextAnswer(QStringLiteral("100"));
        desk->Button2Click();
        (void)area.grab();
    });
    // One 押金流水 row per run is expected.
    failures += Bench::check(db.scalar(QStringLiteral("SELECT count(*) FROM 押金流水")).toLongLong() ==
                                 depositsBefore + Bench::runs(),
                             QStringLiteral("every deposit taken is recorded"));
    Bench::report(QStringLiteral("rental desk: 收取押金, the desk showing the new deposit"), deposit,
                  QStringLiteral("movement insert + 押金 update in a transaction + person query"),
                  Bench::measure([&] {
                      Bench::bareExec(db, "BEGIN");
                      Bench::bareRows(db,
                                      QStringLiteral("INSERT INTO 押金流水(时间,人员编码,金额,类别,收银台,操作员) "
                                                     "VALUES('2024-06-30 10:00:00',?,'100','收取','till','admin')"),
                                      {person});
                      // Setting 押金 to itself stands in for the amount update without changing the
                      // person's deposit.
                      Bench::bareRows(db, QStringLiteral("UPDATE 人员资料 SET 押金=押金 WHERE 人员编码=?"), {person});
                      Bench::bareExec(db, "COMMIT");
                      Bench::bareRows(db, PersonSql, {person});
                  }));

    // A hold on a copy out with another borrower, and that copy's return, which finds the hold.
    QList<std::pair<QString, QString>> outWithOthers; // book code, borrower
    {
        // Codes with one copy out, each once, that nobody holds yet: every hold is a new one, and the return of
        // that copy is the one the hold waits for.
        Statement q = db.prepare(QStringLiteral(
            "SELECT z.内部编码,z.人员编码 FROM 租借单 z WHERE z.归还时间 IS NULL AND z.人员编码<>? AND NOT EXISTS("
            "SELECT 1 FROM 租借单 y WHERE y.内部编码=z.内部编码 AND y.归还时间 IS NULL AND y.序号<>z.序号) AND NOT "
            "EXISTS(SELECT 1 FROM 预约 h WHERE h.内部编码=z.内部编码) ORDER BY z.序号 DESC LIMIT ?"));
        // Binds the busiest borrower, who is excluded as the loan holder, and Bench::runs() as the
        // limit, so there is one copy per hold run.
        q.bindAll({busiest, Bench::runs()});
        while (q.next())
            outWithOthers.append({q.value(0).toString(), q.value(1).toString()});
    }
    // The current borrowers get the status 正常, so the returns of their copies later on act for a
    // person in that status.
    for (const auto& [code, borrower] : outWithOthers)
        db.exec(QStringLiteral("UPDATE 人员资料 SET 状态='正常' WHERE 人员编码=?"), {borrower});
    // Fewer copies than runs would leave later runs without a copy of their own.
    failures += Bench::check(outWithOthers.size() == Bench::runs(), QStringLiteral("enough copies out to hold"));
    const qint64 holdsBefore = db.scalar(QStringLiteral("SELECT count(*) FROM 预约")).toLongLong();
    // Counts the holds made. The untimed step picks entry held, so each run holds a different
    // copy. QList::value returns a default pair past the end instead of failing.
    int held = 0;
    const Bench::Figure hold = Bench::measure(
        [&] {
            MessageBox::setNextAnswer(QMessageBox::Yes);
            desk->Button4Click();
            ++held;
            (void)area.grab();
        },
        [&] {
            // The hold is always made by the busiest borrower, looked up afresh before each run,
            // for the held-th copy.
            person = busiest;
            findPerson();
            desk->bookCodeEntry->setText(outWithOthers.value(held).first);
            desk->SpeedButton2Click();
        });
    failures += Bench::check(db.scalar(QStringLiteral("SELECT count(*) FROM 预约")).toLongLong() == holdsBefore + held,
                             QStringLiteral("every hold is stored"));
    Bench::report(QStringLiteral("rental desk: 预约该书 (a copy out with another borrower)"), hold,
                  QStringLiteral("open loans of the code + hold insert in a transaction"), Bench::measure([&] {
                      Bench::bareCount(db,
                                       QStringLiteral("SELECT 序号 FROM 租借单 WHERE 内部编码=? AND 归还时间 IS NULL"),
                                       {outWithOthers.value(0).first});
                      Bench::bareExec(db, "BEGIN");
                      Bench::bareRows(db,
                                      QStringLiteral("INSERT INTO 预约(内部编码,书籍名称,人员编码,姓名,预约时间,状态) "
                                                     "VALUES('BARE','书名',?,'姓名','2024-06-30 10:00:00','等待')"),
                                      {busiest});
                      Bench::bareExec(db, "COMMIT");
                  }));
    // Removes the bare work's holds so they don't stay in 预约.
    db.exec(QStringLiteral("DELETE FROM 预约 WHERE 内部编码='BARE'"));
    // Run by run, entry returned is given back by the borrower who has it. Its hold was stored by
    // the hold run with the same index, so every return meets a hold.
    int returned = 0;
    const Bench::Figure heldReturn = Bench::measure(
        [&] {
            MessageBox::setNextAnswer(QMessageBox::Yes);
            desk->SpeedButton4Click();
            ++returned;
            (void)area.grab();
        },
        [&] {
            person = outWithOthers.value(returned).second;
            findPerson();
            desk->bookCodeEntry->setText(outWithOthers.value(returned).first);
            desk->SpeedButton2Click();
        });
    // The check is at least, not equal, since 到书 holds may already exist in the shop.
    failures += Bench::check(db.scalar(QStringLiteral("SELECT count(*) FROM 预约 WHERE 状态='到书'")).toLongLong() >=
                                 returned,
                             QStringLiteral("every held copy returned waits for its borrower"));
    // The return of a held copy is compared with the same bare change work as an ordinary return.
    Bench::report(QStringLiteral("rental desk: return of a held copy (the desk names who reserved it)"), heldReturn,
                  changeWork, bareChange);

    // The overdue notices of every borrower with an overdue loan, as the notice window makes them: the list, the
    // document to print and the text to copy, under the rules of a shop that lends for a month and charges for late
    // days (without a loan period no loan is overdue).
    RentalRules rules = RentalRules::from(Settings::current());
    // A loan period of 30 days and a fee of 1 per late day. Both are set explicitly here over the
    // rules read from the settings.
    rules.loanDays = 30;
    rules.lateFeePerDay = Money::fromInteger(1);
    // Overdue is judged against the real current time, taken once so every run uses the same
    // moment.
    const QDateTime now = QDateTime::currentDateTime();
    qsizetype noticeCount = 0;
    // Each run builds the notice list and then both outputs from it. noticeCount keeps the size
    // from the last run for the label.
    const Bench::Figure notices = Bench::measure([&] {
        const QList<OverdueNotice> all = overdueNotices(db, rules, now);
        noticeCount = all.size();
        (void)noticesDocument(all, QStringLiteral("书香书店"), now.date());
        (void)noticesText(all, QStringLiteral("书香书店"), now.date());
    });
    Bench::report(QStringLiteral("催还通知 for every overdue borrower (%1 notices)").arg(noticeCount), notices,
                  QStringLiteral("the open loans by person + each person's name and phone"), Bench::measure([&] {
                      // Reads every open loan ordered by person, then the name and phone of each
                      // person who has one.
                      Bench::bareRows(db, QStringLiteral("SELECT 人员编码,姓名,电话号码,内部编码,书籍名称,借出时间,"
                                                         "COALESCE(续借,0) FROM 租借单 WHERE 归还时间 IS NULL "
                                                         "ORDER BY 人员编码,序号"));
                      Bench::bareRows(db, QStringLiteral("SELECT 人员编码,姓名,电话号码 FROM 人员资料 WHERE 人员编码 IN "
                                                         "(SELECT 人员编码 FROM 租借单 WHERE 归还时间 IS NULL)"));
                  }));

    // Both windows are deleted through their parent windows before the database leaves the context
    // and is closed.
    delete ZJDListForm->parentWidget();
    delete ZJDForm->parentWidget();
    AppContext::setDatabase(nullptr);
    db.close();
    AppContext::setMdiArea(nullptr);
    return Bench::finish(failures == 0 ? 0 : 1);
}
