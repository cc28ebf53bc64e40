/*
 * Collects every borrower whose open loans are past their due date and renders them as reminder
 * notices, both as a printable document and as plain message text. overdueNotices reads the open
 * loans in person-code order and keeps those whose due date under the given rules is before today.
 * It groups them into one notice per person through a hash from person code to list position. A
 * second pass replaces each name and phone with the person's current record where one is found.
 * noticeLines builds the shared body, so the document and the text carry the same lines.
 */
#include "rental/OverdueNotices.h"

#include "core/Database.h"
#include "core/DateTimes.h"
#include "rental/RentalRules.h"

#include <QHash>

namespace {

// The lines of one notice, after its heading.
QStringList noticeLines(const OverdueNotice& n, const QString& shopName, const QDate& today) {
    QStringList lines;
    lines << n.name + QStringLiteral("（") + n.personCode + QStringLiteral("）您好：");
    lines << QStringLiteral("截至 ") + DateTimes::dayText(today) + QStringLiteral("，您借阅的以下书籍已逾期未还：");
    int i = 0;
    for (const NoticeBook& b : n.books) {
        // Books are numbered from 1 in list order. The title and code are filled in one arg call,
        // so a title that itself contains "%3" is not substituted a second time.
        lines << QStringLiteral("%1. %2（%3）").arg(++i).arg(b.title, b.code);
        lines << QStringLiteral("   借出日期：") + b.lent + QStringLiteral("  应还日期：") + b.due;
        lines << QStringLiteral("   逾期 ") + QString::number(b.lateDays) + QStringLiteral(" 天  租金至今：") +
                     centsText(b.fee) + QStringLiteral(" 元");
    }
    lines << QStringLiteral("租金合计至今：") + centsText(n.fee()) + QStringLiteral(" 元");
    // The trimmed shop name is appended directly after the request; nothing is added when the name
    // is blank.
    lines << QStringLiteral("请尽快归还。") + (shopName.trimmed().isEmpty() ? QString() : shopName.trimmed());
    return lines;
}

} // namespace

Money OverdueNotice::fee() const {
    Money total;
    for (const NoticeBook& b : books)
        total += b.fee;
    return total;
}

QList<OverdueNotice> overdueNotices(Database& db, const RentalRules& rules, const QDateTime& now) {
    QList<OverdueNotice> notices;
    // With no loan period no loan can have a due date, so the table is not read at all.
    if (!rules.hasDueDates())
        return notices;
    const QDate today = now.date();
    QHash<QString, qsizetype> byPerson;
    {
        // The open loans through their own small index, sorted after: walking every loan in the order of the
        // person index to find the open ones read the whole table at random.
        Statement rows = db.prepare(QStringLiteral("SELECT 人员编码,姓名,电话号码,内部编码,书籍名称,借出时间,"
                                                   "COALESCE(续借,0) FROM 租借单 WHERE 归还时间 IS NULL "
                                                   "ORDER BY %1,序号")
                                        .arg(db.dialect().withoutIndex(QStringLiteral("人员编码"))));
        while (rows.next()) {
            const QString lentText = rows.text(QStringLiteral("借出时间"));
            const QDateTime lent = DateTimes::parseStored(lentText);
            const int renewals = rows.value(6).toInt();
            const QDate due = dueDate(lent, renewals, rules);
            // Only loans due strictly before today count, so a book due today is not yet late. A
            // lend time that cannot be parsed gives no valid due date, and that loan is skipped.
            if (!due.isValid() || due >= today)
                continue;
            const QString code = rows.text(QStringLiteral("人员编码"));
            // -1 marks a person not seen yet. The loan row's name and phone seed the new notice
            // and stay in place if the person lookup below finds no record.
            qsizetype at = byPerson.value(code, -1);
            if (at < 0) {
                OverdueNotice n;
                n.personCode = code;
                n.name = rows.text(QStringLiteral("姓名"));
                n.phone = rows.text(QStringLiteral("电话号码"));
                at = notices.size();
                notices.append(n);
                byPerson.insert(code, at);
            }
            NoticeBook b;
            b.code = rows.text(QStringLiteral("内部编码"));
            b.title = rows.text(QStringLiteral("书籍名称"));
            b.lent = DateTimes::dayText(lent.date());
            b.due = DateTimes::dayText(due);
            b.lateDays = overdueDays(due, today);
            // The fee is worked as if the book were returned at `now`, from the raw stored lend
            // text, with the late fee included.
            b.fee = loanFee(lentText, renewals, now, rules).rent;
            notices[at].books.append(b);
        }
    }
    Statement person =
        db.prepare(QStringLiteral("SELECT 姓名,电话号码 FROM 人员资料 WHERE 人员编码=? ORDER BY 序号 LIMIT 1"));
    for (OverdueNotice& n : notices) {
        // One prepared statement serves every person; it is reset and rebound each time. ORDER BY
        // 序号 LIMIT 1 takes the earliest record when a code is stored more than once.
        person.reset();
        person.bind(1, n.personCode);
        if (person.next()) {
            n.name = person.text(QStringLiteral("姓名"));
            n.phone = person.text(QStringLiteral("电话号码"));
        }
    }
    return notices;
}

PrintDocument noticesDocument(const QList<OverdueNotice>& notices, const QString& shopName, const QDate& today) {
    PrintDocument doc;
    doc.title = QStringLiteral("催还通知 ") + DateTimes::dayText(today);
    for (const OverdueNotice& n : notices) {
        if (!shopName.trimmed().isEmpty())
            doc.addTitle(shopName);
        doc.addCentered(QStringLiteral("催还通知"), true);
        doc.addPair(QStringLiteral("姓名："), n.name + QStringLiteral("（") + n.personCode + QStringLiteral("）"));
        doc.addPair(QStringLiteral("电话号码："), n.phone);
        doc.addRule();
        // The greeting line is dropped here because the 姓名 pair above already shows the name and
        // code.
        for (const QString& line : noticeLines(n, shopName, today).mid(1))
            doc.addText(line);
        doc.addRule();
        doc.addText(QString());
    }
    return doc;
}

QString noticesText(const QList<OverdueNotice>& notices, const QString& shopName, const QDate& today) {
    QStringList blocks;
    for (const OverdueNotice& n : notices)
        blocks << QStringLiteral("【催还通知】") + n.name + QStringLiteral(" ") + n.phone + u'\n' +
                      noticeLines(n, shopName, today).join(u'\n');
    return blocks.join(QStringLiteral("\n\n"));
}
