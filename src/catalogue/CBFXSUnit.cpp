/*
 * A list window for publishers. The grid shows openPublisherList's rows for the text in the edit.
 * The two buttons either add that text as a name or replace the stored list from the publisher
 * file. Each action ends with refresh(), and the publishersChanged event refreshes too, so the
 * grid also follows changes made elsewhere.
 */
#include "catalogue/CBFXSUnit.h"

#include "catalogue/PublisherStore.h"
#include "core/Database.h"
#include "core/QueryModel.h"
#include "core/ShopEvents.h"
#include "core/SqlText.h"
#include "gui/AppContext.h"
#include "gui/Application.h"
#include "gui/LabeledEdit.h"
#include "gui/MessageBox.h"

#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

// QPointer turns null when the form is destroyed, so users of this global can test it before use.
QPointer<TCBFXSForm> CBFXSForm;

TCBFXSForm::TCBFXSForm(QWidget* parent) : QueryListForm(QStringLiteral("DBGrid1"), {0, 300}, false, parent) {
    setWindowTitle(QStringLiteral("出版发行社资料维护"));
    resize(480, 434);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::NoFrame);
    Panel1->setFixedHeight(57);
    LabeledEdit1 = new LabeledEdit(QStringLiteral("出版社："), Panel1);
    LabeledEdit1->setObjectName(QStringLiteral("LabeledEdit1"));
    LabeledEdit1->setTypedMaxLength(20);
    Button1 = new QPushButton(QStringLiteral("添加"), Panel1);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(QStringLiteral("导入"), Panel1);
    Button2->setObjectName(QStringLiteral("Button2"));
    auto* strip = new QHBoxLayout(Panel1);
    strip->setContentsMargins(12, 0, 12, 0);
    strip->addWidget(LabeledEdit1->label());
    strip->addWidget(LabeledEdit1, 1);
    strip->addSpacing(8);
    strip->addWidget(Button1);
    strip->addWidget(Button2);
    setTopWidget(Panel1);

    connect(LabeledEdit1, &QLineEdit::textChanged, this, &TCBFXSForm::LabeledEdit1Change);
    connect(Button1, &QPushButton::clicked, this, &TCBFXSForm::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TCBFXSForm::Button2Click);
    // Any publisher change announced through shopEvents reloads the grid, including changes made
    // by another window.
    connect(&shopEvents(), &ShopEvents::publishersChanged, this, [this] { refresh(); });
}

void TCBFXSForm::FormCreate() {
    // The window opens with the unnarrowed list.
    openPublisherList(*query(), QString());
}

void TCBFXSForm::LabeledEdit1Change() {
    // Each edit reopens the query narrowed to the current text, and Button1Click relies on that
    // narrowing.
    openPublisherList(*query(), LabeledEdit1->text());
}

void TCBFXSForm::Button1Click() {
    const QString name = LabeledEdit1->text();
    // A blank or whitespace-only name is ignored without a message.
    if (trimmedText(name).isEmpty())
        return;
    // The list is already narrowed to the names containing the typed text.
    if (query()->totalRows() > 0) {
        // Any row in the narrowed list blocks the add, not only a name that matches exactly.
        MessageBox::information(this, QStringLiteral("已经存在该出版发行社记录，无须重新添加！"));
        return;
    }
    try {
        // A database error is swallowed here, and the refresh below shows whatever is stored.
        addPublisher(AppContext::database(), name);
    } catch (const DatabaseError&) {
        // Rolled back; the list below shows what is stored.
    }
    refresh();
}

void TCBFXSForm::Button2Click() {
    const QString path = publisherFilePath();
    // A missing file is reported with its path appended to the message, and nothing is replaced.
    if (!QFileInfo(path).isFile()) {
        MessageBox::warning(this, QStringLiteral("未发现出版社资料！") + path);
        return;
    }
    const QStringList names = readPublisherFile(path);
    try {
        // The whole stored list is replaced by the names read from the file.
        replacePublishers(AppContext::database(), names);
    } catch (const DatabaseError& error) {
        // Rolled back: the previous list stays whole, and the operator must not take it for the new one.
        refresh();
        // The grid is refreshed before the error is shown, so that it shows the list that was
        // kept.
        reportError(Failed::Import, error);
        return;
    }
    refresh();
}
