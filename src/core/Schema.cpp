#include "core/Schema.h"

#include "core/Clock.h"
#include "core/Database.h"
#include "core/TextSearch.h"
#include "core/Till.h"

#include <QRandomGenerator>
#include <QStringBuilder>
#include <QStringList>

#include <functional>

#include <initializer_list>
#include <utility>

namespace {
using Column = std::pair<const char16_t*, const char16_t*>; // name, declared type

// Text columns are declared varchar(n): TEXT affinity, so "0201633612" or a 20-digit code stays exactly as
// typed. Integer, Currency and datetime columns keep their types.
void addTable(QStringList& lines, const char16_t* table, std::initializer_list<Column> columns) {
    lines << QStringLiteral("CREATE TABLE IF NOT EXISTS ") + QString::fromUtf16(table) + u'(';
    qsizetype left = static_cast<qsizetype>(columns.size());
    for (const Column& column : columns) {
        QString line = QString::fromUtf16(column.first) + u' ' + QString::fromUtf16(column.second);
        if (--left > 0)
            line += u',';
        lines << line;
    }
    lines << QStringLiteral(");");
}
} // namespace

QString schemaBatchText() {
    QStringList lines;
    addTable(lines, u"管理员",
             {{u"序号", u"integer PRIMARY KEY"},
              {u"账号", u"varchar(10)"},
              {u"密码", u"varchar(10)"},
              {u"权限", u"integer"},
              {u"登陆时间", u"datetime"}});
    addTable(lines, u"出版发行社", {{u"序号", u"integer PRIMARY KEY"}, {u"出版发行社", u"varchar(20)"}});
    lines << QStringLiteral("CREATE INDEX IF NOT EXISTS idx_出版发行社 ON 出版发行社(出版发行社);");
    addTable(lines, u"图书资料",
             {{u"序号", u"integer PRIMARY KEY"},
              {u"内部编码", u"varchar(20)"},
              {u"书籍名称", u"varchar(50)"},
              {u"作者", u"varchar(20)"},
              {u"单价", u"Currency"},
              {u"数量", u"integer"},
              {u"出版发行社", u"varchar(30)"},
              {u"中图分类号", u"varchar(15)"},
              {u"介质", u"varchar(2)"},
              {u"状态", u"integer"},
              {u"添加时间", u"datetime"},
              {u"备注", u"varchar(100)"}});
    lines << QStringLiteral("CREATE INDEX IF NOT EXISTS idx_内部编码 ON 图书资料(内部编码);")
          << QStringLiteral("CREATE INDEX IF NOT EXISTS idx_书籍名称 ON 图书资料(书籍名称);")
          << QStringLiteral("CREATE INDEX IF NOT EXISTS idx_作者 ON 图书资料(作者);")
          << QStringLiteral("CREATE INDEX IF NOT EXISTS idx_出版发行社 ON 图书资料(出版发行社);")
          << QStringLiteral("CREATE INDEX IF NOT EXISTS idx_介质 ON 图书资料(介质);")
          << QStringLiteral("CREATE INDEX IF NOT EXISTS idx_中图分类号 ON 图书资料(中图分类号);")
          << QStringLiteral("CREATE INDEX IF NOT EXISTS idx_添加时间 ON 图书资料(添加时间);");
    addTable(lines, u"零售单",
             {{u"序号", u"integer PRIMARY KEY"},
              {u"单据号", u"varchar(20)"},
              {u"书店名称", u"varchar(20)"},
              {u"类别数量", u"integer"},
              {u"购书总数量", u"integer"},
              {u"订单总金额", u"Currency"},
              {u"折扣总金额", u"Currency"},
              {u"实收", u"Currency"},
              {u"找零", u"Currency"},
              {u"内部编码", u"varchar(20)"},
              {u"书籍名称", u"varchar(50)"},
              {u"作者", u"varchar(20)"},
              {u"单价", u"Currency"},
              {u"数量", u"integer"},
              {u"金额", u"Currency"},
              {u"出版发行社", u"varchar(30)"},
              {u"中图分类号", u"varchar(15)"},
              {u"介质", u"varchar(2)"},
              {u"添加时间", u"datetime"}});
    lines << QStringLiteral("CREATE INDEX IF NOT EXISTS idx_单据号 ON 零售单(单据号);")
          << QStringLiteral("CREATE INDEX IF NOT EXISTS idx_内部编码 ON 零售单(内部编码);")
          << QStringLiteral("CREATE INDEX IF NOT EXISTS idx_添加时间 ON 零售单(添加时间);");
    addTable(lines, u"人员资料",
             {{u"序号", u"integer PRIMARY KEY"},
              {u"人员编码", u"varchar(20)"},
              {u"姓名", u"varchar(10)"},
              {u"性别", u"varchar(1)"},
              {u"押金", u"Currency"},
              {u"证件号码", u"varchar(30)"},
              {u"电话号码", u"varchar(15)"},
              {u"状态", u"varchar(3)"},
              {u"添加时间", u"datetime"},
              {u"备注", u"varchar(100)"}});
    lines << QStringLiteral("CREATE INDEX IF NOT EXISTS idx_人员编码 ON 人员资料(人员编码);")
          << QStringLiteral("CREATE INDEX IF NOT EXISTS idx_添加时间 ON 人员资料(添加时间);");
    addTable(lines, u"租借单",
             {{u"序号", u"integer PRIMARY KEY"},
              {u"人员编码", u"varchar(20)"},
              {u"姓名", u"varchar(10)"},
              {u"性别", u"varchar(1)"},
              {u"押金", u"Currency"},
              {u"证件号码", u"varchar(30)"},
              {u"电话号码", u"varchar(15)"},
              {u"内部编码", u"varchar(20)"},
              {u"书籍名称", u"varchar(50)"},
              {u"作者", u"varchar(20)"},
              {u"单价", u"Currency"},
              {u"出版发行社", u"varchar(30)"},
              {u"中图分类号", u"varchar(15)"},
              {u"介质", u"varchar(2)"},
              {u"借出时间", u"datetime"},
              {u"归还时间", u"datetime"},
              {u"续借", u"integer"}});
    lines << QStringLiteral("CREATE INDEX IF NOT EXISTS idx_人员编码 ON 租借单(人员编码);")
          << QStringLiteral("CREATE INDEX IF NOT EXISTS idx_内部编码 ON 租借单(内部编码);");
    return lines.join(u'\n');
}

namespace {

// The tables and indexes added before the rental desk kept money and holds.
QString earlierExtrasText() {
    return QStringLiteral(
        "CREATE INDEX IF NOT EXISTS idx_零售单_添加时间 ON 零售单(添加时间);\n"
        "CREATE INDEX IF NOT EXISTS idx_租借单_人员编码 ON 租借单(人员编码);\n"
        // The rental list's views of open and of returned loans: each counts and reads its
        // rows through an index of its own instead of reading every loan.
        "CREATE INDEX IF NOT EXISTS idx_租借单_未归还 ON 租借单(序号) WHERE 归还时间 IS NULL;\n"
        "CREATE INDEX IF NOT EXISTS idx_租借单_已归还 ON 租借单(归还时间) WHERE 归还时间 IS NOT NULL;\n"
        // The rental desk: a person's open loans, counted before lending and found by book for
        // a return or a renewal, without reading every loan the person ever had.
        "CREATE INDEX IF NOT EXISTS idx_租借单_未归还人员 ON 租借单(人员编码,内部编码) "
        "WHERE 归还时间 IS NULL;\n"
        // Bill numbering: the month prefix and the numeric suffix of 单据号, stored as text
        // or (databases of the earlier program) as an integer; and the month's distinct
        // numbers, counted from the index alone.
        "CREATE INDEX IF NOT EXISTS idx_零售单_单据号月份 ON 零售单(substr(CAST(单据号 AS TEXT),1,6),"
        "CAST(substr(CAST(单据号 AS TEXT),7) AS INTEGER));\n"
        "CREATE INDEX IF NOT EXISTS idx_零售单_添加时间_单据号 ON 零售单(添加时间,单据号);\n"
        // The retail bill list: the nine header columns of a bill line, newest first, so that
        // the distinct bills of any period are read in order from the index alone.
        "CREATE INDEX IF NOT EXISTS idx_零售单_单据列表 ON 零售单(添加时间,单据号,书店名称,类别数量,"
        "购书总数量,订单总金额,折扣总金额,实收,找零);\n"
        // The reports: the loans by lent time (lent per day, lent before a day's end), the open ones by lent time
        // and the returned ones by return time, then lent time, each holding both times, so that the loans out at
        // a day's end are counted from these alone. The open ones hold their renewals too, so that the rental
        // list finds its overdue loans and puts them in order from that index alone; it replaces an earlier
        // version's index of the open loans that lacked them.
        "CREATE INDEX IF NOT EXISTS idx_租借单_借出时间 ON 租借单(借出时间);\n"
        "DROP INDEX IF EXISTS idx_租借单_未归还借出;\n"
        "CREATE INDEX IF NOT EXISTS idx_租借单_未归还到期 ON 租借单(借出时间,续借,归还时间) WHERE 归还时间 IS NULL;\n"
        "CREATE INDEX IF NOT EXISTS idx_租借单_归还借出 ON 租借单(归还时间,借出时间) WHERE 归还时间 IS NOT NULL;\n"
        // The sales report: the titles its best sellers were sold under, read from their own lines.
        "CREATE INDEX IF NOT EXISTS idx_零售单_内部编码 ON 零售单(内部编码);\n"
        // The fees taken at the rental desk's returns, one row per return that charged something: found
        // by loan (the return slip) and by the time taken (the day report).
        "CREATE TABLE IF NOT EXISTS 租金收入(序号 integer PRIMARY KEY,租借单序号 integer,人员编码 varchar(20),"
        "内部编码 varchar(20),租金 Currency,逾期费 Currency,收取时间 datetime);\n"
        "CREATE INDEX IF NOT EXISTS idx_租金收入_租借单序号 ON 租金收入(租借单序号);\n"
        "CREATE INDEX IF NOT EXISTS idx_租金收入_收取时间 ON 租金收入(收取时间);\n"
        // The database's identity: one random id, written when the database is created or first opened by
        // this version, that keeps each shop's backups apart in a second backup place several shops share.
        "CREATE TABLE IF NOT EXISTS 数据库标识(标识 varchar(40) NOT NULL);\n"

        // The operators: an account's name and whether it is disabled (accounts are never deleted, so what they
        // stored keeps its name), the rights of the accounts that are no administrators (管理员.权限 = 1 holds
        // every right), and what happened to the accounts (added, changed, disabled, a locked screen taken over).
        "CREATE TABLE IF NOT EXISTS 操作员资料(序号 integer PRIMARY KEY,账号 varchar(10),姓名 varchar(10),停用 "
        "integer);\n"
        "CREATE INDEX IF NOT EXISTS idx_操作员资料_账号 ON 操作员资料(账号);\n"
        "CREATE TABLE IF NOT EXISTS 操作员权限(序号 integer PRIMARY KEY,账号 varchar(10),权限 varchar(10));\n"
        "CREATE INDEX IF NOT EXISTS idx_操作员权限_账号 ON 操作员权限(账号);\n"
        "CREATE TABLE IF NOT EXISTS 操作员日志(序号 integer PRIMARY KEY,时间 datetime,账号 varchar(10),"
        "操作 varchar(20),对象账号 varchar(10),内容 varchar(100));\n"
        "CREATE INDEX IF NOT EXISTS idx_操作员日志_时间 ON 操作员日志(时间);\n"
        // Refunds against stored bills: the refund (its own number series "T…", the bill it refunds, who, why, how
        // much was paid out) and its lines, each pointing at the bill line (零售单.序号) it takes back.
        "CREATE TABLE IF NOT EXISTS 退货单(序号 integer PRIMARY KEY,退货单号 varchar(20),原单据号 varchar(20),"
        "退货时间 datetime,操作员 varchar(10),原因 varchar(20),退货金额 Currency,付出现金 Currency);\n"
        "CREATE UNIQUE INDEX IF NOT EXISTS idx_退货单_退货单号 ON 退货单(退货单号);\n"
        "CREATE INDEX IF NOT EXISTS idx_退货单_原单据号 ON 退货单(原单据号);\n"
        "CREATE INDEX IF NOT EXISTS idx_退货单_退货时间 ON 退货单(退货时间);\n"
        "CREATE TABLE IF NOT EXISTS 退货明细(序号 integer PRIMARY KEY,退货单号 varchar(20),原单据号 varchar(20),"
        "原明细序号 integer,内部编码 varchar(20),书籍名称 varchar(50),出版发行社 varchar(30),原价金额 Currency,"
        "数量 integer,金额 Currency,退货时间 datetime);\n"
        "CREATE INDEX IF NOT EXISTS idx_退货明细_退货单号 ON 退货明细(退货单号);\n"
        "CREATE INDEX IF NOT EXISTS idx_退货明细_原单据号 ON 退货明细(原单据号);");
}

// The deposits' movements, the holds and the fees forgiven.
QString rentalMoneyTablesText() {
    return QStringLiteral(
        // The deposits' movements: by person (the balance) and by time (the day report).
        "CREATE INDEX IF NOT EXISTS idx_押金流水_人员编码 ON 押金流水(人员编码);\n"
        "CREATE INDEX IF NOT EXISTS idx_押金流水_时间 ON 押金流水(时间);\n"
        // Holds on book codes that are out, queued per code in their serial order; 状态 is 等待 (waiting),
        // 到书 (a copy came back for it at 到书时间), 已借 (collected) or 失效 (lapsed).
        "CREATE TABLE IF NOT EXISTS 预约(序号 integer PRIMARY KEY,内部编码 varchar(20),书籍名称 varchar(50),"
        "人员编码 varchar(20),姓名 varchar(10),电话号码 varchar(15),预约时间 datetime,到书时间 datetime,"
        "状态 varchar(4),完成时间 datetime,操作员 varchar(10));\n"
        "CREATE INDEX IF NOT EXISTS idx_预约_内部编码 ON 预约(内部编码,状态);\n"
        // Fees forgiven at a return: what was due, what was taken, why, and who.
        "CREATE TABLE IF NOT EXISTS 租金减免(序号 integer PRIMARY KEY,租借单序号 integer,人员编码 varchar(20),"
        "内部编码 varchar(20),应收 Currency,实收 Currency,原因 varchar(100),时间 datetime,操作员 varchar(10));\n"
        "CREATE INDEX IF NOT EXISTS idx_租金减免_时间 ON 租金减免(时间);\n"
        // The tills of the loans: where each was lent (and by whom) and where it was returned, one row per loan,
        // kept apart so that the loans' own rows stay as they are. Loans stored before have none.
        "CREATE TABLE IF NOT EXISTS 租借收银台(序号 integer PRIMARY KEY,租借单序号 integer,收银台 varchar(40),"
        "操作员 varchar(10),归还收银台 varchar(40));\n"
        "CREATE INDEX IF NOT EXISTS idx_租借收银台_租借单序号 ON 租借收银台(租借单序号);\n"
        "CREATE INDEX IF NOT EXISTS idx_租借收银台_收银台 ON 租借收银台(收银台,租借单序号);");
}

// The stock movements: every change of a book's 数量 while stock is tracked, by book and time (a book's history,
// its balance).
QString stockMovementsText() {
    return QStringLiteral(
        "CREATE TABLE IF NOT EXISTS 库存流水(序号 integer PRIMARY KEY,时间 datetime,内部编码 varchar(20),变动 integer,"
        "原因 varchar(4),单据号 varchar(20),收银台 varchar(40),操作员 varchar(10));\n"
        "CREATE INDEX IF NOT EXISTS idx_库存流水_内部编码 ON 库存流水(内部编码,时间);");
}

// Goods received and stock counts. A goods receipt (its own number series "J…", the supplier, who, when) and its
// lines with the cost price paid; a stock count (series "P…", what it covers, whether it is still going on) and
// its scans, one row per scan, so that a count survives a crash; the answers of the internet ISBN lookup, kept so
// that a repeated lookup needs no network.
QString stockDocumentsText() {
    return QStringLiteral(
        "\nCREATE TABLE IF NOT EXISTS 进货单(序号 integer PRIMARY KEY,进货单号 varchar(20),供应商 varchar(30),"
        "进货时间 datetime,品种数 integer,总数量 integer,进价总金额 Currency,收银台 varchar(40),操作员 varchar(10));\n"
        "CREATE UNIQUE INDEX IF NOT EXISTS idx_进货单_进货单号 ON 进货单(进货单号);\n"
        "CREATE INDEX IF NOT EXISTS idx_进货单_进货时间 ON 进货单(进货时间);\n"
        "CREATE TABLE IF NOT EXISTS 进货明细(序号 integer PRIMARY KEY,进货单号 varchar(20),内部编码 varchar(20),"
        "书籍名称 varchar(50),单价 Currency,进价 Currency,数量 integer,金额 Currency);\n"
        "CREATE INDEX IF NOT EXISTS idx_进货明细_进货单号 ON 进货明细(进货单号);\n"
        "CREATE INDEX IF NOT EXISTS idx_进货明细_内部编码 ON 进货明细(内部编码);\n"
        "CREATE TABLE IF NOT EXISTS 盘点单(序号 integer PRIMARY KEY,盘点单号 varchar(20),范围 varchar(8),"
        "范围值 varchar(30),开始时间 datetime,状态 varchar(4),完成时间 datetime,收银台 varchar(40),"
        "操作员 varchar(10));\n"
        "CREATE UNIQUE INDEX IF NOT EXISTS idx_盘点单_盘点单号 ON 盘点单(盘点单号);\n"
        "CREATE TABLE IF NOT EXISTS 盘点明细(序号 integer PRIMARY KEY,盘点单号 varchar(20),内部编码 varchar(20),"
        "数量 integer,扫描时间 datetime,收银台 varchar(40));\n"
        "CREATE INDEX IF NOT EXISTS idx_盘点明细_盘点单号 ON 盘点明细(盘点单号,内部编码);\n"
        "CREATE TABLE IF NOT EXISTS 图书查询结果(序号 integer PRIMARY KEY,编码 varchar(20),书籍名称 varchar(100),"
        "作者 varchar(100),出版发行社 varchar(100),出版社已知 integer,单价 varchar(20),查询时间 datetime);\n"
        "CREATE INDEX IF NOT EXISTS idx_图书查询结果_编码 ON 图书查询结果(编码);");
}

// How bills were paid, and the cash drawer opened without a sale.
QString paymentTablesText() {
    return QStringLiteral(
        // The amount received split by payment method (现金, 微信, 支付宝, 银行卡, …), one row per method a bill was
        // paid with, written with the bill: their sum is the bill's 实收, the change is given from the cash.
        "\nCREATE TABLE IF NOT EXISTS 付款明细(序号 integer PRIMARY KEY,单据号 varchar(20),付款方式 varchar(20),"
        "金额 Currency,添加时间 datetime);\n"
        "CREATE INDEX IF NOT EXISTS idx_付款明细_单据号 ON 付款明细(单据号);\n"
        "CREATE INDEX IF NOT EXISTS idx_付款明细_添加时间 ON 付款明细(添加时间);\n"
        // Every opening of the cash drawer without a sale ("开钱箱"): when, by whom, at which till.
        "CREATE TABLE IF NOT EXISTS 钱箱记录(序号 integer PRIMARY KEY,时间 datetime,操作员 varchar(10),"
        "收银台 varchar(40));\n"
        "CREATE INDEX IF NOT EXISTS idx_钱箱记录_时间 ON 钱箱记录(时间);");
}

// The cashiers' shifts, one at a time per till: the opening float, and at the close the cash the drawer should
// hold, the cash counted and their difference, with the figures it was worked out from (交班记录) and the takings
// by payment method (交班付款); the cash put in or taken out during a shift, with its reason (存取款).
QString shiftTablesText() {
    return QStringLiteral(
        "\nCREATE TABLE IF NOT EXISTS 交班记录(序号 integer PRIMARY KEY,收银台 varchar(40),操作员 varchar(10),"
        "开班时间 datetime,备用金 Currency,交班时间 datetime,交班操作员 varchar(10),现金收款 Currency,找零 Currency,"
        "租金收入 Currency,收取押金 Currency,退款付现 Currency,退还押金 Currency,存取款 Currency,应有现金 Currency,"
        "实点现金 Currency,差额 Currency);\n"
        "CREATE INDEX IF NOT EXISTS idx_交班记录_收银台 ON 交班记录(收银台,交班时间);\n"
        "CREATE INDEX IF NOT EXISTS idx_交班记录_开班时间 ON 交班记录(开班时间);\n"
        "CREATE TABLE IF NOT EXISTS 交班付款(序号 integer PRIMARY KEY,交班序号 integer,付款方式 varchar(20),"
        "金额 Currency);\n"
        "CREATE INDEX IF NOT EXISTS idx_交班付款_交班序号 ON 交班付款(交班序号);\n"
        "CREATE TABLE IF NOT EXISTS 存取款(序号 integer PRIMARY KEY,时间 datetime,收银台 varchar(40),"
        "操作员 varchar(10),金额 Currency,原因 varchar(50),交班序号 integer);\n"
        "CREATE INDEX IF NOT EXISTS idx_存取款_交班序号 ON 存取款(交班序号);");
}

} // namespace

QString extraIndexesText() {
    return earlierExtrasText() + u'\n' + depositTableText() + rentalMoneyTablesText() + u'\n' + stockMovementsText() +
           paymentTablesText() + shiftTablesText() + stockDocumentsText();
}

QString depositTableText() {
    return QStringLiteral(
        "CREATE TABLE IF NOT EXISTS 押金流水(序号 integer PRIMARY KEY,时间 datetime,人员编码 varchar(20),"
        "金额 Currency,类别 varchar(8),收银台 varchar(40),操作员 varchar(10));\n");
}

namespace {

// The statements of a batch, one by one ("...;" ends each at the end of a line).
QStringList statementsOf(const QString& batch) {
    QStringList statements;
    QString current;
    for (const QString& line : batch.split(u'\n')) {
        current += line + u'\n';
        if (line.trimmed().endsWith(u';')) {
            statements << current;
            current.clear();
        }
    }
    if (!current.trimmed().isEmpty())
        statements << current;
    return statements;
}

// The name of the index a statement creates; empty for any other statement.
QString indexNameOf(const QString& statement) {
    static const QString Prefix = QStringLiteral("CREATE INDEX IF NOT EXISTS ");
    const QString text = statement.trimmed();
    if (!text.startsWith(Prefix))
        return {};
    return text.mid(Prefix.size()).section(u' ', 0, 0);
}

} // namespace

QStringList pendingIndexes(Database& db) {
    if (db.engine() == DatabaseEngine::PostgreSQL)
        return {}; // the server's schema creates its indexes with its tables
    QStringList existing;
    Statement names = db.prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index'"));
    while (names.next())
        existing << names.value(0).toString();
    QStringList pending;
    for (const QString& batch : {schemaBatchText(), extraIndexesText()}) {
        for (const QString& statement : statementsOf(batch)) {
            const QString name = indexNameOf(statement);
            if (!name.isEmpty() && !existing.contains(name) && !pending.contains(statement)) {
                pending << statement;
                existing << name; // an index name is the database's: a second statement of it does nothing
            }
        }
    }
    return pending;
}

namespace {

// The sales summaries: what the sales report reads instead of years of bill lines. Sums of money are kept in
// whole ten-thousandths, each stored amount rounded once, as the report adds them. Triggers on 零售单 keep
// them in step with every write, whoever makes it (the checkout, an import, the SQL window).
const QStringList SummaryTables{QStringLiteral("销售时段汇总"), QStringLiteral("销售图书月汇总"),
                                QStringLiteral("销售出版社月汇总")};
const QStringList SummaryTriggers{QStringLiteral("零售单_汇总_新增"), QStringLiteral("零售单_汇总_删除"),
                                  QStringLiteral("零售单_汇总_修改")};

QString unitsOf(const QString& value) {
    return QStringLiteral("coalesce(CAST(round(%1*10000) AS INTEGER),0)").arg(value);
}

// The bill list's nine header columns of `left` (empty for the table's own) matched with those of `right` (NEW
// or OLD) by IS, as DISTINCT matches them.
QString sameBill(const QString& left, const QString& right) {
    QStringList parts;
    for (const char* column :
         {"添加时间", "单据号", "书店名称", "类别数量", "购书总数量", "订单总金额", "折扣总金额", "实收", "找零"}) {
        const QString name = QString::fromUtf8(column);
        parts << left + name + QStringLiteral(" IS ") + right + u'.' + name;
    }
    return parts.join(QStringLiteral(" AND "));
}

// SQL: true when 零售单 holds no line of the bill of `row` (NEW or OLD), the row itself left out when `notItself`.
QString noOtherLineOf(const QString& row, bool notItself) {
    const QString itself =
        notItself ? QString(QStringLiteral(" AND 序号<>") % row % QStringLiteral(".序号")) : QString();
    return QStringLiteral("NOT EXISTS(SELECT 1 FROM 零售单 WHERE ") % sameBill({}, row) % itself % u')';
}

// The statements that add a row's share (row NEW) to the summaries, or take it away (row OLD). A bill counts
// once in its hour however many lines it has: its share comes with the first of its lines and goes with the last.
// `billIsNew` and `billIsGone` say, in SQL, whether the row's bill had no other line before, or has none after.
QString addShare(const QString& billIsNew) {
    const QString hour = QStringLiteral("coalesce(substr(NEW.添加时间,1,13),'')");
    const QString month = QStringLiteral("coalesce(substr(NEW.添加时间,1,7),'')");
    const QString code = QStringLiteral("CAST(coalesce(NEW.内部编码,'') AS TEXT)");
    const QString publisher = QStringLiteral("CAST(coalesce(NEW.出版发行社,'') AS TEXT)");
    const QString lineShare = QStringLiteral(" SET 行数=行数+1,数量=数量+coalesce(NEW.数量,0),金额=金额+") %
                              unitsOf(QStringLiteral("NEW.金额")) % QStringLiteral(" WHERE 月份=") % month;
    // The engine has no upsert: a row of zeros first when there is none, then the share added to it.
    return QStringLiteral("INSERT OR IGNORE INTO 销售时段汇总(时段,单据数,购书总数量,折扣总金额) SELECT ") % hour %
           QStringLiteral(",0,0,0 WHERE ") % billIsNew %
           QStringLiteral(";\nUPDATE 销售时段汇总 SET 单据数=单据数+1,购书总数量=购书总数量+coalesce(NEW.购书总数量,0),"
                          "折扣总金额=折扣总金额+") %
           unitsOf(QStringLiteral("NEW.折扣总金额")) % QStringLiteral(" WHERE 时段=") % hour % QStringLiteral(" AND ") %
           billIsNew % QStringLiteral(";\nINSERT OR IGNORE INTO 销售图书月汇总(月份,内部编码,行数,数量,金额) VALUES(") %
           month % u',' % code % QStringLiteral(",0,0,0);\nUPDATE 销售图书月汇总") % lineShare %
           QStringLiteral(" AND 内部编码=") % code %
           QStringLiteral(";\nINSERT OR IGNORE INTO 销售出版社月汇总(月份,出版发行社,行数,数量,金额) VALUES(") % month %
           u',' % publisher % QStringLiteral(",0,0,0);\nUPDATE 销售出版社月汇总") % lineShare %
           QStringLiteral(" AND 出版发行社=") % publisher % QStringLiteral(";\n");
}

QString takeShare(const QString& billIsGone) {
    const QString hour = QStringLiteral("时段=coalesce(substr(OLD.添加时间,1,13),'')");
    const QString month = QStringLiteral("月份=coalesce(substr(OLD.添加时间,1,7),'')");
    const QString book = month % QStringLiteral(" AND 内部编码=CAST(coalesce(OLD.内部编码,'') AS TEXT)");
    const QString house = month % QStringLiteral(" AND 出版发行社=CAST(coalesce(OLD.出版发行社,'') AS TEXT)");
    const QString lineShare = QStringLiteral(" SET 行数=行数-1,数量=数量-coalesce(OLD.数量,0),金额=金额-") %
                              unitsOf(QStringLiteral("OLD.金额")) % QStringLiteral(" WHERE ");
    return QStringLiteral("UPDATE 销售时段汇总 SET 单据数=单据数-1,购书总数量=购书总数量-coalesce(OLD.购书总数量,0),"
                          "折扣总金额=折扣总金额-") %
           unitsOf(QStringLiteral("OLD.折扣总金额")) % QStringLiteral(" WHERE ") % hour % QStringLiteral(" AND ") %
           billIsGone % QStringLiteral(";\nDELETE FROM 销售时段汇总 WHERE ") % hour %
           QStringLiteral(" AND 单据数=0;\nUPDATE 销售图书月汇总") % lineShare % book %
           QStringLiteral(";\nDELETE FROM 销售图书月汇总 WHERE ") % book %
           QStringLiteral(" AND 行数=0;\nUPDATE 销售出版社月汇总") % lineShare % house %
           QStringLiteral(";\nDELETE FROM 销售出版社月汇总 WHERE ") % house % QStringLiteral(" AND 行数=0;\n");
}

// Drops whatever is left of the summaries, then creates, fills and connects them again.
QString summaryBuildText() {
    QString sql;
    for (const QString& trigger : SummaryTriggers)
        sql += QStringLiteral("DROP TRIGGER IF EXISTS ") % trigger % QStringLiteral(";\n");
    for (const QString& table : SummaryTables)
        sql += QStringLiteral("DROP TABLE IF EXISTS ") % table % QStringLiteral(";\n");
    // The bills of every hour ("yyyy-MM-dd hh", the date alone for a bill stored at midnight) and the lines of
    // every month ("yyyy-MM") by book and by publisher.
    sql +=
        QStringLiteral(
            "CREATE TABLE 销售时段汇总(时段 text PRIMARY KEY,单据数 integer,购书总数量 integer,折扣总金额 integer) "
            "WITHOUT ROWID;\n"
            "CREATE TABLE 销售图书月汇总(月份 text,内部编码 text,行数 integer,数量 integer,金额 integer,"
            "PRIMARY KEY(月份,内部编码)) WITHOUT ROWID;\n"
            "CREATE TABLE 销售出版社月汇总(月份 text,出版发行社 text,行数 integer,数量 integer,金额 integer,"
            "PRIMARY KEY(月份,出版发行社)) WITHOUT ROWID;\n"
            "INSERT INTO 销售时段汇总 SELECT coalesce(substr(添加时间,1,13),''),count(*),coalesce(sum(购书总数量),0),"
            "coalesce(sum(CAST(round(折扣总金额*10000) AS INTEGER)),0) FROM (SELECT DISTINCT 添加时间,单据号,"
            "书店名称,类别数量,购书总数量,订单总金额,折扣总金额,实收,找零 FROM 零售单) GROUP BY 1;\n") %
        QStringLiteral("INSERT INTO 销售图书月汇总 SELECT coalesce(substr(添加时间,1,7),''),"
                       "CAST(coalesce(内部编码,'') AS TEXT),count(*),coalesce(sum(数量),0),"
                       "coalesce(sum(CAST(round(金额*10000) AS INTEGER)),0) FROM 零售单 GROUP BY 1,2;\n"
                       "INSERT INTO 销售出版社月汇总 SELECT coalesce(substr(添加时间,1,7),''),"
                       "CAST(coalesce(出版发行社,'') AS TEXT),count(*),coalesce(sum(数量),0),"
                       "coalesce(sum(CAST(round(金额*10000) AS INTEGER)),0) FROM 零售单 GROUP BY 1,2;\n");
    // An inserted line starts its bill unless another line of the bill is there; a deleted one ends it unless one
    // is left. An update takes the old row's share away and adds the new one's: its old bill ends unless a line
    // of it is left (the row itself, when its header did not change); its new bill starts unless another line of
    // it was there or the header did not change.
    const QString newBillIsNew = noOtherLineOf(QStringLiteral("NEW"), true);
    const QString oldBillIsGone = noOtherLineOf(QStringLiteral("OLD"), false);
    sql += QStringLiteral("CREATE TRIGGER 零售单_汇总_新增 AFTER INSERT ON 零售单 BEGIN\n") % addShare(newBillIsNew) %
           QStringLiteral("END;\n");
    sql += QStringLiteral("CREATE TRIGGER 零售单_汇总_删除 AFTER DELETE ON 零售单 BEGIN\n") % takeShare(oldBillIsGone) %
           QStringLiteral("END;\n");
    sql += QStringLiteral("CREATE TRIGGER 零售单_汇总_修改 AFTER UPDATE ON 零售单 BEGIN\n") % takeShare(oldBillIsGone) %
           addShare(newBillIsNew % QStringLiteral(" AND NOT (") %
                    sameBill(QStringLiteral("OLD."), QStringLiteral("NEW")) % u')') %
           QStringLiteral("END;\n");
    return sql;
}

} // namespace

bool salesSummariesMissing(Database& db) {
    if (db.engine() == DatabaseEngine::PostgreSQL)
        return false;
    Statement names = db.prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type IN ('table','trigger')"));
    QStringList existing;
    while (names.next())
        existing << names.value(0).toString();
    for (const QStringList& wanted : {SummaryTables, SummaryTriggers, refundSummaryTables(), refundSummaryTriggers()})
        for (const QString& name : wanted)
            if (!existing.contains(name))
                return true;
    return false;
}

void buildSalesSummaries(Database& db) {
    Transaction tx(db);
    db.execBatch(db.engine() == DatabaseEngine::PostgreSQL ? serverSummaryRebuildText() + serverRefundSummaryRebuildText()
                                                           : summaryBuildText() + refundSummaryBuildText());
    tx.commit();
}

QString databaseIdentity(Database& db) {
    const auto stored = [&db] { return db.scalar(QStringLiteral("SELECT min(标识) FROM 数据库标识")).toString(); };
    QString identity = stored();
    if (!identity.isEmpty())
        return identity;
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    for (const quint32 word : words)
        identity += QStringLiteral("%1").arg(word, 8, 16, QChar(u'0'));
    db.exec(QStringLiteral("INSERT INTO 数据库标识(标识) SELECT ? WHERE NOT EXISTS (SELECT 1 FROM 数据库标识)"),
            {identity});
    return stored();
}

namespace {

// The deposits' movements: the deposits stored before them become opening movements, once, in the transaction
// that creates their table.
void createDepositMovements(Database& db) {
    if (db.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='table' AND name='押金流水'"))
            .toLongLong() != 0)
        return;
    Transaction tx(db);
    db.execBatch(depositTableText());
    db.exec(openingDepositsText(), {Clock::nowWholeSeconds(), tillName()});
    tx.commit();
}

// The money a till takes in or pays out names the till, so that each till's shift counts its own: the payments of
// the bills, the refunds, the rental fees and the fees forgiven. Rows stored before the column came have none.
void addTillColumns(Database& db) {
    for (const char* name : {"付款明细", "退货单", "租金收入", "租金减免"}) {
        const QString table = QString::fromUtf8(name);
        bool present = false;
        Statement info = db.prepare(QStringLiteral("PRAGMA table_info(%1)").arg(table));
        while (info.next())
            present = present || info.value(QStringLiteral("name")).toString() == QStringLiteral("收银台");
        if (!present)
            db.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN 收银台 varchar(40)").arg(table));
    }
}

} // namespace

void ensureSchema(Database& db, const std::function<void(int done, int total)>& progress) {
    if (db.engine() == DatabaseEngine::PostgreSQL) {
        ensureServerSchema(db, progress);
        databaseIdentity(db);
        return;
    }
    // The tables first (quick, and nothing when they are there), then each index that is missing, each in a
    // transaction of its own: a kill keeps every index built so far, and the next start builds the rest.
    const auto createTables = [&db](const QString& batch) {
        for (const QString& statement : statementsOf(batch)) {
            if (indexNameOf(statement).isEmpty())
                db.execBatch(statement);
        }
    };
    createTables(schemaBatchText());
    createDepositMovements(db);
    createTables(extraIndexesText());
    addTillColumns(db);
    databaseIdentity(db);
    // Then the sales summaries, when they or one of their triggers are missing: built in one transaction
    // (from the bill list's index, so after the indexes), so that a kill leaves them whole or not there at all.
    const QStringList indexes = pendingIndexes(db);
    const bool summaries = salesSummariesMissing(db);
    // Last, the lists' substring index (it reads the values through the indexes above), in one transaction.
    const bool searchIndex = TextSearch::indexMissing(db);
    const int total = int(indexes.size()) + (summaries ? 1 : 0) + (searchIndex ? 1 : 0);
    int done = 0;
    for (; done < indexes.size(); ++done) {
        if (progress)
            progress(done, total);
        db.execBatch(indexes[done]);
    }
    if (summaries) {
        if (progress)
            progress(done, total);
        buildSalesSummaries(db);
        ++done;
    }
    if (searchIndex) {
        if (progress)
            progress(done, total);
        TextSearch::buildIndex(db);
    }
    if (progress && total > 0)
        progress(total, total);
}

int databaseMark(Database& db) {
    if (db.engine() == DatabaseEngine::PostgreSQL)
        return db.scalar(QStringLiteral("SELECT 版本 FROM 数据库版本 WHERE 序号 = 1")).toInt();
    return db.scalar(QStringLiteral("PRAGMA user_version")).toInt();
}

void setDatabaseMark(Database& db, int value) {
    if (db.engine() == DatabaseEngine::PostgreSQL) {
        db.exec(QStringLiteral("UPDATE 数据库版本 SET 版本 = ? WHERE 序号 = 1"), {value});
        return;
    }
    // A pragma cannot take a bound parameter; the value is an integer of ours.
    db.exec(QStringLiteral("PRAGMA user_version = %1").arg(value));
}

QString openingDepositsText() {
    return QStringLiteral(
        "INSERT INTO 押金流水(时间,人员编码,金额,类别,收银台,操作员) SELECT ?,p.人员编码,p.押金,'期初',?,'' "
        "FROM 人员资料 AS p WHERE p.序号 IN (SELECT min(序号) FROM 人员资料 WHERE 人员编码 IS NOT NULL "
        "GROUP BY 人员编码) AND p.押金 IS NOT NULL AND p.押金<>0");
}
