// The person list over the five-year register (open and search) and a save in the person editor while the
// list is open, each next to the bare SQLCipher work it rests on.

#include "BenchSupport.h"
#include "BenchWindows.h"

#include "core/Database.h"
#include "core/QueryModel.h"
#include "gui/AppContext.h"
#include "gui/ChildWindows.h"
#include "gui/LabeledEdit.h"
#include "gui/SearchBox.h"
#include "people/RYZLAddUnit.h"
#include "people/RYZLListUnit.h"

#include <QApplication>
#include <QMdiArea>

#include <cstdio>

namespace {

// The untimed step between timed opens of the list. It deletes the list form itself and then
// processes events, so the teardown has settled before the next timed run opens a fresh list and
// no list is left over to be reused.
void closeList() {
    delete RYZLForm.data();
    QCoreApplication::processEvents();
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Bench::WindowFrame frame;
    QMdiArea& area = frame.area();
    int failures = 0;

    {
        Database db;
        Bench::openShop(db);
        // Windows opened with openChild take their database from AppContext. It is set back to
        // nullptr at the end of this block, before db is destroyed.
        AppContext::setDatabase(&db);
        // Each timed run opens the list, lets queued events run, and grabs the area so that
        // painting is included. closeList runs between the runs.
        const Bench::Figure open = Bench::measure(
            [&] {
                openChild(RYZLForm);
                QCoreApplication::processEvents();
                (void)area.grab();
            },
            closeList);
        // Read after measuring, from the list the last timed run left open, so the label shows
        // what that run loaded.
        const qint64 shown = RYZLForm->query()->totalRows();
        // The bare figure runs the list's own SQL with its own bound values, so both sides do the
        // same query.
        Bench::report(QStringLiteral("person list: open and paint (%1 persons)").arg(Bench::number(shown)), open,
                      QStringLiteral("count + first screen of the list query"),
                      Bench::bareList(db, RYZLForm->query()->sql(), RYZLForm->query()->values()));
        failures += shown > 0 ? 0 : 1;

        // Takes the card code at position 4321 in 序号 order, a row from the middle of the register.
        // Its first five characters become the second search.
        const QString code =
            db.scalar(QStringLiteral("SELECT 人员编码 FROM 人员资料 ORDER BY 序号 LIMIT 1 OFFSET 4321")).toString();
        const QList<std::pair<QString, QString>> searches = {
            {QStringLiteral("a card number"), code},
            {QStringLiteral("a year's cards"), code.left(5)},
            {QStringLiteral("no match"), QStringLiteral("ZZZ")},
        };
        // No untimed step is given, so every run of a search types and searches the same text.
        for (const auto& [what, text] : searches) {
            const Bench::Figure ours = Bench::measure([&] {
                RYZLForm->SearchBox1->setText(text);
                RYZLForm->SearchBox1InvokeSearch();
                (void)area.grab();
            });
            const qint64 rows = RYZLForm->query()->totalRows();
            Bench::report(QStringLiteral("person list: search %1 (%2 found)").arg(what).arg(Bench::number(rows)), ours,
                          QStringLiteral("count + first screen of the search query"),
                          Bench::bareList(db, RYZLForm->query()->sql(), RYZLForm->query()->values()));
        }
        closeList();
        AppContext::setDatabase(nullptr);
    }

    {
        // The save writes rows, so this block opens the file of Bench::shop() rather than the shop
        // used above with no file.
        const Bench::ShopCopy& copy = Bench::shop();
        Database db;
        Bench::openShop(db, copy.databaseFile());
        AppContext::setDatabase(&db);
        // The list is opened before the editor so that each save happens while the list is open.
        openChild(RYZLForm);
        openChild(RYZLAddForm);
        // fill raises next once per save, giving BENCH1, BENCH2 and so on. The check below
        // therefore passes only if every filled form stored exactly one row.
        int next = 0;
        const auto fill = [&] {
            RYZLAddForm->LabeledEdit1->setText(QStringLiteral("BENCH%1").arg(++next));
            RYZLAddForm->LabeledEdit2->setText(QStringLiteral("张小明"));
            RYZLAddForm->LabeledEdit3->setText(QStringLiteral("100"));
            RYZLAddForm->LabeledEdit4->setText(QStringLiteral("330106199001011234"));
            RYZLAddForm->LabeledEdit5->setText(QStringLiteral("13812345678"));
        };
        const Bench::Figure save = Bench::measure(
            [&] {
                RYZLAddForm->SpeedButton1Click();
                (void)area.grab();
            },
            fill);
        failures +=
            db.scalar(QStringLiteral("SELECT count(*) FROM 人员资料 WHERE 人员编码 LIKE 'BENCH%'")).toInt() == next ? 0
                                                                                                                    : 1;
        // The bare work keeps raising the same counter under a BARE prefix. Its codes stay apart
        // from the BENCH rows and never repeat between runs.
        const Bench::Figure bare = Bench::measure([&] {
            const QString code = QStringLiteral("BARE%1").arg(++next);
            Bench::bareRows(db, QStringLiteral("SELECT 人员编码 FROM 人员资料 WHERE 人员编码=? LIMIT 1"), {code});
            Bench::bareExec(db, "BEGIN");
            Bench::bareRows(
                db,
                QStringLiteral("INSERT INTO 人员资料(人员编码,姓名,性别,押金,证件号码,电话号码,状态,添加时间,"
                               "备注) VALUES(?,?,?,?,?,?,?,?,?)"),
                {code, QStringLiteral("张小明"), QStringLiteral("男"), QStringLiteral("100"),
                 QStringLiteral("330106199001011234"), QStringLiteral("13812345678"), QStringLiteral("正常"),
                 QStringLiteral("2024-06-30 10:00:00.000"), QString()});
            Bench::bareExec(db, "COMMIT");
        });
        Bench::report(QStringLiteral("person editor: save a new person, list open"), save,
                      QStringLiteral("code lookup + insert in a transaction"), bare);
        delete RYZLAddForm.data();
        closeList();
        AppContext::setDatabase(nullptr);
    }

    // Clears the area from the context before frame, which owns it, is destroyed on return.
    AppContext::setMdiArea(nullptr);
    return Bench::finish(failures == 0 ? 0 : 1);
}
