/*
 * A dialog that shows a prepared list of overdue notices as read-only text and offers printing,
 * PDF export and copying to the clipboard. The constructor stores the notices, the shop name and
 * the day. Both the shown text and the printed document are rebuilt from those stored values on
 * each use, through noticesText and noticesDocument. With no notices, printing, saving and copying
 * are disabled, leaving only 关闭. Label1 first shows the counts and is then reused to report the
 * last save or copy.
 */
#include "rental/OverdueNoticeDialog.h"

#include "core/AppInfo.h"
#include "core/DateTimes.h"
#include "core/ReceiptSettings.h"
#include "core/Settings.h"
#include "gui/Buttons.h"
#include "gui/Clipboard.h"
#include "gui/DocumentPrinter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TCHTZForm::TCHTZForm(const QList<OverdueNotice>& notices, const QString& shopName, const QDate& today, QWidget* parent)
    : QDialog(parent), m_notices(notices), m_shopName(shopName), m_today(today) {
    setObjectName(QStringLiteral("CHTZForm"));
    setWindowTitle(QStringLiteral("催还通知"));
    resize(640, 480);
    // Counts the books across all notices for the summary. For example, two people with 3 and 1
    // late books give 逾期人数：2 and 逾期书籍：4 本.
    qsizetype books = 0;
    for (const OverdueNotice& n : notices)
        books += n.books.size();
    Label1 = new QLabel(QStringLiteral("逾期人数：%1  逾期书籍：%2 本").arg(notices.size()).arg(books), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setPlainText(text());
    Button1 = namedButton(this, "Button1", QStringLiteral("打印"), {90, 30});
    Button2 = namedButton(this, "Button2", QStringLiteral("保存PDF"), {90, 30});
    Button3 = namedButton(this, "Button3", QStringLiteral("复制文字"), {90, 30});
    Button4 = namedButton(this, "Button4", QStringLiteral("关闭"), {90, 30});
    for (QPushButton* b : {Button1, Button2, Button3})
        b->setEnabled(!notices.isEmpty());
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Label1, 1);
    for (QPushButton* b : {Button1, Button2, Button3, Button4})
        buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Memo1, 1);
    layout->addLayout(buttons);
    connect(Button1, &QPushButton::clicked, this, &TCHTZForm::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TCHTZForm::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TCHTZForm::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &QDialog::reject);
    Button1->setFocus();
}

PrintDocument TCHTZForm::document() const {
    return noticesDocument(m_notices, m_shopName, m_today);
}

QString TCHTZForm::text() const {
    return noticesText(m_notices, m_shopName, m_today);
}

void TCHTZForm::Button1Click() {
    // The notices are letters: A4, whatever paper the slips use.
    PrintTarget target = PrintTarget::from(ReceiptSettings::from(Settings::current()));
    target.paper = ReceiptSettings::Paper::A4;
    printDocument(this, document(), target);
}

void TCHTZForm::Button2Click() {
    // The suggested path lies under Export/ below MainStr.AppPath, with the day placed in a name
    // passed through safeFileName. An empty returned path means nothing was saved, so the label
    // keeps its earlier text.
    const QString suggested = MainStr.AppPath + QStringLiteral("Export/") +
                              safeFileName(QStringLiteral("催还通知-") + DateTimes::dayText(m_today)) +
                              QStringLiteral(".pdf");
    const QString path = saveDocumentPdf(this, document(), ReceiptSettings::Paper::A4, suggested);
    if (!path.isEmpty())
        Label1->setText(QStringLiteral("已保存：") + path);
}

void TCHTZForm::Button3Click() {
    CopyToClipboard(text());
    Label1->setText(QStringLiteral("已复制到剪贴板"));
}
