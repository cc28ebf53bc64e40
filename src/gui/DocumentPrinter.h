#pragma once

#include "core/PrintDocument.h"
#include "core/ReceiptSettings.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <functional>

class QWidget;

// Where a document goes: a CUPS queue (empty: the system's default printer), its paper and the copies.
struct PrintTarget {
    QString printer;
    ReceiptSettings::Paper paper = ReceiptSettings::Paper::Roll58;
    int copies = 1;

    static PrintTarget from(const ReceiptSettings& settings) {
        return {settings.printer, settings.paper, settings.copies};
    }
};

// What became of one document handed to the spooler.
struct PrintOutcome {
    quint64 token = 0;
    QString printer; // the queue it went to
    int jobId = 0;   // the CUPS job; 0 when none was made
    QString error;   // why it was not printed; empty on success
    qint64 renderMicros = 0;
    qint64 spoolMicros = 0;

    bool ok() const { return error.isEmpty(); }
};

// The reason that queue cannot take a job now (missing, stopped, refusing jobs, no default printer, no print
// service); empty when it can. `resolved` gets the queue's name (the default printer's when printer is empty).
QString printQueueProblem(const QString& printer, QString* resolved = nullptr);

// Hands a PDF to a CUPS queue in one job; the job's number, or 0 with the reason in *error.
int spoolPdf(const QByteArray& pdf, const QString& printer, const QString& title, int copies, QString* error,
             QString* resolved = nullptr);

// Hands bytes for the printer itself (printer commands, such as a cash drawer's pulse) to a CUPS queue as a raw job,
// passed through unchanged; the job's number, or 0 with the reason in *error.
int spoolRaw(const QByteArray& bytes, const QString& printer, const QString& title, QString* error,
             QString* resolved = nullptr);

// Prints documents off the user-interface thread: each is drawn and handed to CUPS on the spooler's own thread,
// one after another, so the counter never waits for a printer. The outcome comes back on the thread that
// submitted it.
class PrintSpooler : public QObject {
    Q_OBJECT
public:
    static PrintSpooler& instance();
    ~PrintSpooler() override;

    using Done = std::function<void(const PrintOutcome&)>;
    quint64 submit(const PrintDocument& doc, const PrintTarget& target, Done done = {});
    // Raw bytes for the printer, in turn with the documents (the same thread, the same connection).
    quint64 submitRaw(const QByteArray& bytes, const QString& printer, const QString& title, Done done = {});

    // Waits until every document submitted so far is handled and its outcome delivered (tests, benchmarks).
    bool waitForIdle(int msecs = 60000);

signals:
    void finished(const PrintOutcome& outcome);

private:
    PrintSpooler();
    void deliver(const PrintOutcome& outcome);

    QThreadPool m_pool;
    quint64 m_next = 0;
    QHash<quint64, Done> m_waiting;
};

// What a caller does with a failed print instead of the box: gets "打印失败：<reason>".
using PrintFailure = std::function<void(const QString& message)>;

// Prints on the set printer without a dialog. A failure shows "打印失败：<reason>" once, over parent, or goes to
// failed when one is given (a window where a box would take the next keys meant for it).
void printDocument(QWidget* parent, const PrintDocument& doc, const PrintTarget& target, PrintFailure failed = {});

// The print preview; its print button lets the operator choose another printer.
void previewDocument(QWidget* parent, const PrintDocument& doc, const PrintTarget& target);

// Asks for a file name in Qt's own save dialog, suggesting suggestedPath (its folder is created when missing;
// Enter accepts the suggestion), and writes the document there as PDF. The path written, or empty.
QString saveDocumentPdf(QWidget* parent, const PrintDocument& doc, ReceiptSettings::Paper paper,
                        const QString& suggestedPath);

// A name for a file made of a stored text: characters a file name cannot hold become "_", and a name that
// would lead out of its folder ("..", a leading dot) is made harmless.
QString safeFileName(const QString& text);
Q_DECLARE_METATYPE(PrintOutcome)
