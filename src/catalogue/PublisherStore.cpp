/*
 * Reads and writes the 出版发行社 table. It offers the searchable list, the sorted distinct names,
 * adding one name, and replacing the whole list from a text file under the program's folder. Both
 * writes check the Records right first and run inside a transaction.
 */
#include "catalogue/PublisherStore.h"

#include "core/AppInfo.h"
#include "core/Database.h"
#include "core/Operators.h"
#include "core/QueryModel.h"
#include "core/SqlText.h"
#include "core/TextFiles.h"

#include <QFile>

#include <stdexcept>

namespace {

const QString ListSql = QStringLiteral("SELECT 序号,出版发行社 FROM 出版发行社");
const QString InsertSql = QStringLiteral("INSERT INTO 出版发行社(出版发行社) VALUES(:出版发行社)");

} // namespace

void openPublisherList(QueryModel& model, const QString& typed) {
    // In the order they were stored, as the engine reads the table.
    const QString order = QStringLiteral(" ORDER BY 序号");
    // The seek order names the same ascending 序号 as the ORDER BY.
    const SeekOrder seek = SeekOrder::ascending({QStringLiteral("序号")});
    // A blank or whitespace-only filter lists every row. Otherwise containsPattern turns the typed
    // text into the single LIKE argument.
    if (trimmedText(typed).isEmpty())
        model.open(ListSql + order, {}, seek);
    else
        model.open(ListSql + QStringLiteral(" WHERE 出版发行社 LIKE ?") + order, {containsPattern(typed)}, seek);
}

void addPublisher(Database& db, const QString& name) {
    requireRight(Right::Records);
    Transaction transaction(db);
    db.exec(InsertSql, {name});
    transaction.commit();
}

void replacePublishers(Database& db, const QStringList& names) {
    requireRight(Right::Records);
    Transaction transaction(db);
    db.exec(QStringLiteral("DELETE FROM 出版发行社"));
    // One prepared insert is reused: each name is bound to parameter 1, run, then reset for the
    // next. Blank and repeated names are inserted as given.
    Statement insert = db.prepare(InsertSql);
    for (const QString& name : names) {
        insert.bind(1, name);
        insert.exec();
        insert.reset();
    }
    transaction.commit();
}

QString publisherFilePath() {
    return MainStr.AppPath + QStringLiteral("List/出版发行社.txt");
}

QStringList readPublisherFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("无法读取文件 %1：%2").arg(path, file.errorString()).toStdString());
    const QByteArray bytes = file.readAll();
    // Checked again after readAll, because reading can fail even after the open succeeded.
    if (file.error() != QFileDevice::NoError)
        throw std::runtime_error(QStringLiteral("无法读取文件 %1：%2").arg(path, file.errorString()).toStdString());
    // A NUL character ends the text.
    return TextFiles::splitLines(TextFiles::beforeNul(TextFiles::decodeText(bytes)));
}

QStringList publisherNames(Database& db) {
    Statement rows = db.prepare(QStringLiteral(
        "SELECT DISTINCT 出版发行社 FROM 出版发行社 WHERE 出版发行社 IS NOT NULL AND 出版发行社<>'' ORDER BY 1"));
    QStringList names;
    while (rows.next())
        names << rows.value(0).toString();
    return names;
}
