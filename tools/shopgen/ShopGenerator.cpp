/*
 * Fills a new database file with a made-up bookshop's history: publishers, a catalogue, members,
 * retail bills and loans over the planned trading days. generateShop checks the plan, creates the
 * schema and runs a Generator, whose run forks one Random per part from the seed and writes the
 * parts in order. Books and persons stay in memory with per-day counts from countBefore, and bills
 * and loans pick only books and members that existed before their day, so books and persons must
 * be written first. Bills and loans commit in batches of days and report progress through fixed
 * shares of the run.
 */
#include "shopgen/ShopGenerator.h"

#include "core/Database.h"
#include "core/Money.h"
#include "core/Schema.h"
#include "core/Secrets.h"
#include "shopgen/Random.h"
#include "shopgen/ShopCodes.h"
#include "shopgen/ShopTexts.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Five years of days with one leap day; forDays scales the catalogue and membership to the planned
// span by it.
constexpr int FiveYearDays = 1826;
constexpr int StockingDays = 14; // the first quarter of the catalogue is entered in the two weeks before opening

// Converts Qt text to the UTF-8 bytes the SQLite binds take; the explicit size keeps any embedded
// zero bytes.
std::string utf8(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), size_t(bytes.size()));
}

std::string money(qint64 units) {
    return utf8(Money::fromUnits(units).toString());
}

// One prepared insert on the open connection, bound by position and run once per row.
class Insert {
public:
    Insert(Database& db, const char* sql) : m_db(db.handle()) {
        if (sqlite3_prepare_v2(m_db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
            throw DatabaseError(QStringLiteral("Cannot prepare an insert: ") + QString::fromUtf8(sqlite3_errmsg(m_db)));
    }
    ~Insert() { sqlite3_finalize(m_stmt); }
    // Copying is deleted so each prepared statement is finalized exactly once.
    Insert(const Insert&) = delete;
    Insert& operator=(const Insert&) = delete;

    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the string may be a temporary that dies
    // before run.
    Insert& text(int position, const std::string& value) {
        check(sqlite3_bind_text(m_stmt, position, value.data(), int(value.size()), SQLITE_TRANSIENT));
        return *this;
    }
    Insert& integer(int position, qint64 value) {
        check(sqlite3_bind_int64(m_stmt, position, value));
        return *this;
    }
    Insert& null(int position) {
        check(sqlite3_bind_null(m_stmt, position));
        return *this;
    }
    void run() {
        const int rc = sqlite3_step(m_stmt);
        // The reset happens even on failure so the statement is ready for the next row; bound
        // values survive a reset, so a row that skips a position inherits the previous row's
        // value.
        sqlite3_reset(m_stmt);
        if (rc != SQLITE_DONE)
            throw DatabaseError(QStringLiteral("Cannot insert a row: ") + QString::fromUtf8(sqlite3_errmsg(m_db)), rc);
    }

private:
    void check(int rc) {
        if (rc != SQLITE_OK)
            throw DatabaseError(QStringLiteral("Cannot bind a value: ") + QString::fromUtf8(sqlite3_errmsg(m_db)), rc);
    }

    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

// A moment of trading: a day (counted from the first trading day, negative before it) and a second of it.
struct Moment {
    int day = 0;
    int second = 0;
};

// Turns trading-day numbers into dates counted from plan.firstDay() and draws times of day in
// whole seconds within [openHour, closeHour) o'clock.
class Calendar {
public:
    Calendar(const ShopPlan& plan)
        : m_first(plan.firstDay()), m_open(plan.openHour * 3600), m_close(plan.closeHour * 3600) {}

    QDate date(int day) const { return m_first.addDays(day); }
    // "yyyy-MM-dd hh:mm:ss", the form a quoted return time has.
    std::string secondsText(const Moment& m) const {
        char buffer[32];
        const QDate d = date(m.day);
        // m.second stays below closeHour * 3600, at most 23 hours, so the hour field stays two
        // digits.
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", d.year(), d.month(), d.day(),
                      m.second / 3600, m.second / 60 % 60, m.second % 60);
        return buffer;
    }
    // The form a bound date-time has: whole seconds with ".000" (never midnight: the shop is closed then).
    std::string storedText(const Moment& m) const { return secondsText(m) + ".000"; }

    // count moments within the opening hours of the day, in order.
    std::vector<int> secondsOf(Random& random, int count) const {
        // A negative count gives no moments; each second is uniform in [open, close) and the sort
        // puts them in time order.
        std::vector<int> seconds(size_t(std::max(count, 0)));
        for (int& s : seconds)
            s = m_open + random.below(m_close - m_open);
        std::sort(seconds.begin(), seconds.end());
        return seconds;
    }
    int openSecond(Random& random) const { return m_open + random.below(m_close - m_open); }

private:
    QDate m_first;
    int m_open;
    int m_close;
};

// count moments spread evenly over the days [from, to), in order.
std::vector<Moment> spread(Random& random, const Calendar& calendar, qint64 count, int from, int to) {
    std::vector<Moment> moments;
    moments.reserve(size_t(count));
    // Each day gets the difference of two floored running totals, so the shares add up to count
    // exactly: 5 moments over 2 days give 5*1/2 - 0 = 2, then 5*2/2 - 5*1/2 = 3.
    const qint64 span = to - from;
    for (int day = from; day < to; ++day) {
        const qint64 i = day - from;
        const int today = int(count * (i + 1) / span - count * i / span);
        for (int second : calendar.secondsOf(random, today))
            moments.push_back({day, second});
    }
    return moments;
}

struct BookRow {
    std::string code, title, author, price, publisher, classification, medium;
    qint64 priceUnits = 0;
    int addedDay = 0;
    int withdrawnDay = INT_MAX; // from this day on it is no longer sold or lent
};

struct PersonRow {
    std::string code, name, sex, deposit, identity, phone;
    int registeredDay = 0;
    int lostDay = INT_MAX; // from this day on the card is reported lost
};

// How many entries of a list ordered by day were there before each day.
template <class Row> std::vector<qint64> countBefore(const std::vector<Row>& rows, int days, int Row::*dayOf) {
    // before[d] counts rows whose day is below d, for d from 0 to days; rows must be sorted by
    // day, as spread's output and its concatenation are. Rows from the negative stocking days all
    // count in before[0], so before[0] is the opening shelf.
    std::vector<qint64> before(size_t(days) + 1);
    size_t i = 0;
    for (int day = 0; day <= days; ++day) {
        while (i < rows.size() && rows[i].*dayOf < day)
            ++i;
        before[size_t(day)] = qint64(i);
    }
    return before;
}

// Busier at the weekend, quiet in the first hour and busiest around noon and after work; the factors of a
// week and of a day each average one.
double dayFactor(const QDate& date) {
    // Two weekend days at 1.3 and five weekdays at 0.88 give (2.6 + 4.4) / 7 = 1.
    return date.dayOfWeek() >= 6 ? 1.3 : 0.88;
}
double hourFactor(int hourIndex, int hours) {
    static constexpr std::array<double, 11> Factors = {0.6, 0.8, 1.1, 1.2, 1.0, 0.9, 1.0, 1.1, 1.2, 1.2, 0.9};
    // The eleven hourly factors sum to 11; opening hours of any other length give every hour 1.0.
    return hours == int(Factors.size()) ? Factors[size_t(hourIndex)] : 1.0;
}
// A whole number whose expected value is `expected`, jittered by a quarter either way.
int jittered(Random& random, double expected) {
    const double value = expected * (0.75 + 0.5 * random.unit());
    // value is uniform in [0.75, 1.25) times expected, and rounding up with a chance equal to its
    // fraction keeps the mean: 2.7 becomes 3 with chance 0.7, else 2.
    return int(value) + (random.unit() < value - std::floor(value) ? 1 : 0);
}

class Generator {
public:
    Generator(Database& db, const ShopPlan& plan, const ShopProgress& progress)
        : m_db(db), m_plan(plan), m_progress(progress), m_calendar(plan), m_root(plan.seed) {}

    // The four forks are drawn from the root in a fixed order before anything else, so each part's
    // stream depends only on the seed. Publishers, books and persons share one transaction; bills
    // and loans manage their own batches.
    ShopCounts run() {
        Random bookRandom = m_root.fork(1);
        Random personRandom = m_root.fork(2);
        Random billRandom = m_root.fork(3);
        Random loanRandom = m_root.fork(4);
        {
            Transaction transaction(m_db);
            writePublishers();
            writeBooks(bookRandom);
            writePersons(personRandom);
            transaction.commit();
        }
        writeBills(billRandom);
        writeLoans(loanRandom);
        report(QStringLiteral("done"), 1.0);
        return m_counts;
    }

private:
    // Shares of the run: books, persons, bills, loans.
    static constexpr double BooksShare = 0.08, PersonsShare = 0.02, BillsShare = 0.68;

    // An empty callback is skipped. Books, persons and bills take 0.08, 0.02 and 0.68 of the
    // progress range, leaving 0.22 for loans.
    void report(const QString& part, double done) {
        if (m_progress)
            m_progress(part, done);
    }

    void writePublishers() {
        Insert insert(m_db, "INSERT INTO 出版发行社(出版发行社) VALUES(?)");
        for (const ShopTexts::Publisher& publisher : ShopTexts::publishers()) {
            insert.text(1, utf8(publisher.name)).run();
            ++m_counts.publishers;
        }
    }

    void writeBooks(Random& random) {
        // At least one book, and a quarter of them rounded up are stocked before opening: 10 books
        // give 3 stocked and 7 over the trading days. This keeps before[0] at one or more, which
        // shelfBook needs.
        const qint64 total = std::max<qint64>(m_plan.books, 1);
        const qint64 stock = (total + 3) / 4;
        std::vector<Moment> moments = spread(random, m_calendar, stock, -StockingDays, 0);
        const std::vector<Moment> later = spread(random, m_calendar, total - stock, 0, m_plan.days);
        moments.insert(moments.end(), later.begin(), later.end());

        const QList<ShopTexts::Publisher>& publishers = ShopTexts::publishers();
        std::vector<int> titlesOf(size_t(publishers.size()));
        std::vector<int> titleStart(size_t(publishers.size()));
        // Each publisher starts its title numbers at a random point of the five-digit range.
        for (int& start : titleStart)
            start = random.below(100000);

        Insert insert(m_db, "INSERT INTO 图书资料(内部编码,书籍名称,作者,单价,数量,出版发行社,中图分类号,介质,状态,"
                            "添加时间,备注) VALUES(?,?,?,?,?,?,?,?,?,?,?)");
        m_books.reserve(moments.size());
        for (const Moment& moment : moments) {
            const ShopTexts::BookDraw draw = ShopTexts::drawBook(random, m_calendar.date(moment.day).year());
            // Title numbers of a publisher walk through all 100,000 in a fixed stride, so codes never repeat.
            int& used = titlesOf[size_t(draw.publisher)];
            if (used >= 100000)
                throw std::runtime_error("a publisher ran out of ISBN title numbers");
            // 7919 shares no factor with 100000 (it is odd and not a multiple of 5), so 100000
            // steps from any start reach each title number once.
            const int title = int((titleStart[size_t(draw.publisher)] + qint64(used++) * 7919) % 100000);
            BookRow book;
            book.code = utf8(ShopCodes::chineseIsbn13(publishers.at(draw.publisher).registrant, title));
            book.title = utf8(draw.title);
            book.author = utf8(draw.author);
            book.priceUnits = draw.priceUnits;
            book.price = money(draw.priceUnits);
            book.publisher = utf8(publishers.at(draw.publisher).name);
            book.classification = utf8(draw.classification);
            book.medium = utf8(draw.medium);
            book.addedDay = moment.day;
            // A withdrawal day comes after the arrival day and is never before day 0; with 2%
            // chance it is drawn from there to the last day inclusive, so a book added on the last
            // day is never withdrawn.
            const int firstWithdrawal = std::max(moment.day + 1, 0);
            if (firstWithdrawal < m_plan.days && random.chance(0.02)) {
                book.withdrawnDay = random.between(firstWithdrawal, m_plan.days - 1);
                ++m_counts.withdrawnBooks;
            }
            // The status column is 1 only for books that are never withdrawn in the run.
            insert.text(1, book.code)
                .text(2, book.title)
                .text(3, book.author)
                .text(4, book.price)
                .integer(5, draw.quantity)
                .text(6, book.publisher)
                .text(7, book.classification)
                .text(8, book.medium)
                .integer(9, book.withdrawnDay == INT_MAX ? 1 : 0)
                .text(10, m_calendar.storedText(moment))
                .text(11, utf8(draw.remark))
                .run();
            m_books.push_back(std::move(book));
            // Progress every 20000 books, as a fraction of BooksShare.
            if (m_books.size() % 20000 == 0)
                report(QStringLiteral("books"), BooksShare * double(m_books.size()) / double(moments.size()));
        }
        m_counts.books = qint64(m_books.size());
        // shelfBook reads this, so writeBills and writeLoans must run after it.
        m_booksBefore = countBefore(m_books, m_plan.days, &BookRow::addedDay);
    }

    void writePersons(Random& random) {
        const qint64 total = std::max<qint64>(m_plan.persons, 1);
        const qint64 founders = (total + 4) / 5; // regulars who signed up in the weeks before opening
        std::vector<Moment> moments = spread(random, m_calendar, founders, -StockingDays, 0);
        const std::vector<Moment> later = spread(random, m_calendar, total - founders, 0, m_plan.days);
        moments.insert(moments.end(), later.begin(), later.end());

        static const QStringList remarks = {QStringLiteral("教师"), QStringLiteral("学生"), QStringLiteral("老顾客"),
                                            QStringLiteral("会员"), QStringLiteral("押金已退一半")};
        static constexpr std::array<int, 4> Deposits = {0, 50, 100, 200};
        static constexpr std::array<int, 4> DepositWeights = {10, 30, 45, 15};

        Insert insert(m_db, "INSERT INTO 人员资料(人员编码,姓名,性别,押金,证件号码,电话号码,状态,添加时间,备注) "
                            "VALUES(?,?,?,?,?,?,?,?,?)");
        int codeYear = 0;
        int inYear = 0;
        m_persons.reserve(moments.size());
        for (const Moment& moment : moments) {
            const QDate date = m_calendar.date(moment.day);
            // Moments are in time order, so the running member number restarts at 1 with each
            // calendar year; the code is R, the year, then five digits, or more if a year passes
            // 99999 members.
            if (date.year() != codeYear) {
                codeYear = date.year();
                inYear = 0;
            }
            const bool female = random.chance(0.55);
            // A birthday 8 to 75 years before registration, less up to 364 more days, feeds the
            // identity number.
            const QDate birthday = date.addYears(-random.between(8, 75)).addDays(-random.below(365));
            PersonRow person;
            person.code = utf8(QStringLiteral("R%1%2").arg(codeYear).arg(++inYear, 5, 10, QChar(u'0')));
            person.name = utf8(ShopTexts::personName(random, female));
            person.sex = female ? "女" : "男";
            // weightedPick returns an index into Deposits, so both arrays must keep the same
            // length.
            person.deposit = std::to_string(Deposits[size_t(weightedPick(random, DepositWeights))]);
            person.identity = utf8(ShopTexts::identityNumber(random, birthday, female));
            person.phone = utf8(ShopTexts::phoneNumber(random));
            person.registeredDay = moment.day;
            // Same rule as book withdrawals: a loss day after registration and within the trading
            // days, with 2.5% chance.
            const int firstLoss = std::max(moment.day + 1, 0);
            if (firstLoss < m_plan.days && random.chance(0.025)) {
                person.lostDay = random.between(firstLoss, m_plan.days - 1);
                ++m_counts.lostCards;
            }
            // One person in twenty gets a random remark; the rest get empty text, not NULL.
            insert.text(1, person.code)
                .text(2, person.name)
                .text(3, person.sex)
                .text(4, person.deposit)
                .text(5, person.identity)
                .text(6, person.phone)
                .text(7, person.lostDay == INT_MAX ? "正常" : "已挂失")
                .text(8, m_calendar.storedText(moment))
                .text(9, random.chance(0.05) ? utf8(remarks.at(random.below(int(remarks.size())))) : std::string())
                .run();
            m_persons.push_back(std::move(person));
        }
        // Each deposit as the shop took it: an opening movement at the person's registration, so that a person's
        // 押金 is the sum of their movements, as the program keeps it.
        m_db.exec(QStringLiteral("INSERT INTO 押金流水(时间,人员编码,金额,类别,收银台,操作员) SELECT 添加时间,人员编码,"
                                 "押金,'期初','','' FROM 人员资料 WHERE 押金<>0 ORDER BY 序号"));
        m_counts.persons = qint64(m_persons.size());
        // writeLoans draws members only from this count, so nobody borrows on the day they
        // register.
        m_personsBefore = countBefore(m_persons, m_plan.days, &PersonRow::registeredDay);
        report(QStringLiteral("persons"), BooksShare + PersonsShare);
    }

    // A book on the shelf on that day: new arrivals sell best, the rest evenly.
    const BookRow& shelfBook(Random& random, int day) {
        // shelf is at least one, since before[0] covers the stocking books, so both draws have a
        // positive bound.
        const qint64 shelf = m_booksBefore[size_t(day)];
        for (int attempt = 0;; ++attempt) {
            qint64 index;
            if (random.chance(0.4)) {
                const qint64 recent = std::min<qint64>(shelf, 3000);
                // With 40% chance the index comes from the newest min(shelf, 3000) books, that is
                // from shelf - recent to shelf - 1; otherwise from the whole shelf.
                index = shelf - 1 - qint64(random.below(quint64(recent)));
            } else {
                index = qint64(random.below(quint64(shelf)));
            }
            const BookRow& book = m_books[size_t(index)];
            // Withdrawn books are drawn again, but after 1000 attempts the last draw is returned
            // even if withdrawn, so the loop always ends.
            if (book.withdrawnDay > day || attempt >= 1000)
                return book;
        }
    }

    void writeBills(Random& random) {
        const Money factor = Money::parseOrThrow(m_plan.discount, QLocale::c());
        const std::string shopName = utf8(m_plan.shopName);
        static constexpr std::array<int, 9> LineCounts = {1, 2, 3, 4, 5, 6, 7, 8, 0};
        static constexpr std::array<int, 9> LineWeights = {31, 23, 16, 11, 8, 5, 3, 1, 2}; // 0: a long bill
        static constexpr std::array<int, 4> Quantities = {1, 2, 3, 0};
        static constexpr std::array<int, 4> QuantityWeights = {85, 10, 4, 1}; // 0: a class set
        static constexpr std::array<int, 6> Notes = {0, 1, 5, 10, 50, 100};   // 0: the exact amount
        static constexpr std::array<int, 6> NoteWeights = {35, 10, 15, 15, 15, 10};

        Insert insert(m_db, "INSERT INTO 零售单(单据号,书店名称,类别数量,购书总数量,订单总金额,折扣总金额,实收,找零,"
                            "内部编码,书籍名称,作者,单价,数量,金额,出版发行社,中图分类号,介质,添加时间) "
                            "VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
        struct Line {
            const BookRow* book;
            int quantity;
            qint64 amount;
        };
        std::vector<Line> lines;
        const int hours = m_plan.closeHour - m_plan.openHour;
        int month = 0;
        qint64 inMonth = 0;
        std::optional<Transaction> transaction;
        for (int day = 0; day < m_plan.days; ++day) {
            if (!transaction)
                transaction.emplace(m_db);
            const QDate date = m_calendar.date(day);
            // year * 12 + month is unique per calendar month; when it changes the bill counter
            // restarts, so numbers run 1, 2, ... within each month.
            if (date.year() * 12 + date.month() != month) {
                month = date.year() * 12 + date.month();
                inMonth = 0;
            }
            std::vector<int> seconds;
            // Each hour gets a jittered count around billsPerHour scaled by weekday and hour; each
            // bill's second is uniform within its hour, and the sort makes bill numbers rise with
            // time.
            for (int h = 0; h < hours; ++h) {
                const int count = jittered(random, m_plan.billsPerHour * dayFactor(date) * hourFactor(h, hours));
                for (int s = 0; s < count; ++s)
                    seconds.push_back((m_plan.openHour + h) * 3600 + random.below(3600));
            }
            std::sort(seconds.begin(), seconds.end());
            for (const int second : seconds) {
                int lineCount = LineCounts[size_t(weightedPick(random, LineWeights))];
                // Weight 2 of 100 picks a long bill of 9 to 20 lines; each line draws its book
                // afresh, so a book may appear twice.
                if (lineCount == 0)
                    lineCount = random.between(9, 20);
                lines.clear();
                int totalQuantity = 0;
                qint64 order = 0;
                for (int i = 0; i < lineCount; ++i) {
                    const BookRow& book = shelfBook(random, day);
                    int quantity = Quantities[size_t(weightedPick(random, QuantityWeights))];
                    // A class set: 4 to 40 copies.
                    if (quantity == 0)
                        quantity = random.between(4, 40);
                    const qint64 amount = book.priceUnits * quantity;
                    lines.push_back({&book, quantity, amount});
                    totalQuantity += quantity;
                    order += amount;
                }
                // The discounted total goes through toRounded1's text and back to units, so 折扣总金额,
                // 实收 and 找零 all come from the same rounded value.
                const QString discountedText = (Money::fromUnits(order) * factor).toRounded1();
                const qint64 discounted = Money::parseOrThrow(discountedText, QLocale::c()).units();
                const int note = Notes[size_t(weightedPick(random, NoteWeights))];
                qint64 received = discounted;
                if (note > 0) {
                    const qint64 step = qint64(note) * Money::Scale;
                    // Rounds up to a whole number of that note: 37.5 paid with tens gives 40
                    // received and 2.5 change; an amount already a multiple gives no change.
                    received = (discounted + step - 1) / step * step;
                }
                const std::string number = utf8(ShopCodes::billNumber(date, ++inMonth, m_plan.suffixLength));
                const std::string orderText = money(order);
                const std::string discountedUtf8 = utf8(discountedText);
                const std::string receivedText = money(received);
                const std::string changeText = money(received - discounted);
                const std::string when = m_calendar.storedText({day, second});
                // Each line is one row carrying the whole bill's header values, so a bill spans
                // lineCount rows with the same number and time.
                for (const Line& line : lines) {
                    insert.text(1, number)
                        .text(2, shopName)
                        .integer(3, lineCount)
                        .integer(4, totalQuantity)
                        .text(5, orderText)
                        .text(6, discountedUtf8)
                        .text(7, receivedText)
                        .text(8, changeText)
                        .text(9, line.book->code)
                        .text(10, line.book->title)
                        .text(11, line.book->author)
                        .text(12, line.book->price)
                        .integer(13, line.quantity)
                        .text(14, money(line.amount))
                        .text(15, line.book->publisher)
                        .text(16, line.book->classification)
                        .text(17, line.book->medium)
                        .text(18, when)
                        .run();
                }
                ++m_counts.bills;
                m_counts.billLines += lineCount;
            }
            // Commits every 61 trading days and on the last day, and the next day opens a new
            // transaction; progress covers BillsShare in proportion to the days done.
            if ((day + 1) % 61 == 0 || day + 1 == m_plan.days) {
                transaction->commit();
                transaction.reset();
                report(QStringLiteral("bills ") + date.toString(QStringLiteral("yyyy-MM")),
                       BooksShare + PersonsShare + BillsShare * double(day + 1) / double(m_plan.days));
            }
        }
    }

    void writeLoans(Random& random) {
        static constexpr std::array<int, 4> Renewals = {0, 1, 2, 3};
        static constexpr std::array<int, 4> RenewalWeights = {75, 18, 5, 2}; // 3: three to nine times
        Insert insert(m_db, "INSERT INTO 租借单(人员编码,姓名,性别,押金,证件号码,电话号码,内部编码,书籍名称,作者,单价,"
                            "出版发行社,中图分类号,介质,借出时间,归还时间,续借) "
                            "VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
        std::optional<Transaction> transaction;
        for (int day = 0; day < m_plan.days; ++day) {
            if (!transaction)
                transaction.emplace(m_db);
            // Only persons registered before this day can borrow; with none, the day has no loans.
            const qint64 members = m_personsBefore[size_t(day)];
            const QDate date = m_calendar.date(day);
            const int count = members == 0 ? 0 : jittered(random, m_plan.loansPerDay * dayFactor(date));
            for (const int second : m_calendar.secondsOf(random, count)) {
                // Half the loans go to the regulars, the first tenth to sign up (a book a week or so each); a
                // lost card cannot borrow.
                const PersonRow* person = nullptr;
                // The regulars' pool is at least one person; if all 50 draws hit lost cards, the
                // loan is skipped and counts nowhere.
                for (int attempt = 0; attempt < 50 && !person; ++attempt) {
                    const qint64 pool = random.chance(0.5) ? std::max<qint64>(1, members / 10) : members;
                    const PersonRow& candidate = m_persons[size_t(random.below(quint64(pool)))];
                    if (candidate.lostDay > day)
                        person = &candidate;
                }
                if (!person)
                    continue;
                const BookRow& book = shelfBook(random, day);
                int renewals = Renewals[size_t(weightedPick(random, RenewalWeights))];
                if (renewals == 3)
                    renewals = random.between(3, 9);
                std::optional<Moment> returned;
                if (!random.chance(0.015)) { // a few books never come back
                    // A return comes 1 to 30 days after the loan plus 7 to 30 days per renewal;
                    // past the last trading day the loan stays out.
                    const int returnDay = day + random.between(1, 30) + renewals * random.between(7, 30);
                    if (returnDay < m_plan.days)
                        returned = Moment{returnDay, m_calendar.openSecond(random)};
                }
                if (!returned) // a loan still out was renewed at most every second week so far
                    renewals = std::min(renewals, (m_plan.days - 1 - day) / 14);
                insert.text(1, person->code)
                    .text(2, person->name)
                    .text(3, person->sex)
                    .text(4, person->deposit)
                    .text(5, person->identity)
                    .text(6, person->phone)
                    .text(7, book.code)
                    .text(8, book.title)
                    .text(9, book.author)
                    .text(10, book.price)
                    .text(11, book.publisher)
                    .text(12, book.classification)
                    .text(13, book.medium)
                    .text(14, m_calendar.storedText({day, second}));
                // A return time is written without the .000 that loan times carry; because
                // bindings survive a reset, position 15 is set on every row.
                if (returned)
                    insert.text(15, m_calendar.secondsText(*returned));
                else
                    insert.null(15);
                insert.integer(16, renewals).run();
                ++m_counts.loans;
                m_counts.openLoans += returned ? 0 : 1;
                m_counts.renewedLoans += renewals > 0 ? 1 : 0;
            }
            // Loans commit every 183 days and on the last day, filling the remaining progress
            // range.
            if ((day + 1) % 183 == 0 || day + 1 == m_plan.days) {
                transaction->commit();
                transaction.reset();
                report(QStringLiteral("loans ") + date.toString(QStringLiteral("yyyy-MM")),
                       BooksShare + PersonsShare + BillsShare +
                           (1 - BooksShare - PersonsShare - BillsShare) * double(day + 1) / double(m_plan.days));
            }
        }
    }

    Database& m_db;
    const ShopPlan& m_plan;
    const ShopProgress& m_progress;
    Calendar m_calendar;
    Random m_root;
    ShopCounts m_counts;
    std::vector<BookRow> m_books;
    std::vector<qint64> m_booksBefore;
    std::vector<PersonRow> m_persons;
    std::vector<qint64> m_personsBefore;
};

} // namespace

ShopPlan ShopPlan::forDays(const QDate& lastDay, int days) {
    ShopPlan plan;
    plan.lastDay = lastDay;
    plan.days = std::max(days, 1);
    // For 365 days, 200000 * 365 / 1826 rounds to 39978 books and 20000 * 365 / 1826 to 3998
    // persons, with floors of 50 and 10 for short plans.
    plan.books = std::max<qint64>(50, std::llround(200000.0 * plan.days / FiveYearDays));
    plan.persons = std::max<qint64>(10, std::llround(20000.0 * plan.days / FiveYearDays));
    return plan;
}

ShopCounts generateShop(const QString& file, const ShopPlan& plan, const ShopProgress& progress) {
    if (!plan.lastDay.isValid() || plan.days < 1)
        throw std::runtime_error("the plan needs a last trading day and at least one day");
    // An openHour of at least 1 keeps every stored time off midnight, which storedText relies on.
    if (plan.openHour < 1 || plan.closeHour > 23 || plan.openHour >= plan.closeHour)
        throw std::runtime_error("the opening hours must lie within the day");
    if (plan.suffixLength < 3 || plan.suffixLength > 9)
        throw std::runtime_error("the bill number suffix length must be 3 to 9");
    if (!Money::parse(plan.discount, QLocale::c()))
        throw std::runtime_error("the discount factor is not a number");
    // Refuses an existing file so the run always starts from a fresh schema.
    if (QFileInfo::exists(file))
        throw std::runtime_error("the database file exists already");

    Database db;
    db.open(file, databasePassword());
    ensureSchema(db);
    // No journal and no syncs while the rows go in: a failed run leaves a file nobody uses. Neither setting is
    // kept in the file, which opens as any other database of the program; they are set back all the same.
    db.execBatch(QStringLiteral("PRAGMA synchronous=OFF; PRAGMA journal_mode=OFF; PRAGMA cache_size=-262144;"));
    Generator generator(db, plan, progress);
    const ShopCounts counts = generator.run();
    db.execBatch(QStringLiteral("PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL;"));
    db.close();
    // In exclusive locking mode the engine keeps an emptied journal file beside the database; after a clean
    // close it holds nothing to roll back.
    QFile::remove(file + QStringLiteral("-journal"));
    return counts;
}
