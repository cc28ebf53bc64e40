// The book list over the five-year catalogue (open and search), a save in the book editor while the list is
// open, and the publisher import, each next to the bare SQLCipher work it rests on.

#include "BenchSupport.h"
#include "BenchWindows.h"

#include "catalogue/CBFXSUnit.h"
#include "catalogue/PublisherStore.h"
#include "catalogue/TSDAAddUnit.h"
#include "catalogue/TSDAListUnit.h"
#include "core/AppInfo.h"
#include "core/Database.h"
#include "core/QueryModel.h"
#include "gui/AppContext.h"
#include "gui/ChildWindows.h"
#include "gui/LabeledEdit.h"
#include "gui/SearchBox.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QMdiArea>

#include <sqlite3.h>

#include <cstdio>

namespace {

constexpr int PublisherLines = 10000;

// Used as the untimed step before each timed open, so every open starts with no list window;
// processEvents lets the events the deletion queues run before the clock starts again.
void closeList() {
    delete TSDAForm.data();
    QCoreApplication::processEvents();
}

// Calls the search directly instead of waiting for the box to fire it, then grabs the area so the
// timing includes painting the new result.
void search(QMdiArea& area, const QString& text) {
    TSDAForm->JCDRSearchBox->setText(text);
    TSDAForm->JCDRSearchBoxInvokeSearch();
    (void)area.grab();
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Bench::WindowFrame frame;
    QMdiArea& area = frame.area();
    int failures = 0;

    {
        // The database is put into AppContext before any window opens and cleared before this
        // block ends and db is destroyed, so no window keeps a dangling pointer.
        Database db;
        Bench::openShop(db);
        AppContext::setDatabase(&db);

        // After the last run the list stays open, which is why its query can be read just below.
        const Bench::Figure open = Bench::measure(
            [&] {
                openChild(TSDAForm);
                QCoreApplication::processEvents();
                (void)area.grab();
            },
            closeList);
        // The bare counterpart runs the list's own SQL and bound values, so both sides read the
        // same rows.
        const QString listSql = TSDAForm->query()->sql();
        const QVariantList listValues = TSDAForm->query()->values();
        const qint64 shown = TSDAForm->query()->totalRows();
        Bench::report(QStringLiteral("book list: open and paint (%1 books)").arg(Bench::number(shown)), open,
                      QStringLiteral("count + first screen of the list query"),
                      Bench::bareList(db, listSql, listValues));
        // A list that opens with no books counts as one failure.
        failures += shown > 0 ? 0 : 1;

        // A scanned code, a title word, a big publisher, a text nothing holds.
        const QString code = db.scalar(QStringLiteral("SELECT 内部编码 FROM 图书资料 WHERE 状态=1 "
                                                      "ORDER BY 序号 LIMIT 1 OFFSET 12345"))
                                 .toString();
        // The code is a real 内部编码, taken at OFFSET 12345 among books with 状态=1, so that search
        // aims at an existing book.
        const QList<std::pair<QString, QString>> searches = {
            {QStringLiteral("an ISBN"), code},
            {QStringLiteral("a title word"), QStringLiteral("红楼梦")},
            {QStringLiteral("a publisher"), QStringLiteral("人民文学出版社")},
            {QStringLiteral("no match"), QStringLiteral("无此书")},
        };
        for (const auto& [what, text] : searches) {
            // No setup between runs: each search runs on the same open list, and the window's
            // query afterwards gives the found count and the SQL for the bare run.
            const Bench::Figure ours = Bench::measure([&] { search(area, text); });
            const qint64 rows = TSDAForm->query()->totalRows();
            Bench::report(QStringLiteral("book list: search %1 (%2 found)").arg(what).arg(Bench::number(rows)), ours,
                          QStringLiteral("count + first screen of the search query"),
                          Bench::bareList(db, TSDAForm->query()->sql(), TSDAForm->query()->values()));
        }
        closeList();
        AppContext::setDatabase(nullptr);
    }

    {
        // Saves, with the list open (every save re-runs it).
        const Bench::ShopCopy& copy = Bench::shop();
        // This block writes rows, so it works on the shop copy's file rather than the shop used
        // above.
        Database db;
        Bench::openShop(db, copy.databaseFile());
        AppContext::setDatabase(&db);
        openChild(TSDAForm);
        openChild(TSDAAddForm);
        int next = 0;
        // Runs untimed before each save; ++next gives each save its own code (BENCH1, BENCH2,
        // ...), so after n saves next equals n.
        const auto fill = [&] {
            TSDAAddForm->A1->setText(QStringLiteral("BENCH%1").arg(++next));
            TSDAAddForm->A2->setText(QStringLiteral("基准测试用书"));
            TSDAAddForm->A10->setText(QStringLiteral("王小明"));
            TSDAAddForm->A3->setText(QStringLiteral("39.80"));
            TSDAAddForm->A4->setText(QStringLiteral("3"));
            TSDAAddForm->A6->setText(QStringLiteral("I247.5"));
            TSDAAddForm->A5->setText(QStringLiteral("作家出版社"));
        };
        const Bench::Figure save = Bench::measure(
            [&] {
                TSDAAddForm->OKSpeedButtonClick();
                (void)area.grab();
            },
            fill);
        // Exactly next BENCH rows must exist, one per save; this is checked before the bare runs
        // raise next further.
        failures +=
            db.scalar(QStringLiteral("SELECT count(*) FROM 图书资料 WHERE 内部编码 LIKE 'BENCH%'")).toInt() == next ? 0
                                                                                                                    : 1;
        // The bare save repeats the editor's work by hand: a lookup by code, then one insert
        // inside an explicit BEGIN and COMMIT.
        const Bench::Figure bare = Bench::measure([&] {
            ++next;
            const QString code = QStringLiteral("BARE%1").arg(next);
            Bench::bareRows(db, QStringLiteral("SELECT 内部编码 FROM 图书资料 WHERE 内部编码=? LIMIT 1"), {code});
            Bench::bareExec(db, "BEGIN");
            Bench::bareRows(
                db,
                QStringLiteral("INSERT INTO 图书资料(内部编码,书籍名称,作者,单价,数量,出版发行社,中图分类号,"
                               "介质,状态,添加时间,备注) VALUES(?,?,?,?,?,?,?,?,?,?,?)"),
                {code, QStringLiteral("基准测试用书"), QStringLiteral("王小明"), QStringLiteral("39.8"), 3,
                 QStringLiteral("作家出版社"), QStringLiteral("I247.5"), QStringLiteral("图书"), 1,
                 QStringLiteral("2024-06-30 10:00:00.000"), QString()});
            Bench::bareExec(db, "COMMIT");
        });
        Bench::report(QStringLiteral("book editor: save a new book, list open"), save,
                      QStringLiteral("code lookup + insert in a transaction"), bare);
        delete TSDAAddForm.data();
        closeList();

        // The import replaces the list with a file of 10,000 names.
        QByteArray file("\xEF\xBB\xBF");
        // Each name ends in CR LF after the UTF-8 byte-order mark, giving PublisherLines distinct
        // names.
        for (int i = 0; i < PublisherLines; ++i)
            file += QStringLiteral("出版发行社%1\r\n").arg(i).toUtf8();
        // The app path comes from the copy, and its List folder is made, before
        // publisherFilePath() is asked where the file goes.
        fillMainStrRecord(copy.appPath());
        QDir().mkpath(copy.appPath() + QStringLiteral("List"));
        QFile out(publisherFilePath());
        // A failed open or a short write ends the bench at once with 1, before any import is
        // timed.
        if (!out.open(QIODevice::WriteOnly) || out.write(file) != file.size())
            return 1;
        out.close();
        openChild(CBFXSForm);
        const Bench::Figure import = Bench::measure([&] {
            CBFXSForm->Button2Click();
            (void)area.grab();
        });
        // Exactly PublisherLines rows must remain, so repeated runs have to replace the table
        // rather than add to it.
        failures += db.scalar(QStringLiteral("SELECT count(*) FROM 出版发行社")).toInt() == PublisherLines ? 0 : 1;
        const Bench::Figure bareImport = Bench::measure([&] {
            // The delete and every insert share one transaction; one prepared statement is reset
            // and rebound for each name, and SQLITE_TRANSIENT makes the engine copy the text
            // because name is freed each pass.
            Bench::bareExec(db, "BEGIN; DELETE FROM 出版发行社;");
            sqlite3_stmt* insert = nullptr;
            sqlite3_prepare_v2(db.handle(), "INSERT INTO 出版发行社(出版发行社) VALUES(?)", -1, &insert, nullptr);
            for (int i = 0; i < PublisherLines; ++i) {
                const QByteArray name = QStringLiteral("出版发行社%1").arg(i).toUtf8();
                sqlite3_bind_text(insert, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
                sqlite3_step(insert);
                sqlite3_reset(insert);
            }
            sqlite3_finalize(insert);
            Bench::bareExec(db, "COMMIT");
        });
        Bench::report(QStringLiteral("publisher import: 10,000 names, list open"), import,
                      QStringLiteral("delete + 10,000 inserts in a transaction"), bareImport);
        delete CBFXSForm.data();
        QCoreApplication::processEvents();
        AppContext::setDatabase(nullptr);
    }

    // Cleared before the frame that owns the area is destroyed.
    AppContext::setMdiArea(nullptr);
    return Bench::finish(failures == 0 ? 0 : 1);
}
