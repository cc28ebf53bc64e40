/*
 * Shows the manual in a single window, THelpForm, which is made anew after it has been closed and
 * deleted. openManual parents that window under the active modal window when there is one, so it
 * stays usable while that window blocks the rest. manualPageFor walks outward from a widget
 * through its parents until Manual maps a name to a page. installManualKey adds an
 * application-wide filter that turns a plain F1 into openManual for the widget that got the key.
 */
#include "app/HelpUnit.h"

#include "app/Manual.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "app/MainUnit.h"

QPointer<THelpForm> HelpForm;

THelpForm::THelpForm(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("HelpForm"));
    setWindowTitle(QStringLiteral("使用说明"));
    setAttribute(Qt::WA_DeleteOnClose);

    HomeButton = new QPushButton(QStringLiteral("目录"), this);
    HomeButton->setObjectName(QStringLiteral("HomeButton"));
    BackButton = new QPushButton(QStringLiteral("后退"), this);
    BackButton->setObjectName(QStringLiteral("BackButton"));
    ForwardButton = new QPushButton(QStringLiteral("前进"), this);
    ForwardButton->setObjectName(QStringLiteral("ForwardButton"));
    TextBrowser1 = new QTextBrowser(this);
    TextBrowser1->setObjectName(QStringLiteral("TextBrowser1"));
    // Links out of the manual open in the desktop's browser rather than in this window.
    TextBrowser1->setOpenExternalLinks(true); // links out of the manual go to the desktop's browser

    auto* buttons = new QHBoxLayout();
    buttons->addWidget(HomeButton);
    buttons->addWidget(BackButton);
    buttons->addWidget(ForwardButton);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(TextBrowser1, 1);
    resize(900, 700);

    BackButton->setEnabled(false);
    ForwardButton->setEnabled(false);
    connect(HomeButton, &QPushButton::clicked, this, [this] { showPage(QString()); });
    connect(BackButton, &QPushButton::clicked, TextBrowser1, &QTextBrowser::backward);
    connect(ForwardButton, &QPushButton::clicked, TextBrowser1, &QTextBrowser::forward);
    // The browser's history drives the Back and Forward buttons, so they are enabled only when
    // there is somewhere to go.
    connect(TextBrowser1, &QTextBrowser::backwardAvailable, BackButton, &QPushButton::setEnabled);
    connect(TextBrowser1, &QTextBrowser::forwardAvailable, ForwardButton, &QPushButton::setEnabled);

    // An empty folder means the manual was not found, and showPage then writes a notice instead of
    // loading a page.
    m_folder = Manual::folder(QCoreApplication::applicationDirPath());
}

void THelpForm::showPage(const QString& page) {
    if (m_folder.isEmpty()) {
        TextBrowser1->setHtml(QStringLiteral("<p>未找到使用说明。请重新安装本程序。</p>"));
        return;
    }
    // For example, "bill-entry.html#checkout" splits at the '#': "bill-entry.html" is appended to
    // m_folder and "checkout" becomes the URL's fragment.
    const QString target = page.isEmpty() ? QString::fromLatin1(Manual::ContentsPage) : page;
    const qsizetype hash = target.indexOf(u'#');
    QUrl url = QUrl::fromLocalFile(m_folder + (hash < 0 ? target : target.left(hash)));
    if (hash >= 0)
        url.setFragment(target.mid(hash + 1));
    TextBrowser1->setSource(url);
}

THelpForm* openManual(const QString& page) {
    // A modal window blocks every other window but its own children: the manual then opens as one of them.
    QWidget* parent = QApplication::activeModalWidget();
    if (!parent)
        parent = MainForm;
    if (!HelpForm)
        HelpForm = new THelpForm(parent);
    else if (HelpForm->parentWidget() != parent)
        HelpForm->setParent(parent, Qt::Window);
    HelpForm->showPage(page);
    HelpForm->show();
    HelpForm->raise();
    HelpForm->activateWindow();
    return HelpForm;
}

QString manualPageFor(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        QString page = Manual::pageForWindow(w->objectName());
        // At each level the object name is tried first, then the class name.
        if (page.isEmpty())
            page = Manual::pageForWindow(QString::fromLatin1(w->metaObject()->className()));
        if (!page.isEmpty())
            return page;
    }
    // No window around the widget has a page of its own.
    return QString::fromLatin1(Manual::ContentsPage);
}

namespace {

class ManualKey : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // Only F1 with no modifier keys opens the manual; every other key passes on.
        if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget)
            return false;
        // Inside the manual F1 keeps the page that is open.
        if (HelpForm && (widget == HelpForm || HelpForm->isAncestorOf(widget)))
            return true;
        openManual(manualPageFor(widget));
        return true;
    }
};

} // namespace

void installManualKey(QObject* owner) {
    // The filter is a child of owner, so it is deleted with owner, and deleting it removes it from
    // the application's filters.
    qApp->installEventFilter(new ManualKey(owner));
}
