/*
 * A dialog that prints shelf labels. Their source is the serials or search passed in, or a fixed
 * list given later with setFixedLabels(). The print, preview and PDF buttons each call take(),
 * which builds the document through document(). take() refuses on a database error or when no
 * label results. The document is built anew on every click, so in the serials or search mode the
 * database is read again each time.
 */
#include "catalogue/LabelPrintDialog.h"

#include "catalogue/ShelfLabels.h"
#include "core/AppInfo.h"
#include "core/Database.h"
#include "core/Settings.h"
#include "gui/AppContext.h"
#include "gui/Application.h"
#include "gui/DocumentPrinter.h"
#include "gui/MessageBox.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

LabelPrintDialog::LabelPrintDialog(const QStringList& serials, const QString& search, QWidget* parent)
    : QDialog(parent), m_serials(serials), m_search(search) {
    setObjectName(QStringLiteral("LabelPrintDialog"));
    setWindowTitle(QStringLiteral("打印标签"));

    SelectedRadio = new QRadioButton(QStringLiteral("选中的图书（%1 本）").arg(serials.size()), this);
    SelectedRadio->setObjectName(QStringLiteral("SelectedRadio"));
    AllRadio = new QRadioButton(QStringLiteral("全部搜索结果"), this);
    AllRadio->setObjectName(QStringLiteral("AllRadio"));
    // With no serials, the selected-books choice is disabled and all search results is checked
    // instead.
    SelectedRadio->setEnabled(!serials.isEmpty());
    (serials.isEmpty() ? AllRadio : SelectedRadio)->setChecked(true);

    const auto button = [this](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        // With auto-default off on every button, Enter triggers only PrintButton, which is made
        // the default below.
        b->setAutoDefault(false);
        return b;
    };
    PrintButton = button("PrintButton", QStringLiteral("打印"));
    PreviewButton = button("PreviewButton", QStringLiteral("打印预览"));
    SavePdfButton = button("SavePdfButton", QStringLiteral("保存PDF"));
    CloseButton = button("CloseButton", QStringLiteral("关闭"));
    PrintButton->setDefault(true);
    connect(PrintButton, &QPushButton::clicked, this, &LabelPrintDialog::PrintButtonClick);
    connect(PreviewButton, &QPushButton::clicked, this, &LabelPrintDialog::PreviewButtonClick);
    connect(SavePdfButton, &QPushButton::clicked, this, &LabelPrintDialog::SavePdfButtonClick);
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(PrintButton);
    buttons->addWidget(PreviewButton);
    buttons->addWidget(SavePdfButton);
    buttons->addStretch();
    buttons->addWidget(CloseButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(SelectedRadio);
    layout->addWidget(AllRadio);
    layout->addSpacing(8);
    layout->addLayout(buttons);
}

// Makes document() ignore the serials and search. It must be called before exec(), because the
// choices are switched here.
void LabelPrintDialog::setFixedLabels(const QList<PrintLabel>& labels, const QString& caption) {
    m_fixed = true;
    m_labels = labels;
    SelectedRadio->setText(caption);
    SelectedRadio->setEnabled(true);
    SelectedRadio->setChecked(true);
    // Hiding the other choice leaves the fixed list as the only one.
    AllRadio->hide();
}

PrintDocument LabelPrintDialog::document() const {
    // The label settings are read again at each click, so a change made while the dialog is open
    // takes effect.
    if (m_fixed)
        return labelDocument(m_labels, LabelSettings::from(Settings::current()));
    Database& db = AppContext::database();
    const QList<PrintLabel> labels =
        SelectedRadio->isChecked() ? labelsOfSerials(db, m_serials) : labelsOfSearch(db, m_search);
    return labelDocument(labels, LabelSettings::from(Settings::current()));
}

bool LabelPrintDialog::take(PrintDocument* doc) {
    try {
        *doc = document();
    } catch (const DatabaseError& error) {
        reportError(error);
        return false;
    }
    // An empty result is reported and nothing is printed or saved.
    if (doc->labels.isEmpty()) {
        MessageBox::information(this, QStringLiteral("没有可打印的标签"));
        return false;
    }
    return true;
}

void LabelPrintDialog::PrintButtonClick() {
    PrintDocument doc;
    if (!take(&doc))
        return;
    PrintTarget target;
    target.printer = LabelSettings::from(Settings::current()).printer;
    printDocument(parentWidget(), doc, target);
    // The dialog closes only after printing, whereas preview keeps it open so the operator can
    // print next.
    accept();
}

void LabelPrintDialog::PreviewButtonClick() {
    PrintDocument doc;
    if (!take(&doc))
        return;
    PrintTarget target;
    target.printer = LabelSettings::from(Settings::current()).printer;
    previewDocument(this, doc, target);
}

void LabelPrintDialog::SavePdfButtonClick() {
    PrintDocument doc;
    if (!take(&doc))
        return;
    // Proposes Export/<title>.pdf under the program's folder on A4. An empty result keeps the
    // dialog open.
    if (!saveDocumentPdf(this, doc, ReceiptSettings::Paper::A4,
                         MainStr.AppPath + QStringLiteral("Export/") + doc.title + QStringLiteral(".pdf"))
             .isEmpty())
        accept();
}
