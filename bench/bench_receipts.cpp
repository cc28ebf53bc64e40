// Receipts at the counter on the five-year shop: the checkout of a 20-line bill with Print=1 to a cups-pdf
// queue against the same checkout with Print=0. The operator's wait is the checkout up to the entry window being
// ready for the next scan; the receipt is drawn and spooled meanwhile on the spooler's thread, and those two
// times are reported on their own. The queue belongs to a private CUPS scheduler the benchmark starts.

#include "BenchSupport.h"
#include "BenchWindows.h"

#include "../tests/support/PrivateCups.h"

#include "core/AppInfo.h"
#include "core/Clock.h"
#include "core/Database.h"
#include "core/DateTimes.h"
#include "core/Schema.h"
#include "core/Settings.h"
#include "gui/AppContext.h"
#include "gui/ChildWindows.h"
#include "gui/DocumentPrinter.h"
#include "gui/LabeledEdit.h"
#include "gui/MessageBox.h"
#include "retail/LSDAddUnit.h"
#include "retail/LSDPaymentUnit.h"

#include <QApplication>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int BillLines = 20;

void scan(const QString& code) {
    LSDAddForm->XSISBNEdit1->setText(code);
    LSDAddForm->XSCountEdit2->setText(QStringLiteral("1"));
    LSDAddForm->XSAddSpeedButtonClick();
}

void setPrint(const QString& mode) {
    Settings::current().setValue(QStringLiteral("Receipt"), QStringLiteral("Print"), mode);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Bench::WindowFrame frame;
    int failures = 0;

    PrivateCups cups;
    const QString noCups = cups.start();
    if (!noCups.isEmpty()) {
        std::printf("no private CUPS scheduler (%s): the receipt benchmark needs one\n", qPrintable(noCups));
        return Bench::finish(0);
    }
    QString output;
    if (!cups.addPdfQueue(QStringLiteral("Receipt58"), &output)) {
        std::printf("cannot add the cups-pdf queue: %s\n", qPrintable(output));
        return Bench::finish(1);
    }

    const Bench::ShopCopy& copy = Bench::shop();
    Database db;
    Bench::openShop(db, copy.databaseFile());
    AppContext::setDatabase(&db);
    ensureSchema(db);
    MainStr.Username = QStringLiteral("admin");
    Settings::current().setValue(QStringLiteral("Receipt"), QStringLiteral("Printer"), QStringLiteral("Receipt58"));
    Settings::current().setValue(QStringLiteral("Receipt"), QStringLiteral("Paper"), QStringLiteral("58"));

    const QDateTime last =
        DateTimes::parseStored(db.scalar(QStringLiteral("SELECT max(添加时间) FROM 零售单")).toString());
    Clock::pin(QDateTime(last.date(), QTime(17, 30, 0)));
    QStringList codes;
    {
        Statement q = db.prepare(QStringLiteral("SELECT 内部编码 FROM 图书资料 WHERE 状态=1 ORDER BY 序号 LIMIT ?"));
        q.bind(1, qint64(BillLines));
        while (q.next())
            codes << q.value(0).toString();
    }

    std::vector<double> renderMs, spoolMs;
    std::vector<int> jobs;
    QObject::connect(&PrintSpooler::instance(), &PrintSpooler::finished, [&](const PrintOutcome& outcome) {
        if (!outcome.ok()) {
            std::printf("print failed: %s\n", qPrintable(outcome.error));
            ++failures;
        }
        jobs.push_back(outcome.jobId);
        renderMs.push_back(double(outcome.renderMicros) / 1000.0);
        spoolMs.push_back(double(outcome.spoolMicros) / 1000.0);
    });

    openChild(LSDAddForm);
    // Untimed: the bill is rung up, checkout opened with the amount typed, the question answered Yes; the
    // previous receipt has left the spooler, so each run starts alike.
    const auto fillBill = [&] {
        PrintSpooler::instance().waitForIdle();
        for (const QString& code : codes)
            scan(code);
        LSDAddForm->XSPaymentSpeedButtonClick();
        LSDPaymentForm->Edit3->setText(QStringLiteral("100000"));
        MessageBox::setNextAnswer(QMessageBox::Yes);
    };
    const auto checkout = [&] {
        LSDPaymentForm->SpeedButton1Click();
        QCoreApplication::processEvents();
        if (LSDPaymentForm || !LSDAddForm->lines().isEmpty())
            ++failures; // not ready for the next scan
    };

    // Print=0 and Print=1 take turns, so a machine that gets busier or quieter meanwhile affects both alike.
    std::vector<double> withoutMs, withMs;
    long peakKb = 0;
    for (int run = 0; run < Bench::runs(); ++run) {
        setPrint(QStringLiteral("0"));
        const Bench::Figure without = Bench::measure(checkout, fillBill, 1);
        setPrint(QStringLiteral("1"));
        const Bench::Figure with = Bench::measure(checkout, fillBill, 1);
        withoutMs.push_back(without.medianMs);
        withMs.push_back(with.medianMs);
        peakKb = std::max({peakKb, without.peakKb, with.peakKb});
    }
    const Bench::Figure withoutReceipt = Bench::fromSamples(withoutMs, peakKb);
    const Bench::Figure withReceipt = Bench::fromSamples(withMs, peakKb);
    PrintSpooler::instance().waitForIdle();
    failures += int(renderMs.size()) == Bench::runs() ? 0 : 1;

    Bench::report(
        QStringLiteral("checkout of a %1-line bill, Print=1 (cups-pdf queue): operator's wait").arg(BillLines),
        withReceipt, QStringLiteral("the same checkout with Print=0"), withoutReceipt);
    Bench::report(QStringLiteral("receipt drawn to PDF (spooler thread, not waited for)"),
                  Bench::fromSamples(renderMs, 0), QStringLiteral("-"), Bench::Figure{});
    Bench::report(QStringLiteral("receipt handed to CUPS (spooler thread, not waited for)"),
                  Bench::fromSamples(spoolMs, 0), QStringLiteral("-"), Bench::Figure{});
    std::printf("operator's wait with Print=1 is %.1f ms longer (goal: at most 50 ms)\n",
                withReceipt.medianMs - withoutReceipt.medianMs);
    if (withReceipt.medianMs - withoutReceipt.medianMs > 50)
        ++failures;

    delete LSDAddForm.data();
    QCoreApplication::processEvents();
    AppContext::setDatabase(nullptr);
    Clock::unpin();
    // cups-pdf's files of these receipts go again.
    for (const int job : jobs)
        if (const QString printed = cups.waitForCupsPdf(job, 30000); !printed.isEmpty())
            QFile::remove(printed);
    cups.stop();
    return Bench::finish(failures == 0 ? 0 : 1);
}
