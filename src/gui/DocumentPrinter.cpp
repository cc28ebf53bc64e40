/*
 * Sends documents to print queues through CUPS, shows them in a print preview and saves them as
 * PDF files. The queue lookup turns a missing service, a missing queue, a stopped queue or a queue
 * that refuses jobs into a message for the user. spoolDocument runs the same checks before it
 * creates a job, streams the bytes and finishes the document. PrintSpooler renders and spools on
 * one kept worker thread and hands each outcome back through a queued call, where the callback
 * registered under the submit's token runs once. printDocument is the fire-and-forget front, which
 * reports only failures.
 */
#include "gui/DocumentPrinter.h"

#include "gui/DocumentPainter.h"
#include "gui/MessageBox.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSaveFile>

#include <cups/cups.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

QString cupsReason() {
    return QString::fromUtf8(cupsLastErrorString());
}

QString queueLabel(const QString& printer) {
    return printer.isEmpty() ? QStringLiteral("默认打印机") : QStringLiteral("打印机 ") + printer;
}

// Whether the print service answers at all: without it every queue looks missing.
bool printServiceRunning() {
    // Only tries to open a connection to the configured server, waiting at most 3000 ms. The
    // connection is closed again at once.
    http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 3000, nullptr);
    if (!http)
        return false;
    httpClose(http);
    return true;
}

// The queue, looked up with its state; nullptr with the reason when there is none.
cups_dest_t* findQueue(const QString& printer, QString* problem) {
    const QByteArray name = printer.toUtf8();
    // An empty name asks for the default destination. The caller must free a returned destination
    // with cupsFreeDests(1, dest).
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.isEmpty() ? nullptr : name.constData(), nullptr);
    if (dest)
        return dest;
    const ipp_status_t status = cupsLastError();
    // The causes are tried in this order: CUPS's own service error, then a service that does not
    // answer, then a missing default, then a missing named queue.
    if (status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE || status == IPP_STATUS_ERROR_INTERNAL)
        *problem = QStringLiteral("无法连接打印服务（") + cupsReason() + QStringLiteral("）");
    else if (!printServiceRunning())
        *problem = QStringLiteral("打印服务没有运行，请启动打印服务（CUPS）后再打印");
    else if (printer.isEmpty())
        *problem = QStringLiteral("没有设置默认打印机");
    else
        *problem = QStringLiteral("找不到打印机 ") + printer;
    return nullptr;
}

QString stateProblem(const cups_dest_t* dest) {
    const QString name = QString::fromUtf8(dest->name);
    const char* state = cupsGetOption("printer-state", dest->num_options, dest->options);
    // A state of 5 is reported as stopped, with the queue's state message in parentheses when it
    // has one. A stopped queue is checked before a queue that refuses jobs.
    if (state && QByteArray(state) == "5") {
        const QString message =
            QString::fromUtf8(cupsGetOption("printer-state-message", dest->num_options, dest->options)).trimmed();
        return queueLabel(name) + QStringLiteral(" 已停止") +
               (message.isEmpty() ? QString() : QStringLiteral("（") + message + QStringLiteral("）"));
    }
    const char* accepting = cupsGetOption("printer-is-accepting-jobs", dest->num_options, dest->options);
    if (accepting && QByteArray(accepting) == "false")
        return queueLabel(name) + QStringLiteral(" 不接受打印作业");
    return {};
}

qint64 microsSince(const QElapsedTimer& timer) {
    return timer.nsecsElapsed() / 1000;
}

} // namespace

QString printQueueProblem(const QString& printer, QString* resolved) {
    QString problem;
    cups_dest_t* dest = findQueue(printer, &problem);
    if (!dest)
        return problem;
    // resolved gets the found queue's name even when the queue has a problem, so a message can
    // name the real queue behind the default.
    if (resolved)
        *resolved = QString::fromUtf8(dest->name);
    problem = stateProblem(dest);
    cupsFreeDests(1, dest);
    return problem;
}

namespace {

// One job of one document in that format (a MIME type CUPS knows).
int spoolDocument(const QByteArray& data, const char* format, const QString& printer, const QString& title, int copies,
                  QString* error, QString* resolved) {
    QString problem;
    cups_dest_t* dest = findQueue(printer, &problem);
    if (!dest) {
        *error = problem;
        return 0;
    }
    // The name is copied before the destination is freed, because every later CUPS call needs it.
    const QByteArray name(dest->name);
    if (resolved)
        *resolved = QString::fromUtf8(name);
    // A stopped queue would take the job and keep it: the customer would wait for a receipt that never comes.
    problem = stateProblem(dest);
    cupsFreeDests(1, dest);
    if (!problem.isEmpty()) {
        *error = problem;
        return 0;
    }

    cups_option_t* options = nullptr;
    // Copies are clamped to 1..99: 0 becomes 1 and 150 becomes 99.
    int optionCount = cupsAddOption("copies", QByteArray::number(qBound(1, copies, 99)).constData(), 0, &options);
    const QByteArray jobTitle = title.toUtf8();
    const int job = cupsCreateJob(CUPS_HTTP_DEFAULT, name.constData(), jobTitle.constData(), optionCount, options);
    cupsFreeOptions(optionCount, options);
    if (job <= 0) {
        *error = cupsReason();
        return 0;
    }
    // The last argument marks this as the job's last document. Data is written only after the
    // server has accepted the start.
    bool sent = cupsStartDocument(CUPS_HTTP_DEFAULT, name.constData(), job, jobTitle.constData(), format, 1) ==
                HTTP_STATUS_CONTINUE;
    if (sent)
        sent = cupsWriteRequestData(CUPS_HTTP_DEFAULT, data.constData(), size_t(data.size())) == HTTP_STATUS_CONTINUE;
    const ipp_status_t finished = cupsFinishDocument(CUPS_HTTP_DEFAULT, name.constData());
    // Any failure cancels the job, so no half-sent job stays in the queue. The result is the job
    // id, or 0 with error set.
    if (!sent || finished > IPP_STATUS_OK_EVENTS_COMPLETE) {
        *error = cupsReason();
        cupsCancelJob2(CUPS_HTTP_DEFAULT, name.constData(), job, 0);
        return 0;
    }
    return job;
}

} // namespace

int spoolPdf(const QByteArray& pdf, const QString& printer, const QString& title, int copies, QString* error,
             QString* resolved) {
    return spoolDocument(pdf, CUPS_FORMAT_PDF, printer, title, copies, error, resolved);
}

int spoolRaw(const QByteArray& bytes, const QString& printer, const QString& title, QString* error, QString* resolved) {
    // Raw bytes go to the queue unconverted, and always as one copy.
    return spoolDocument(bytes, CUPS_FORMAT_RAW, printer, title, 1, error, resolved);
}

PrintSpooler& PrintSpooler::instance() {
    // One spooler for the whole program, created on first use. Its destructor at exit waits for
    // the jobs still queued.
    static PrintSpooler spooler;
    return spooler;
}

PrintSpooler::PrintSpooler() {
    m_pool.setMaxThreadCount(1); // documents leave in the order they were printed
    m_pool.setExpiryTimeout(-1); // one thread, kept: its CUPS connection stays open
}

PrintSpooler::~PrintSpooler() {
    m_pool.waitForDone();
}

quint64 PrintSpooler::submit(const PrintDocument& doc, const PrintTarget& target, Done done) {
    // Tokens start at 1 and are counted on the caller's thread. m_waiting is only touched on that
    // thread as well, because the worker reports back through a queued call.
    const quint64 token = ++m_next;
    if (done)
        m_waiting.insert(token, std::move(done));
    // The job captures copies of the document and the target, so the caller may change or discard
    // them once submit returns.
    m_pool.start([this, token, doc, target] {
        // The spooler gives way to the counter (the lowest priority short of idle): the next scan comes first.
        static thread_local const bool niced = setpriority(PRIO_PROCESS, gettid(), 19) == 0;
        Q_UNUSED(niced);
        PrintOutcome outcome;
        outcome.token = token;
        QElapsedTimer timer;
        timer.start();
        const QByteArray pdf = documentPdf(doc, target.paper);
        outcome.renderMicros = microsSince(timer);
        // A failed render skips spooling, so spoolMicros stays unset and only the render time is
        // reported.
        if (pdf.isEmpty()) {
            outcome.error = QStringLiteral("无法生成打印内容");
        } else {
            timer.restart();
            outcome.jobId = spoolPdf(pdf, target.printer, doc.title, target.copies, &outcome.error, &outcome.printer);
            outcome.spoolMicros = microsSince(timer);
        }
        // The outcome is copied into a call queued to this object's thread, where deliver runs.
        QMetaObject::invokeMethod(
            this, [this, outcome] { deliver(outcome); }, Qt::QueuedConnection);
    });
    return token;
}

quint64 PrintSpooler::submitRaw(const QByteArray& bytes, const QString& printer, const QString& title, Done done) {
    const quint64 token = ++m_next;
    if (done)
        m_waiting.insert(token, std::move(done));
    m_pool.start([this, token, bytes, printer, title] {
        PrintOutcome outcome;
        outcome.token = token;
        QElapsedTimer timer;
        timer.start();
        outcome.jobId = spoolRaw(bytes, printer, title, &outcome.error, &outcome.printer);
        outcome.spoolMicros = microsSince(timer);
        QMetaObject::invokeMethod(
            this, [this, outcome] { deliver(outcome); }, Qt::QueuedConnection);
    });
    return token;
}

void PrintSpooler::deliver(const PrintOutcome& outcome) {
    // The callback is taken out before anything runs, so each token's callback runs at most once.
    // Listeners of finished hear about every job, while a callback hears only about its own.
    const Done done = m_waiting.take(outcome.token);
    emit finished(outcome);
    if (done)
        done(outcome);
}

bool PrintSpooler::waitForIdle(int msecs) {
    QDeadlineTimer deadline(msecs);
    // Waits for the worker within the deadline, then runs events until the queued deliveries have
    // emptied m_waiting. Returns true only when every registered callback has run; jobs submitted
    // without a callback are not waited for in this second step.
    if (!m_pool.waitForDone(int(deadline.remainingTime())))
        return false;
    while (!m_waiting.isEmpty() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::sendPostedEvents(this);
    return m_waiting.isEmpty();
}

void printDocument(QWidget* parent, const PrintDocument& doc, const PrintTarget& target, PrintFailure failed) {
    // The parent is held weakly, so a window closed before the outcome arrives reads as null
    // instead of dangling.
    const QPointer<QWidget> owner(parent);
    PrintSpooler::instance().submit(doc, target, [owner, failed](const PrintOutcome& outcome) {
        // Success stays silent. A failure goes to the given handler, or to a warning box when
        // there is no handler.
        if (outcome.ok())
            return;
        const QString message = QStringLiteral("打印失败：") + outcome.error;
        if (failed)
            failed(message);
        else
            MessageBox::warning(owner, message);
    });
}

void previewDocument(QWidget* parent, const PrintDocument& doc, const PrintTarget& target) {
    QPrinter printer(QPrinter::HighResolution);
    // An unknown printer name is ignored, and the dialog starts on the system default.
    if (!target.printer.isEmpty() && !QPrinterInfo::printerInfo(target.printer).isNull())
        printer.setPrinterName(target.printer);
    printer.setCopyCount(target.copies);
    printer.setDocName(doc.title);
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setObjectName(QStringLiteral("PrintPreviewDialog"));
    dialog.setWindowTitle(QStringLiteral("打印预览 - ") + doc.title);
    dialog.resize(720, 820);
    // doc and target are captured by reference, which holds because the modal exec below returns
    // before they go out of scope. drawDocument sets the page size again each time the preview
    // repaints.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&doc, &target](QPrinter* p) { drawDocument(doc, target.paper, p); });
    dialog.exec();
}

QString saveDocumentPdf(QWidget* parent, const PrintDocument& doc, ReceiptSettings::Paper paper,
                        const QString& suggestedPath) {
    const QFileInfo suggested(suggestedPath);
    // The suggested folder is created first so the dialog can open in it.
    QDir().mkpath(suggested.absolutePath());
    QFileDialog dialog(parent, QStringLiteral("保存PDF"));
    dialog.setObjectName(QStringLiteral("SavePdfDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QStringLiteral("PDF (*.pdf)"));
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    dialog.setDirectory(suggested.absolutePath());
    dialog.selectFile(suggested.fileName());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    const QString path = dialog.selectedFiles().constFirst();
    const QByteArray pdf = documentPdf(doc, paper);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any existing file as it was.
    QSaveFile file(path);
    if (pdf.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size() || !file.commit()) {
        MessageBox::warning(parent, QStringLiteral("保存失败：") +
                                        (pdf.isEmpty() ? QStringLiteral("无法生成PDF") : file.errorString()));
        return {};
    }
    // Returns the saved path, or an empty string when the dialog was cancelled or saving failed.
    return path;
}

QString safeFileName(const QString& text) {
    QString name;
    for (const QChar c : text) {
        // Control characters, the reserved characters listed here and invisible format characters
        // each become '_'.
        const bool bad = c.unicode() < 0x20 || c == u'/' || c == u'\\' || c == u':' || c == u'*' || c == u'?' ||
                         c == u'"' || c == u'<' || c == u'>' || c == u'|' || c.category() == QChar::Other_Format;
        name += bad ? QChar(u'_') : c;
    }
    name = name.trimmed();
    // After trimming, leading dots become underscores, so "..a/b" gives "__a_b" and the name never
    // starts with a dot.
    while (name.startsWith(u'.'))
        name[0] = u'_';
    return name.isEmpty() ? QStringLiteral("_") : name;
}
