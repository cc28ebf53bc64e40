/*
 * Exports rows to a CSV or xlsx file. A RowSource supplies the rows, either from a prepared query
 * or from a list held in memory. writeTable checks the Reports right, then writeCsv or writeXlsx
 * pulls the rows one by one with next(). Each value becomes a Cell according to its column's kind,
 * and the output goes into a hidden PartFile in the target's folder. Only commit() syncs the part
 * and renames it over the target, so an export that throws or is cancelled leaves the target as it
 * was and deletes the part. Progress is reported every 512 rows and may cancel the export, and
 * removeLeftovers deletes part files that were never removed.
 */
#include "exchange/TableExport.h"

#include "core/Database.h"
#include "core/DateTimes.h"
#include "core/DurableFiles.h"
#include "core/Money.h"
#include "core/Operators.h"
#include "core/QueryModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace TableExport {

namespace {

// The progress callback is asked once per 512 rows, so cancelling takes effect at that
// granularity.
constexpr qint64 ProgressEvery = 512;
constexpr int MaxCellText = 32767; // what one spreadsheet cell holds
// Both displayWidth and the final column widths stop at this many characters.
constexpr int MaxColumnWidth = 60;

// Repeated trailing semicolons are stripped, so "select 1; ;" becomes "select 1" before it is
// prepared.
QString statementText(const QString& sql) {
    QString text = sql.trimmed();
    while (text.endsWith(u';'))
        text = text.chopped(1).trimmed();
    return text;
}

// The declared type is matched by substring, in this order: "DATETIME" and "TIMESTAMP" give
// DateTime, "VARCHAR(20)" gives Text, and "INTEGER" gives Number. An empty or unknown type gives
// Auto.
ColumnKind kindOfDeclaredType(const QString& declared) {
    const QString type = declared.toLower();
    if (type.isEmpty())
        return ColumnKind::Auto;
    if (type.contains(QLatin1String("date")) || type.contains(QLatin1String("time")))
        return ColumnKind::DateTime;
    if (type.contains(QLatin1String("currency")))
        return ColumnKind::Money;
    if (type.contains(QLatin1String("char")) || type.contains(QLatin1String("string")) ||
        type.contains(QLatin1String("text")) || type.contains(QLatin1String("clob")))
        return ColumnKind::Text;
    if (type.contains(QLatin1String("int")) || type.contains(QLatin1String("real")) ||
        type.contains(QLatin1String("floa")) || type.contains(QLatin1String("doub")))
        return ColumnKind::Number;
    return ColumnKind::Auto;
}

// Only integer and double variants count here; a text such as "12" does not.
bool isNumber(const QVariant& value) {
    return value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int ||
           value.typeId() == QMetaType::Double;
}

// Doubles keep 15 significant digits, so 0.1 prints as "0.1". Integers print exactly.
QString numberText(const QVariant& value) {
    if (value.typeId() == QMetaType::Double)
        return QString::number(value.toDouble(), 'g', 15);
    return QString::number(value.toLongLong());
}

// A null value gives an empty text, a blob gives "(BLOB)", and a date-time uses the dashed form.
QString plainText(const QVariant& value) {
    if (value.isNull())
        return {};
    if (isNumber(value))
        return numberText(value);
    if (value.typeId() == QMetaType::QByteArray)
        return QStringLiteral("(BLOB)");
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    return value.toString();
}

// When the value is neither a QDateTime nor a text that parseStored reads, the result is nullopt
// and the cell falls back to text.
std::optional<QDateTime> dateTimeOf(const QVariant& value) {
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime();
    const QDateTime moment = DateTimes::parseStored(value.toString());
    if (!moment.isValid())
        return std::nullopt;
    return moment;
}

// Any std::exception that Money::fromSql throws for an unreadable value becomes nullopt, so the
// cell falls back to text.
std::optional<Money> moneyOf(const QVariant& value) {
    try {
        return Money::fromSql(value);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// A value as one cell: a number, a date or a text.
struct Cell {
    enum Type { Empty, Number, Money, Date, Text } type = Empty;
    // Holds the number itself, the money amount in whole currency, or the date as spreadsheet
    // serial days.
    double number = 0;
    QString text; // Text; also the CSV text of Number, Money and Date
    // Set for every Text cell, so csvField guards its formula start. It stays false for a number,
    // money or date.
    bool guard = false;
};

// Null values give Empty. An Auto column takes only numeric variants. A Number column also parses
// numeric text but rejects inf and nan. A Money or DateTime value that cannot be read, and every
// value in a Text column, end up as guarded text.
Cell cellOf(const QVariant& value, ColumnKind kind) {
    Cell cell;
    if (value.isNull())
        return cell;
    switch (kind) {
    case ColumnKind::Text:
        break;
    case ColumnKind::Number:
    case ColumnKind::Auto:
        if (isNumber(value)) {
            cell.type = Cell::Number;
            cell.number = value.toDouble();
            cell.text = numberText(value);
            return cell;
        }
        // Only a declared numeric column parses text. "12.5" in a REAL column becomes the number
        // 12.5 and keeps "12.5" for the CSV, but in an Auto column it stays text.
        if (kind == ColumnKind::Number) {
            bool ok = false;
            const double number = value.toString().toDouble(&ok);
            if (ok && std::isfinite(number)) {
                cell.type = Cell::Number;
                cell.number = number;
                cell.text = value.toString();
                return cell;
            }
        }
        break;
    case ColumnKind::Money:
        if (const auto money = moneyOf(value)) {
            cell.type = Cell::Money;
            // The xlsx cell gets units() over Money::Scale as a double, while the CSV gets
            // money->toString().
            cell.number = double(money->units()) / double(Money::Scale);
            cell.text = money->toString();
            return cell;
        }
        break;
    case ColumnKind::DateTime:
        if (const auto moment = dateTimeOf(value)) {
            cell.type = Cell::Date;
            const QDate epoch(1899, 12, 30);
            // The value is a spreadsheet serial date: whole days since 1899-12-30 plus the
            // fraction of the day. For example, 1900-01-01 12:00 gives 2 + 0.5 = 2.5.
            cell.number = double(epoch.daysTo(moment->date())) + moment->time().msecsSinceStartOfDay() / 86400000.0;
            cell.text = moment->toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
            return cell;
        }
        break;
    }
    // This is reached by Text columns and by any value that the other kinds did not take.
    cell.type = Cell::Text;
    cell.text = plainText(value);
    cell.guard = true;
    return cell;
}

// Characters XML 1.0 cannot carry become U+FFFD; a text longer than a cell holds is cut.
QByteArray xmlSafeUtf8(const QString& text) {
    QString safe;
    const QString& source = text;
    bool changed = false;
    for (qsizetype i = 0; i < source.size(); ++i) {
        const char16_t c = source.at(i).unicode();
        const bool high = QChar::isHighSurrogate(c);
        const bool low = QChar::isLowSurrogate(c);
        bool bad = (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || c == 0xFFFE || c == 0xFFFF;
        if (high)
            bad = !(i + 1 < source.size() && source.at(i + 1).isLowSurrogate());
        else if (low)
            bad = !(i > 0 && source.at(i - 1).isHighSurrogate());
        if (bad && !changed) {
            safe = source.left(i);
            changed = true;
        }
        if (changed)
            safe.append(bad ? QChar(QChar::ReplacementCharacter) : QChar(c));
    }
    QString result = changed ? safe : source;
    // The limit counts UTF-16 units. When the cut would split a pair, the high half is dropped
    // too, leaving 32766 units.
    if (result.size() > MaxCellText) {
        qsizetype cut = MaxCellText;
        if (result.at(cut - 1).isHighSurrogate())
            --cut;
        result.truncate(cut);
    }
    return result.toUtf8();
}

// Columns of a spreadsheet: a Chinese character takes about two digits' room.
int displayWidth(const QString& text) {
    int width = 0;
    for (const QChar c : text) {
        // Skipping low surrogates counts a pair once. Its high surrogate is at least 0x1100, so
        // the pair counts as two.
        if (c.isLowSurrogate())
            continue;
        width += c.unicode() >= 0x1100 ? 2 : 1;
        // Counting stops once past the cap, so the result is at most 61 and long texts are not
        // scanned to the end.
        if (width > MaxColumnWidth)
            break;
    }
    return width;
}

// Drops characters that a sheet name cannot hold and strips the quote characters at either end,
// falling back to "Sheet" when nothing is left. From the second sheet on it appends " (n)", so
// "Bills" for sheet 2 gives "Bills (2)". The total stays within 31 UTF-16 units, with the name cut
// to make room for the suffix.
QString sheetTitle(const QString& name, int number) {
    QString title;
    for (const QChar c : name)
        if (!QStringLiteral("[]:*?/\\").contains(c) && c.unicode() >= 0x20)
            title.append(c);
    title = title.trimmed();
    while (title.startsWith(u'\''))
        title.remove(0, 1);
    while (title.endsWith(u'\''))
        title.chop(1);
    if (title.isEmpty())
        title = QStringLiteral("Sheet");
    const QString suffix = number > 1 ? QStringLiteral(" (%1)").arg(number) : QString();
    return title.left(31 - int(suffix.size())) + suffix;
}

// The temporary file beside the target; removed unless renamed into place.
class PartFile {
public:
    // The part is a hidden ".name.XXXXXX.part" in the target's own folder, so the final rename
    // stays within one file system. It is readable by everyone but writable only by the owner.
    explicit PartFile(const QString& target) : m_target(target) {
        const QFileInfo info(target);
        if (!QDir().mkpath(info.absolutePath()))
            throw ExportError(QStringLiteral("无法创建文件夹 %1").arg(QDir::toNativeSeparators(info.absolutePath())));
        m_file.setFileTemplate(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                               QStringLiteral(".XXXXXX.part"));
        // The file outlives the QTemporaryFile because commit renames it. When nothing was
        // committed, the destructor removes it by name.
        m_file.setAutoRemove(false);
        if (!m_file.open())
            throw ExportError(m_file.errorString());
        m_file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                              QFileDevice::ReadOther);
        m_name = m_file.fileName();
    }
    // Any exception, or a cancelled return before commit, ends here and deletes the part.
    ~PartFile() {
        if (!m_committed) {
            m_file.close();
            QFile::remove(m_name);
        }
    }
    QFile& file() { return m_file; }
    QString name() const { return m_name; }

    // Flushes the file to the disk and gives it the target's name in one step.
    void commit() {
        // The part is reopened by name because writeXlsx closes m_file and the workbook library
        // writes the file itself. fsync puts the bytes on disk before the rename, which replaces
        // any existing target.
        if (m_file.isOpen()) {
            if (!m_file.flush())
                throw ExportError(m_file.errorString());
            m_file.close();
        }
        QFile written(m_name);
        if (!written.open(QIODevice::ReadWrite) || ::fsync(written.handle()) != 0)
            throw ExportError(written.isOpen() ? chineseReason(errno) : written.errorString());
        written.close();
        if (std::rename(QFile::encodeName(m_name).constData(), QFile::encodeName(m_target).constData()) != 0)
            throw ExportError(chineseReason(errno));
        m_committed = true;
    }

private:
    QString m_target;
    QTemporaryFile m_file;
    QString m_name;
    bool m_committed = false;
};

// A missing callback never cancels.
bool tell(const Progress& progress, qint64 rows) {
    return !progress || progress(rows);
}

Result writeCsv(RowSource& source, const QString& path, const Progress& progress) {
    const QList<Column> columns = source.columns();
    PartFile part(path);
    QByteArray buffer;
    buffer.reserve(1 << 20);
    const auto flush = [&] {
        if (part.file().write(buffer) != buffer.size())
            throw ExportError(part.file().errorString());
        buffer.clear();
    };
    buffer.append("\xEF\xBB\xBF");
    for (qsizetype c = 0; c < columns.size(); ++c) {
        if (c > 0)
            buffer.append(',');
        // Captions are always guarded.
        buffer.append(csvField(columns.at(c).caption, true));
    }
    buffer.append("\r\n");

    QVariantList row;
    qint64 written = 0;
    while (source.next(row)) {
        for (qsizetype c = 0; c < columns.size(); ++c) {
            if (c > 0)
                buffer.append(',');
            // A short row reads its missing columns as null, and an Empty cell writes nothing
            // between the commas, so the fields stay aligned.
            const Cell cell = cellOf(c < row.size() ? row.at(c) : QVariant(), columns.at(c).kind);
            if (cell.type != Cell::Empty)
                buffer.append(csvField(cell.text, cell.guard));
        }
        buffer.append("\r\n");
        ++written;
        // The buffer goes to the file whenever it reaches 1 MiB, and once more after the last row.
        if (buffer.size() >= (1 << 20))
            flush();
        // Cancelling returns without committing, so PartFile removes the part and the target is
        // untouched.
        if (written % ProgressEvery == 0 && !tell(progress, written))
            return Result::Cancelled;
    }
    flush();
    part.commit();
    return Result::Written;
}

// The workbook library's failure in the operator's words: the system's reason when there is one (a full or
// read-only disk), else what failed.
QString workbookReason(lxw_error error, int systemError) {
    QString what;
    switch (error) {
    case LXW_ERROR_MEMORY_MALLOC_FAILED:
        what = QStringLiteral("内存不足");
        break;
    case LXW_ERROR_CREATING_XLSX_FILE:
        what = QStringLiteral("无法创建Excel文件");
        break;
    case LXW_ERROR_CREATING_TMPFILE:
        what = QStringLiteral("无法创建临时文件");
        break;
    default:
        what = QStringLiteral("无法写入Excel文件");
        break;
    }
    if (systemError != 0)
        what += QStringLiteral("（%1）").arg(chineseReason(systemError));
    return what;
}

class Workbook {
public:
    // The folder bytes are kept as a member because options.tmpdir points into them for the
    // workbook's whole life. In constant_memory mode the rows must be written in order.
    Workbook(const QString& file, const QString& tempFolder) : m_tempFolder(QFile::encodeName(tempFolder)) {
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        options.tmpdir = m_tempFolder.data();
        options.use_zip64 = LXW_TRUE; // a sheet of a million rows can pass 4 GB before compression
        m_book = workbook_new_opt(QFile::encodeName(file).constData(), &options);
        if (!m_book)
            throw ExportError(QStringLiteral("无法创建Excel文件"));
    }
    ~Workbook() {
        if (m_book)
            lxw_workbook_free(m_book);
    }
    lxw_workbook* get() const { return m_book; }
    void close() {
        // errno is cleared so that a nonzero value afterwards comes from workbook_close.
        // workbook_close frees the workbook, so m_book is nulled to keep the destructor from
        // freeing it again.
        errno = 0;
        const lxw_error error = workbook_close(m_book);
        m_book = nullptr;
        if (error != LXW_NO_ERROR)
            throw ExportError(workbookReason(error, errno));
    }

private:
    QByteArray m_tempFolder;
    lxw_workbook* m_book = nullptr;
};

// Every library call is checked here, so a failure throws ExportError and the part file is
// removed.
void check(lxw_error error) {
    if (error != LXW_NO_ERROR)
        throw ExportError(workbookReason(error, errno));
}

Result writeXlsx(RowSource& source, const QString& path, const QString& sheetName, const Progress& progress) {
    const QList<Column> columns = source.columns();
    const int columnCount = int(columns.size());
    PartFile part(path);
    // The QFile is closed so the workbook library can write the part by its name; its temporary
    // files go to the target's folder.
    part.file().close();
    Workbook book(part.name(), QFileInfo(path).absolutePath());

    lxw_format* bold = workbook_add_format(book.get());
    format_set_bold(bold);
    lxw_format* money = workbook_add_format(book.get());
    format_set_num_format(money, "0.00");
    lxw_format* date = workbook_add_format(book.get());
    format_set_num_format(date, "yyyy-mm-dd hh:mm:ss");
    // 19 is the length of "yyyy-mm-dd hh:mm:ss".
    const int dateWidth = 19;

    // The widths are shared by all sheets and applied to each of them after the last row.
    std::vector<int> widths(std::size_t(columnCount), 0);
    std::vector<lxw_worksheet*> sheets;
    lxw_worksheet* sheet = nullptr;
    lxw_row_t sheetRow = 0;

    // Each sheet gets a bold caption row 0 that stays frozen, and its data starts at row 1.
    const auto newSheet = [&] {
        const QByteArray title = sheetTitle(sheetName, int(sheets.size()) + 1).toUtf8();
        sheet = workbook_add_worksheet(book.get(), title.constData());
        if (!sheet)
            throw ExportError(QStringLiteral("无法创建工作表"));
        sheets.push_back(sheet);
        for (int c = 0; c < columnCount; ++c) {
            const QString& caption = columns.at(c).caption;
            widths[std::size_t(c)] = std::max(widths[std::size_t(c)], displayWidth(caption));
            check(worksheet_write_string(sheet, 0, lxw_col_t(c), xmlSafeUtf8(caption).constData(), bold));
        }
        worksheet_freeze_panes(sheet, 1, 0);
        sheetRow = 1;
    };
    newSheet();

    QVariantList row;
    qint64 written = 0;
    while (source.next(row)) {
        // Row 0 is the header, so a sheet holds RowsPerSheet data rows before the next one is
        // started.
        if (sheetRow > lxw_row_t(RowsPerSheet))
            newSheet();
        for (int c = 0; c < columnCount; ++c) {
            const Cell cell = cellOf(c < row.size() ? row.at(c) : QVariant(), columns.at(c).kind);
            int& width = widths[std::size_t(c)];
            switch (cell.type) {
            case Cell::Empty:
                break;
            case Cell::Number:
                check(worksheet_write_number(sheet, sheetRow, lxw_col_t(c), cell.number, nullptr));
                // The width counts the characters of the number's text; money adds 3 to its text
                // length.
                width = std::max(width, int(cell.text.size()));
                break;
            case Cell::Money:
                check(worksheet_write_number(sheet, sheetRow, lxw_col_t(c), cell.number, money));
                width = std::max(width, int(cell.text.size()) + 3);
                break;
            case Cell::Date:
                check(worksheet_write_number(sheet, sheetRow, lxw_col_t(c), cell.number, date));
                width = std::max(width, dateWidth);
                break;
            case Cell::Text:
                // An empty text is not written, so the cell stays blank.
                if (!cell.text.isEmpty()) {
                    check(worksheet_write_string(sheet, sheetRow, lxw_col_t(c), xmlSafeUtf8(cell.text).constData(),
                                                 nullptr));
                    // Once a column has reached the cap, its texts are no longer measured.
                    if (width < MaxColumnWidth)
                        width = std::max(width, displayWidth(cell.text));
                }
                break;
            }
        }
        ++sheetRow;
        ++written;
        if (written % ProgressEvery == 0 && !tell(progress, written))
            return Result::Cancelled;
    }
    for (lxw_worksheet* s : sheets)
        for (int c = 0; c < columnCount; ++c)
            check(worksheet_set_column(s, lxw_col_t(c), lxw_col_t(c),
                                       std::clamp(widths[std::size_t(c)] + 2, 6, MaxColumnWidth), nullptr));
    // Closing writes the workbook into the part; only after that does commit rename it over the
    // target.
    book.close();
    part.commit();
    return Result::Written;
}

} // namespace

// The reason is kept as a QString beside the std::string copy that runtime_error holds.
ExportError::ExportError(const QString& reason) : std::runtime_error(reason.toStdString()), m_reason(reason) {}

QueryRowSource::QueryRowSource(Database& db, const QString& sql, const QVariantList& values) {
    // With an empty order every column is used in the statement's order, and -1 means the row
    // count is unknown.
    start(db, sql, values, {}, -1);
}

QueryRowSource::QueryRowSource(Database& db, const QString& sql, const QVariantList& values,
                               const QList<int>& columnOrder, qint64 knownRows) {
    start(db, sql, values, columnOrder, knownRows);
}

QueryRowSource::QueryRowSource(Database& db, const QueryModel& model, const QList<int>& columnOrder) {
    // A model without SQL gives no statement, so next() returns false at once.
    if (model.sql().isEmpty()) {
        m_rows = 0;
        return;
    }
    start(db, model.sql(), model.values(), columnOrder, model.totalRows());
}

QueryRowSource::~QueryRowSource() = default;

// Order entries outside the statement's columns are dropped, and duplicates are kept. Each
// column's caption comes from its name and its kind from its declared type, where an empty type
// gives Auto.
void QueryRowSource::start(Database& db, const QString& sql, const QVariantList& values, const QList<int>& columnOrder,
                           qint64 knownRows) {
    m_statement = std::make_unique<Statement>(db.prepare(statementText(sql)));
    m_statement->bindAll(values);
    const int count = m_statement->columnCount();
    if (columnOrder.isEmpty()) {
        for (int c = 0; c < count; ++c)
            m_order << c;
    } else {
        for (const int c : columnOrder)
            if (c >= 0 && c < count)
                m_order << c;
    }
    for (const int c : m_order)
        m_columns << Column{m_statement->columnName(c), kindOfDeclaredType(m_statement->columnDeclaredType(c))};
    m_rows = knownRows;
}

bool QueryRowSource::next(QVariantList& row) {
    if (!m_statement || !m_statement->next())
        return false;
    // The row is resized to the chosen columns and filled in m_order's order.
    row.resize(m_order.size());
    for (qsizetype i = 0; i < m_order.size(); ++i)
        row[i] = m_statement->value(m_order.at(i));
    return true;
}

TableRowSource::TableRowSource(QList<Column> columns, QList<QVariantList> rows)
    : m_columns(std::move(columns)), m_rows(std::move(rows)) {}

// Rows are handed out in order, one copy per call.
bool TableRowSource::next(QVariantList& row) {
    if (m_next >= m_rows.size())
        return false;
    row = m_rows.at(m_next++);
    return true;
}

// A guarded field that starts with a formula character or an apostrophe gets one apostrophe in
// front, so unguardedText can strip exactly one: "=SUM(A1)" becomes "'=SUM(A1)" and "'x" becomes
// "''x". A field containing a comma, quote, CR or LF is quoted with its quotes doubled, so a,"b
// becomes "a,""b".
QByteArray csvField(const QString& text, bool guardFormula) {
    QString field = text;
    if (guardFormula && !field.isEmpty()) {
        const QChar first = field.at(0);
        if (first == u'=' || first == u'+' || first == u'-' || first == u'@' || first == u'\t' || first == u'\r' ||
            first == u'\'')
            field.prepend(u'\'');
    }
    QByteArray bytes = field.toUtf8();
    if (bytes.contains(',') || bytes.contains('"') || bytes.contains('\r') || bytes.contains('\n')) {
        bytes.replace("\"", "\"\"");
        bytes.prepend('"');
        bytes.append('"');
    }
    return bytes;
}

// Undoes csvField's guard: "'-5" gives "-5", while "'abc" is returned as it is because 'a' is not
// a guarded start.
QString unguardedText(const QString& field) {
    if (field.size() >= 2 && field.at(0) == u'\'') {
        const QChar second = field.at(1);
        if (second == u'=' || second == u'+' || second == u'-' || second == u'@' || second == u'\t' ||
            second == u'\r' || second == u'\'')
            return field.mid(1);
    }
    return field;
}

Result writeTable(RowSource& rows, Format format, const QString& path, const QString& sheetName,
                  const Progress& progress) {
    // The right is checked first. Calling progress(0) lets the export be cancelled before any file
    // is created.
    requireRight(Right::Reports);
    if (!tell(progress, 0))
        return Result::Cancelled;
    return format == Format::Csv ? writeCsv(rows, path, progress) : writeXlsx(rows, path, sheetName, progress);
}

// The wildcard finds candidates, and the expression keeps only PartFile's pattern: ".", the name,
// ".", six letters or digits, ".part". The count of files actually deleted is returned.
int removeLeftovers(const QString& folder) {
    static const QRegularExpression partName(QStringLiteral("^\\..+\\.[A-Za-z0-9]{6}\\.part$"));
    const QDir dir(folder);
    int removed = 0;
    for (const QString& name : dir.entryList({QStringLiteral(".*.part")}, QDir::Files | QDir::Hidden)) {
        if (partName.match(name).hasMatch() && QFile::remove(dir.filePath(name)))
            ++removed;
    }
    return removed;
}

} // namespace TableExport
