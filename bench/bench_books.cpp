// The book list over 200,000 book records and the publisher import of a 10,000-line file: how long the
// list takes to open and to search, next to the bare SQLCipher query over the same encrypted file.

#include "catalogue/BookStore.h"
#include "catalogue/PublisherStore.h"
#include "catalogue/TSDAListUnit.h"
#include "core/AppInfo.h"
#include "core/Database.h"
#include "core/DateTimes.h"
#include "core/QueryModel.h"
#include "core/Schema.h"
#include "gui/AppContext.h"
#include "gui/ChildWindows.h"
#include "gui/SearchBox.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMdiArea>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <functional>

namespace {

constexpr int Books = 200000;
constexpr int ScreenRows = 40;
constexpr int PublisherLines = 10000;

double timed(const char* what, const std::function<void()>& step) {
    QElapsedTimer timer;
    timer.start();
    step();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    std::printf("  %-62s %9.1f ms\n", what, ms);
    std::fflush(stdout);
    return ms;
}

// Books with codes BK000000.., titles, publishers and media in rotation; one in fifty deleted; added one
// minute apart, but not in serial order (every tenth book was added a year earlier).
void fill(Database& db) {
    const QStringList names{"三体", "平凡的世界", "活着", "围城", "红楼梦", "百年孤独", "小王子", "白夜行"};
    const QStringList publishers{"人民文学出版社", "作家出版社", "重庆出版社", "上海译文出版社", "中华书局"};
    const QStringList media{"图书", "期刊", "CD", "其它"};
    const QDateTime start(QDate(2012, 1, 1), QTime(9, 0));
    Transaction transaction(db);
    Statement insert = db.prepare(QStringLiteral(
        "INSERT INTO 图书资料(内部编码,书籍名称,作者,单价,数量,出版发行社,中图分类号,介质,状态,添加时间,备注) "
        "VALUES(?,?,?,?,?,?,?,?,?,?,?)"));
    for (int i = 0; i < Books; ++i) {
        const QDateTime added = start.addSecs(qint64(i) * 60 - (i % 10 == 0 ? 365LL * 86400 : 0));
        insert.reset();
        insert.bindAll({QStringLiteral("BK%1").arg(i, 6, 10, QChar(u'0')),
                        names.at(i % names.size()) + QString::number(i % 1000), QStringLiteral("作者%1").arg(i % 300),
                        QStringLiteral("%1.5").arg(10 + i % 90), 1 + i % 5, publishers.at(i % publishers.size()),
                        QStringLiteral("I247.%1").arg(i % 10), media.at(i % media.size()), i % 50 == 0 ? 0 : 1,
                        DateTimes::storedText(added), QString()});
        insert.exec();
    }
    transaction.commit();
}

sqlite3_stmt* prepareBare(Database& db, const QString& sql, const QVariantList& values) {
    sqlite3_stmt* stmt = nullptr;
    const QByteArray text = sql.toUtf8();
    sqlite3_prepare_v2(db.handle(), text.constData(), -1, &stmt, nullptr);
    for (int i = 0; i < values.size(); ++i) {
        const QByteArray value = values.at(i).toString().toUtf8();
        sqlite3_bind_text(stmt, i + 1, value.constData(), int(value.size()), SQLITE_TRANSIENT);
    }
    return stmt;
}

// The bare engine: the list's own text and values, first screen of rows, every column read.
void bareFirstScreen(Database& db, const QString& sql, const QVariantList& values) {
    sqlite3_stmt* stmt = prepareBare(db, sql, values);
    for (int i = 0; i < ScreenRows && sqlite3_step(stmt) == SQLITE_ROW; ++i)
        for (int c = 0; c < sqlite3_column_count(stmt); ++c)
            (void)sqlite3_column_text(stmt, c);
    sqlite3_finalize(stmt);
}

qint64 bareCount(Database& db, const QString& sql, const QVariantList& values) {
    sqlite3_stmt* stmt = prepareBare(db, QStringLiteral("SELECT count(*) FROM (%1)").arg(sql), values);
    const qint64 rows = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : -1;
    sqlite3_finalize(stmt);
    return rows;
}

// What the grid shows first: every cell of the first screen.
void readScreen(QueryModel& model) {
    for (int r = 0; r < ScreenRows && r < model.rowCount(); ++r)
        for (int c = 0; c < model.columnCount(); ++c)
            (void)model.data(model.index(r, c));
}

void compare(Database& db, const char* title, const QString& search) {
    QueryModel model(db);
    openBookList(model, search); // warm-up, and the text and values the list runs
    const QString sql = model.sql();
    const QVariantList values = model.values();
    std::printf("%s\n", title);
    qint64 bareRows = 0;
    timed("bare: prepare + first screen (40 rows)", [&] { bareFirstScreen(db, sql, values); });
    timed("bare: count(*)", [&] { bareRows = bareCount(db, sql, values); });
    timed("book list model: open (count + first chunk) + first screen", [&] {
        openBookList(model, search);
        readScreen(model);
    });
    std::printf("  rows: %lld (bare count %lld)\n\n", model.totalRows(), bareRows);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    QTemporaryDir dir;
    fillMainStrRecord(dir.path());
    QDir().mkpath(databaseFolder());

    std::printf("bench_books: %d book records in an encrypted database\n", Books);
    Database db;
    db.open(MainStr.DBFile, QStringLiteral("bench-password"));
    ensureSchema(db);
    timed("fill (one transaction, one prepared insert)", [&] { fill(db); });
    std::printf("  database file: %.1f MB\n\n", double(QFile(MainStr.DBFile).size()) / 1e6);

    compare(db, "unfiltered list (active books, newest serial first)", QString());
    compare(db, "search matching one code (\"BK012345\")", QStringLiteral("BK012345"));
    compare(db, "search matching a fifth of the books (\"中华书局\")", QStringLiteral("中华书局"));
    compare(db, "search matching nothing (\"无此书\")", QStringLiteral("无此书"));

    std::printf("the book list window (grid shown) in a frame\n");
    QMdiArea area;
    area.resize(1280, 800);
    area.show();
    AppContext::setDatabase(&db);
    AppContext::setMdiArea(&area);
    timed("open the window and paint it (unfiltered)", [&] {
        openChild(TSDAForm);
        QCoreApplication::processEvents();
        (void)area.grab();
    });
    timed("search \"中华书局\" by Enter and paint", [&] {
        TSDAForm->JCDRSearchBox->setText(QStringLiteral("中华书局"));
        TSDAForm->JCDRSearchBoxInvokeSearch();
        (void)area.grab();
    });
    timed("refresh (what every save in the editor runs)", [&] { TSDAForm->refresh(); });
    timed("editor save path: existence test + insert of one book", [&] {
        BookWrite write;
        write.book.ISBN = QStringLiteral("NEW-1");
        if (!bookCodeExists(db, write.book.ISBN))
            insertBook(db, write, QDateTime::currentDateTime());
    });
    const qint64 shown = TSDAForm->query()->totalRows();
    delete TSDAForm.data();

    std::printf("\npublisher import: %d lines\n", PublisherLines);
    QByteArray file("\xEF\xBB\xBF");
    for (int i = 0; i < PublisherLines; ++i)
        file += QStringLiteral("出版发行社%1\r\n").arg(i).toUtf8();
    QDir().mkpath(MainStr.AppPath + QStringLiteral("List"));
    QFile out(publisherFilePath());
    if (!out.open(QIODevice::WriteOnly) || out.write(file) != file.size())
        return 1;
    out.close();
    QStringList names;
    timed("read and decode the file", [&] { names = readPublisherFile(publisherFilePath()); });
    timed("replace the list (one transaction)", [&] { replacePublishers(db, names); });
    timed("again, over the 10,000 names just stored", [&] { replacePublishers(db, names); });
    const qint64 stored = db.scalar(QStringLiteral("SELECT count(*) FROM 出版发行社")).toLongLong();
    std::printf("  names stored: %lld\n", stored);

    AppContext::setMdiArea(nullptr);
    AppContext::setDatabase(nullptr);
    return stored == PublisherLines && shown > 0 ? 0 : 1;
}
