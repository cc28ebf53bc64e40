// pagoraq-shopgen: writes the encrypted database of a shop that has traded for a while, for benchmarks and
// for trying the program on full lists. See README.md, "Benchmarks and sample data".

#include "core/Database.h"
#include "core/ShopSettings.h"
#include "shopgen/ShopGenerator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <cstdio>
#include <exception>

#include <unistd.h>

namespace {

// Prints the message on standard error after the program's name and ends the process with status
// 2. Being noreturn, it can stand in for a return wherever input is bad.
[[noreturn]] void fail(const QString& message) {
    std::fprintf(stderr, "pagoraq-shopgen: %s\n", qPrintable(message));
    std::exit(2);
}

// Reads the option as an int and exits through fail on anything that is not a number above zero.
// For example, "--days 30" gives 30, while "--days 0", "--days -3" or "--days 3x" end the run.
int positiveNumber(const QCommandLineParser& parser, const QString& option) {
    bool ok = false;
    const int value = parser.value(option).toInt(&ok);
    if (!ok || value < 1)
        fail(QStringLiteral("--%1 takes a whole number above zero").arg(option));
    return value;
}

// Uses a fixed US English locale so the summary groups digits the same way on every system. For
// example, 1234567 becomes "1,234,567".
QString grouped(qint64 value) {
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(value);
}

} // namespace

// Reads the options, works out the trading period, generates the shop into a side file, renames it
// over the target, optionally updates the settings file and prints a summary.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("pagoraq-shopgen"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Writes the encrypted database of a shop that has traded for a while: books, persons, publishers, retail "
        "bills and loans, with the program's schema, encrypted with the database password setting "
        "(PAGORAQ_DB_PASSWORD). The same options and seed give the same shop. Default: five years up to today."));
    parser.addHelpOption();
    parser.addOptions({
        {QStringLiteral("years"), QStringLiteral("Trade for <n> years."), QStringLiteral("n")},
        {QStringLiteral("months"), QStringLiteral("Trade for <n> months."), QStringLiteral("n")},
        {QStringLiteral("days"), QStringLiteral("Trade for <n> days."), QStringLiteral("n")},
        {QStringLiteral("end"), QStringLiteral("Last trading day (default: today)."), QStringLiteral("yyyy-MM-dd")},
        {QStringLiteral("seed"), QStringLiteral("Seed of the shop (default 1)."), QStringLiteral("n"),
         QStringLiteral("1")},
        {QStringLiteral("shop-name"), QStringLiteral("Shop name on the bills."), QStringLiteral("name")},
        {QStringLiteral("settings"),
         QStringLiteral("Also write the shop name into this Config.ini (other settings are kept)."),
         QStringLiteral("file")},
        {QStringLiteral("force"), QStringLiteral("Replace the database file when it exists.")},
        {QStringLiteral("quiet"), QStringLiteral("No progress.")},
    });
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("The database file to write."));
    // Handles --help and unknown options itself, ending the process before any file is touched.
    parser.process(app);
    if (parser.positionalArguments().size() != 1)
        fail(QStringLiteral("give exactly one database file (see --help)"));
    // Made absolute so the folder creation, the side file and every message use the same full
    // path.
    const QString file = QFileInfo(parser.positionalArguments().first()).absoluteFilePath();

    QDate lastDay = QDate::currentDate();
    if (parser.isSet(QStringLiteral("end"))) {
        lastDay = QDate::fromString(parser.value(QStringLiteral("end")), QStringLiteral("yyyy-MM-dd"));
        if (!lastDay.isValid())
            fail(QStringLiteral("--end takes a date like 2024-06-30"));
    }
    // The default is five calendar years back from the last day, so the count includes any leap
    // days: 1826 or 1827 days.
    int days = int(lastDay.addYears(-5).daysTo(lastDay));
    // The period options are checked in this order and each one overwrites days, so --days beats
    // --months, which beats --years, when several are given.
    if (parser.isSet(QStringLiteral("years")))
        days = int(lastDay.addYears(-positiveNumber(parser, QStringLiteral("years"))).daysTo(lastDay));
    if (parser.isSet(QStringLiteral("months")))
        days = int(lastDay.addMonths(-positiveNumber(parser, QStringLiteral("months"))).daysTo(lastDay));
    if (parser.isSet(QStringLiteral("days")))
        days = positiveNumber(parser, QStringLiteral("days"));

    ShopPlan plan = ShopPlan::forDays(lastDay, days);
    bool seedOk = false;
    // The option has a default of "1", so value() gives "1" when --seed is absent and the same
    // shop comes out on each run.
    plan.seed = parser.value(QStringLiteral("seed")).toULongLong(&seedOk);
    if (!seedOk)
        fail(QStringLiteral("--seed takes a whole number"));
    if (parser.isSet(QStringLiteral("shop-name")))
        plan.shopName = parser.value(QStringLiteral("shop-name")).left(20);

    // Checked before any work so a refused run costs nothing.
    if (QFileInfo::exists(file) && !parser.isSet(QStringLiteral("force")))
        fail(QStringLiteral("%1 exists; give --force to replace it").arg(file));
    if (!QDir().mkpath(QFileInfo(file).absolutePath()))
        fail(QStringLiteral("cannot create the folder of %1").arg(file));
    // Written beside the target and renamed into place, so that an interrupted run never leaves a half shop
    // under the real name.
    const QString part = file + QStringLiteral(".part");
    // Removes leftovers of an earlier interrupted run so generation starts from no file at all.
    QFile::remove(part);
    QFile::remove(part + QStringLiteral("-journal"));

    const bool quiet = parser.isSet(QStringLiteral("quiet"));
    // On a terminal each progress line overwrites the last through a carriage return; otherwise
    // each step gets its own line, which suits logs.
    const bool terminal = isatty(STDERR_FILENO) != 0;
    int shownStep = -1;
    const ShopProgress progress = [&](const QString& what, double done) {
        // Done runs from 0 to 1, so step runs from 0 to 20 and at most 21 lines print. For
        // example, 0.37 gives step 7 and shows 37%.
        const int step = int(done * 20); // every five per cent
        if (quiet || step == shownStep)
            return;
        shownStep = step;
        std::fprintf(stderr, terminal ? "\r%3d%%  %-20s" : "%3d%%  %s\n", int(done * 100), qPrintable(what));
        std::fflush(stderr);
    };

    if (!quiet)
        std::fprintf(stderr, "Writing %d days of trade up to %s into %s\n", plan.days,
                     qPrintable(lastDay.toString(Qt::ISODate)), qPrintable(file));
    QElapsedTimer timer;
    timer.start();
    ShopCounts counts;
    try {
        // On any failure the half-written side file is deleted and the target is left untouched.
        counts = generateShop(part, plan, progress);
    } catch (const std::exception& error) {
        QFile::remove(part);
        fail(QString::fromUtf8(error.what()));
    }
    // Ends the line that the carriage-return updates kept open.
    if (!quiet && terminal)
        std::fprintf(stderr, "\n");
    // QFile::rename refuses to overwrite, so the old database and its journal go first.
    QFile::remove(file);
    QFile::remove(file + QStringLiteral("-journal"));
    if (!QFile::rename(part, file))
        fail(QStringLiteral("cannot move the database into place at %1").arg(file));

    if (parser.isSet(QStringLiteral("settings"))) {
        const QString ini = parser.value(QStringLiteral("settings"));
        // Loads the existing file so every other setting is written back unchanged. A failure here
        // still leaves the new database in place.
        ShopSettings settings = ShopSettings::load(ini);
        settings.shopName = plan.shopName;
        if (!settings.save(ini))
            fail(QStringLiteral("cannot write %1").arg(ini));
    }

    // The summary goes to standard output, apart from progress on standard error. It gives
    // megabytes in powers of ten and counts time from before generation to after the rename and
    // settings write.
    std::printf("%s: %s books (%s withdrawn), %s persons (%s lost cards), %s publishers, %s bills with %s lines, "
                "%s loans (%s open, %s renewed); %.1f MB in %.1f s\n",
                qPrintable(file), qPrintable(grouped(counts.books)), qPrintable(grouped(counts.withdrawnBooks)),
                qPrintable(grouped(counts.persons)), qPrintable(grouped(counts.lostCards)),
                qPrintable(grouped(counts.publishers)), qPrintable(grouped(counts.bills)),
                qPrintable(grouped(counts.billLines)), qPrintable(grouped(counts.loans)),
                qPrintable(grouped(counts.openLoans)), qPrintable(grouped(counts.renewedLoans)),
                double(QFileInfo(file).size()) / 1e6, double(timer.nsecsElapsed()) / 1e9);
    return 0;
}
