#include "app/MainUnit.h"

#include "app/AboutMeUnit.h"
#include "app/BackupUnit.h"
#include "app/CZYGLUnit.h"
#include "app/Calculator.h"
#include "app/ConfigUnit.h"
#include "app/DatabaseSettingsPage.h"
#include "app/HelpUnit.h"
#include "app/LoginUnit.h"
#include "app/Maintenance.h"
#include "app/Migration.h"
#include "app/SQLUnit.h"
#include "app/StartupProgress.h"
#include "catalogue/BookImport.h"
#include "catalogue/CBFXSUnit.h"
#include "catalogue/JHDAddUnit.h"
#include "catalogue/JHDListUnit.h"
#include "catalogue/PDUnit.h"
#include "catalogue/TSDAAddUnit.h"
#include "catalogue/TSDAListUnit.h"
#include "core/AppInfo.h"
#include "core/Busy.h"
#include "core/Clock.h"
#include "core/DatabaseSettings.h"
#include "core/ReceiptSettings.h"
#include "core/Operators.h"
#include "core/Schema.h"
#include "core/Secrets.h"
#include "core/ServerNotices.h"
#include "core/Settings.h"
#include "core/ShopEvents.h"
#include "core/Till.h"
#include "exchange/TableExport.h"
#include "gui/AppContext.h"
#include "gui/Application.h"
#include "gui/ChildWindows.h"
#include "gui/ImportDialog.h"
#include "gui/MessageBox.h"
#include "people/PersonImport.h"
#include "people/RYZLAddUnit.h"
#include "people/RYZLListUnit.h"
#include "rental/ZJDAddUnit.h"
#include "rental/ZJDListUnit.h"
#include "reports/XSBBUnit.h"
#include "reports/YYRBUnit.h"
#include "retail/CounterSettings.h"
#include "retail/DrawerOpening.h"
#include "retail/JBJLUnit.h"
#include "retail/JBUnit.h"
#include "retail/LSDAddUnit.h"
#include "retail/LSDDetailsUnit.h"
#include "retail/LSDListUnit.h"
#include "retail/LSDPaymentUnit.h"
#include "retail/THDAddUnit.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QPushButton>
#include <QVBoxLayout>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QIcon>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

#include <algorithm>
#include <climits>
#include <utility>

QPointer<TMainForm> MainForm;

TMainForm::TMainForm() {
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Vellumry"));
    // 1280 x 800, or the whole desktop when it is smaller, centred on the desktop.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect desktop = screen->availableGeometry();
        resize(QSize(1280, 800).boundedTo(desktop.size()));
        move(desktop.center() - rect().center());
    } else {
        resize(1280, 800);
    }

    // Nobody holds a right before the first login.
    Operator::clearCurrent();

    m_area = new QMdiArea(this);
    m_area->setObjectName(QStringLiteral("MdiArea"));
    // A child window keeps the size it had when another one comes to the front, also when the login
    // window covering the work area closes.
    m_area->setOption(QMdiArea::DontMaximizeSubWindowOnActivation);
    // When a window closes, the one the operator was in before it comes back to the front (and Ctrl+Tab
    // goes back to the window last used).
    m_area->setActivationOrder(QMdiArea::ActivationHistoryOrder);
    setCentralWidget(m_area);

    m_menu = new QMenuBar(this);
    m_menu->setObjectName(QStringLiteral("MainMenu1"));
    m_menu->setNativeMenuBar(false);
    setMenuBar(m_menu);
    buildMenu();
    // The toolbar follows its setting as soon as the settings change (while the menu is there).
    connect(&Settings::current(), &Settings::changed, this, [this] {
        if (m_menuAttached)
            showToolBar();
    });

    AppContext::setMdiArea(m_area);
    installManualKey(this);

    m_backupTimer = new QTimer(this);
    m_backupTimer->setSingleShot(true);
    connect(m_backupTimer, &QTimer::timeout, this, &TMainForm::timedBackup);
    connect(&Settings::current(), &Settings::changed, this, [this] { scheduleTimedBackup(); });
    // A quit that did not come through the close (the session manager's) still takes the backup.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &TMainForm::backupAtEnd);
}

TMainForm::~TMainForm() {
    // Child windows go before the connection they may still use.
    if (ConfigForm && ConfigForm->parent() == this)
        delete ConfigForm;
    delete m_area;
    m_area = nullptr;
    AppContext::setMdiArea(nullptr);
    AppContext::setDatabase(nullptr);
    Settings::current().useServer(nullptr);
    FDConnection1.close();
}

namespace {

// One line of the menu: an item with its handler, a separator (no text), or the start of a submenu of the
// current top menu (submenu set; its items follow until the next top menu).
struct MenuEntry {
    const char* top;      // the top menu's object name
    const char* name;     // the item's object name; empty for an unnamed separator
    const char16_t* text; // empty for a separator
    void (TMainForm::*handler)() = nullptr;
    const char* submenu = nullptr; // the item sits in this submenu of the top menu
    // A function key that chooses the item from any window while the menu is there; such an item with an icon
    // also has a button on the toolbar, with this icon.
    Qt::Key key = Qt::Key_unknown;
    QStyle::StandardPixmap icon = QStyle::SP_CustomBase;
};

struct TopMenu {
    const char* name;
    const char16_t* title;
};

constexpr TopMenu TopMenus[] = {
    {"SystemMenu", u"系统设置"},  {"RecordsMenu", u"基础档案"}, {"BillsMenu", u"单据操作"},
    {"ReportsMenu", u"统计报表"}, {"HelpMenu", u"帮助"},
};

// Every item of the menu, in order. The submenu "数据库" (N12) of 系统设置 holds the maintenance items.
const MenuEntry MenuEntries[] = {
    {"SystemMenu", "N2", u"锁屏界面", &TMainForm::N2Click, nullptr, Qt::Key_F12, QStyle::SP_BrowserStop},
    {"SystemMenu", "N11", u""},
    {"SystemMenu", "N13", u"压缩", &TMainForm::N13Click, "N12"},
    {"SystemMenu", "N14", u"备份", &TMainForm::N14Click, "N12"},
    {"SystemMenu", "N24", u"恢复", &TMainForm::N24Click, "N12"},
    {"SystemMenu", "", u"", nullptr, "N12"},
    {"SystemMenu", "N15", u"浏览", &TMainForm::N15Click, "N12"},
    {"SystemMenu", "", u"", nullptr, "N12"},
    {"SystemMenu", "N27", u"查询分析器", &TMainForm::N27Click, "N12"},
    {"SystemMenu", "N10", u"全局设置", &TMainForm::N10Click},
    {"SystemMenu", "MigrateToServer", u"迁移到服务器数据库...", &TMainForm::MigrateToServerClick},
    {"SystemMenu", "OperatorsItem", u"操作员管理", &TMainForm::OperatorsItemClick},
    {"SystemMenu", "N29", u""},
    {"SystemMenu", "N32", u"关闭系统", &TMainForm::N32Click},

    {"RecordsMenu", "N5", u"新建图书资料", &TMainForm::N5Click, nullptr, Qt::Key_F7, QStyle::SP_FileDialogNewFolder},
    {"RecordsMenu", "N4", u"图书资料列表", &TMainForm::N4Click, nullptr, Qt::Key_F8, QStyle::SP_DirOpenIcon},
    {"RecordsMenu", "N16", u""},
    {"RecordsMenu", "N18", u"新建人员资料", &TMainForm::N18Click},
    {"RecordsMenu", "N17", u"人员资料列表", &TMainForm::N17Click, nullptr, Qt::Key_F9, QStyle::SP_DirHomeIcon},
    {"RecordsMenu", "N30", u""},
    {"RecordsMenu", "N31", u"出版发行社", &TMainForm::N31Click},
    {"RecordsMenu", "ImportBooks", u"导入图书资料...", &TMainForm::ImportBooksClick},
    {"RecordsMenu", "ImportPersons", u"导入人员资料...", &TMainForm::ImportPersonsClick},
    {"RecordsMenu", "StockSeparator", u""},
    {"RecordsMenu", "ReceiptItem", u"新建进货单", &TMainForm::ReceiptItemClick},
    {"RecordsMenu", "ReceiptListItem", u"进货单列表", &TMainForm::ReceiptListItemClick},
    {"RecordsMenu", "CountItem", u"盘点", &TMainForm::CountItemClick},

    {"BillsMenu", "N8", u"新建零售单", &TMainForm::N8Click, nullptr, Qt::Key_F2, QStyle::SP_FileIcon},
    {"BillsMenu", "N9", u"查询零售单", &TMainForm::N9Click, nullptr, Qt::Key_F4, QStyle::SP_FileDialogContentsView},
    {"BillsMenu", "N7", u"零售单列表", &TMainForm::N7Click, nullptr, Qt::Key_F5, QStyle::SP_FileDialogDetailedView},
    {"BillsMenu", "RefundItem", u"新建退货单", &TMainForm::RefundItemClick, nullptr, Qt::Key_F10,
     QStyle::SP_ArrowBack},
    // A key, no toolbar button: the drawer is opened at the counter, and the toolbar stays within a small screen.
    {"BillsMenu", "OpenDrawerItem", u"开钱箱", &TMainForm::OpenDrawerItemClick, nullptr, Qt::Key_F11},
    {"BillsMenu", "CashInOutItem", u"存取款", &TMainForm::CashInOutItemClick},
    {"BillsMenu", "ShiftItem", u"交班", &TMainForm::ShiftItemClick},
    {"BillsMenu", "N19", u""},
    {"BillsMenu", "N20", u"新建租借单", &TMainForm::N20Click, nullptr, Qt::Key_F3, QStyle::SP_FileLinkIcon},
    {"BillsMenu", "N22", u"借书单列表", &TMainForm::N22Click, nullptr, Qt::Key_F6, QStyle::SP_FileDialogListView},

    {"ReportsMenu", "N41", u"营业日报", &TMainForm::N41Click},
    {"ReportsMenu", "N42", u"销售报表", &TMainForm::N42Click},
    {"ReportsMenu", "ShiftListItem", u"交班记录", &TMainForm::ShiftListItemClick},

    {"HelpMenu", "N33", u"使用说明", &TMainForm::N33Click},
    {"HelpMenu", "N23", u"关于我们", &TMainForm::N23Click},
    {"HelpMenu", "N28", u"计算器", &TMainForm::N28Click},
};

constexpr int ToolBarIconSize = 24;

// The icon at the toolbar's size, so that every caption sits on one line: some styles have only small
// pixmaps of an icon.
QIcon toolBarIcon(const QIcon& icon) {
    const QSize size(ToolBarIconSize, ToolBarIconSize);
    const QSize actual = icon.actualSize(size);
    if (actual == size || actual.isEmpty())
        return icon;
    return QIcon(icon.pixmap(actual).scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

// The right each item needs; the items not named here are for every operator. 操作员管理 is for administrators.
const QHash<QString, Right> ItemRights = {
    {QStringLiteral("N13"), Right::Database},        {QStringLiteral("N14"), Right::Database},
    {QStringLiteral("N24"), Right::Database},        {QStringLiteral("N15"), Right::Database},
    {QStringLiteral("N27"), Right::Database},        {QStringLiteral("OperatorsItem"), Right::Database},
    {QStringLiteral("MigrateToServer"), Right::Database},
    {QStringLiteral("N10"), Right::Settings},        {QStringLiteral("N5"), Right::Records},
    {QStringLiteral("N4"), Right::Records},          {QStringLiteral("N18"), Right::Records},
    {QStringLiteral("N17"), Right::Records},         {QStringLiteral("N31"), Right::Records},
    {QStringLiteral("ImportBooks"), Right::Records}, {QStringLiteral("ImportPersons"), Right::Records},
    {QStringLiteral("ReceiptItem"), Right::Records}, {QStringLiteral("ReceiptListItem"), Right::Records},
    {QStringLiteral("CountItem"), Right::Records},
    {QStringLiteral("N8"), Right::Counter},          {QStringLiteral("N9"), Right::Counter},
    {QStringLiteral("N7"), Right::Counter},          {QStringLiteral("N20"), Right::Rental},
    {QStringLiteral("RefundItem"), Right::Counter},  {QStringLiteral("OpenDrawerItem"), Right::Counter},
    {QStringLiteral("N22"), Right::Rental},          {QStringLiteral("N41"), Right::Reports},
    {QStringLiteral("N42"), Right::Reports},
    {QStringLiteral("CashInOutItem"), Right::Counter}, {QStringLiteral("ShiftItem"), Right::Counter},
    {QStringLiteral("ShiftListItem"), Right::Reports},
};

// The property that keeps an item's own tooltip while a missing right adds to it.
constexpr const char* PlainToolTipProperty = "pagoraqPlainToolTip";

const QHash<QString, QString> SubmenuTitles = {{QStringLiteral("N12"), QStringLiteral("数据库")}};

} // namespace

void TMainForm::buildMenu() {
    QHash<QString, QMenu*> menus;
    QList<QPair<Qt::Key, QAction*>> keyed;
    for (const TopMenu& top : TopMenus) {
        QMenu* menu = m_menu->addMenu(QString::fromUtf16(top.title));
        menu->setObjectName(QString::fromLatin1(top.name));
        menu->setSeparatorsCollapsible(false);
        menu->setToolTipsVisible(true); // an item the operator may not use says which right it needs
        menus.insert(QString::fromLatin1(top.name), menu);
    }
    for (const MenuEntry& entry : MenuEntries) {
        QMenu* menu = menus.value(QString::fromLatin1(entry.top));
        if (entry.submenu) {
            const QString key = QString::fromLatin1(entry.submenu);
            if (!menus.contains(key)) {
                QMenu* sub = menu->addMenu(SubmenuTitles.value(key));
                sub->setSeparatorsCollapsible(false);
                sub->setToolTipsVisible(true);
                sub->menuAction()->setObjectName(key);
                menus.insert(key, sub);
            }
            menu = menus.value(key);
        }
        const QString name = QString::fromLatin1(entry.name);
        if (!entry.handler) {
            QAction* separator = menu->addSeparator();
            if (!name.isEmpty())
                separator->setObjectName(name);
            continue;
        }
        QAction* action = menu->addAction(QString::fromUtf16(entry.text));
        action->setObjectName(name);
        connect(action, &QAction::triggered, this, entry.handler);
        if (entry.key != Qt::Key_unknown) {
            // From whichever window has the focus; the item's shortcut is off whenever the menu is away.
            action->setShortcut(QKeySequence(entry.key));
            action->setShortcutContext(Qt::ApplicationShortcut);
            action->setToolTip(
                QStringLiteral("%1 (%2)").arg(action->text(), action->shortcut().toString(QKeySequence::NativeText)));
            if (entry.icon != QStyle::SP_CustomBase) {
                action->setIcon(toolBarIcon(style()->standardIcon(entry.icon)));
                keyed.append({entry.key, action});
            }
        }
        action->setProperty(PlainToolTipProperty, action->toolTip());
    }

    // The toolbar: one button for each item with a function key, in the order of the keys; the lock screen
    // last, on its own.
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    m_toolBar = new QToolBar(QStringLiteral("工具栏"), this);
    m_toolBar->setObjectName(QStringLiteral("ToolBar1"));
    m_toolBar->setMovable(false);
    m_toolBar->setFloatable(false);
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolBar->setIconSize(QSize(ToolBarIconSize, ToolBarIconSize));
    m_toolBar->toggleViewAction()->setVisible(false); // shown or hidden by the setting alone
    for (const auto& [key, action] : keyed) {
        if (key == Qt::Key_F12)
            m_toolBar->addSeparator();
        m_toolBar->addAction(action);
        if (QWidget* button = m_toolBar->widgetForAction(action))
            button->setObjectName(action->objectName() + QStringLiteral("ToolButton"));
    }
    addToolBar(Qt::TopToolBarArea, m_toolBar);
}

bool TMainForm::FormCreate(const QString& appPath) {
    detachMenu();
    fillMainStrRecord(appPath);
    QDir().mkdir(databaseFolder()); // a failure shows when the connection opens
    // What a kill left behind: a restore's copy that never took the database's place, an export's hidden file.
    removeRestoreLeftover(MainStr.DBFile);
    TableExport::removeLeftovers(MainStr.AppPath + QStringLiteral("Export"));
    // The settings in force from here on: the schema's first writes and the status bar name this till by them.
    Settings& configured = Settings::current();
    configured.load(configFilePath());
    const DatabaseSettings where = DatabaseSettings::from(configured);
    if (where.engine == DatabaseEngine::PostgreSQL) {
        if (!connectToServer(where.connection))
            return false;
        // Several tills share the server: the status bar says which one this is.
        auto* till = new QLabel(QStringLiteral("收银台：") + tillName(), statusBar());
        till->setObjectName(QStringLiteral("TillLabel"));
        statusBar()->addPermanentWidget(till);
        AppContext::setDatabase(&FDConnection1);
        reviewAutomaticBackup();
        upgradeSchema();
        // The settings the tills share come from the server from now on.
        if (!configured.useServer(&FDConnection1))
            MessageBox::show(this, QMessageBox::Warning, QStringLiteral("警告"),
                             configured.saveError() + QStringLiteral("\n暂时使用本机 Config.ini 中的设置。"),
                             QMessageBox::Ok);
        return true;
    }
    configured.useServer(nullptr);
    try {
        FDConnection1.open(MainStr.DBFile, Secrets::databaseKey().view());
    } catch (const DatabaseError&) {
        FDConnection1.close();
        MessageBox::show(this, QMessageBox::Warning, QStringLiteral("警告"),
                         QStringLiteral("灾难性数据故障！请联系开发人员提供技术支持！"), QMessageBox::Ok);
        return false;
    }
    AppContext::setDatabase(&FDConnection1);
    reviewAutomaticBackup();
    upgradeSchema();
    return true;
}

bool TMainForm::connectToServer(QString connection) {
    // Never a new local file in place of the server: the operator retries, corrects the connection, or stops.
    for (;;) {
        QString reason;
        try {
            openServerAsking(this, FDConnection1, connection);
            // What the other tills store reaches this till's windows.
            delete m_notices;
            m_notices = new ServerNotices(FDConnection1, connection, Secrets::serverPassword().view(), this);
            return true;
        } catch (const DatabaseError& error) {
            reason = error.engineText();
        }
        const auto answer = MessageBox::show(
            this, QMessageBox::Warning, QStringLiteral("警告"), QStringLiteral("无法连接数据库服务器：") + reason,
            QMessageBox::Retry | QMessageBox::Open | QMessageBox::Cancel, QMessageBox::Retry,
            {{QMessageBox::Retry, QStringLiteral("重试")},
             {QMessageBox::Open, QStringLiteral("设置")},
             {QMessageBox::Cancel, QStringLiteral("退出")}});
        if (answer == QMessageBox::Open) {
            // The page of the settings dialog alone, on the settings of the file, saved when accepted.
            Settings& settings = Settings::current();
            settings.load(configFilePath());
            QDialog dialog(this);
            dialog.setWindowTitle(QStringLiteral("数据库"));
            auto* page = new DatabaseSettingsPage(&dialog);
            page->load(settings);
            auto* ok = new QPushButton(QStringLiteral("确定"), &dialog);
            auto* layout = new QVBoxLayout(&dialog);
            layout->addWidget(page);
            layout->addWidget(ok, 0, Qt::AlignRight);
            connect(ok, &QPushButton::clicked, &dialog, [&] {
                QString message;
                if (page->apply(settings, &message) && settings.save())
                    dialog.accept();
                else if (!message.isEmpty())
                    MessageBox::warning(&dialog, message);
            });
            if (dialog.exec() == QDialog::Accepted) {
                const DatabaseSettings changed = DatabaseSettings::from(settings);
                if (changed.engine != DatabaseEngine::PostgreSQL)
                    return false; // the file is chosen: the next start opens it
                connection = changed.connection;
            }
        } else if (answer != QMessageBox::Retry) {
            return false;
        }
    }
}

void TMainForm::upgradeSchema() {
    // Creating what an upgrade adds (indexes and summaries over years of bills) can take a while: a small window
    // says so once it has taken longer than half a second, and stays painted.
    StartupProgressForm progress;
    FDConnection1.setProgressHandler([&progress] { progress.keepPainted(); });
    try {
        ensureSchema(FDConnection1, [&progress](int done, int total) { progress.step(done, total); });
    } catch (const std::exception& error) {
        FDConnection1.setProgressHandler({});
        progress.hide();
        reportError(error);
        return;
    }
    FDConnection1.setProgressHandler({});
}

void TMainForm::reviewAutomaticBackup() {
    // A database created empty while backups are there: every backup may hold the only copy of the shop.
    m_automaticBackupAllowed = !(FDConnection1.wasCreated() && anyBackupExists(backupPlaces()));
}

void TMainForm::bringToFront() {
    if (!isVisible())
        return; // still starting, or closing
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

void TMainForm::setMenuActionsEnabled(bool on) {
    // Every action of the menu tree, so that no shortcut of an item can fire while the menu is away.
    QList<QMenu*> pending{};
    for (QAction* top : m_menu->actions()) {
        top->setEnabled(on);
        if (top->menu())
            pending.append(top->menu());
    }
    while (!pending.isEmpty()) {
        QMenu* menu = pending.takeFirst();
        for (QAction* action : menu->actions()) {
            action->setEnabled(on);
            if (action->menu())
                pending.append(action->menu());
        }
    }
}

void TMainForm::detachMenu() {
    m_menuAttached = false;
    m_menu->hide();
    m_toolBar->hide();
    setMenuActionsEnabled(false);

    // Only the login window stays reachable: the others are hidden, which also takes them out of window
    // cycling (Ctrl+Tab, Ctrl+F6) and out of reach of the mouse.
    QMdiSubWindow* login = LoginForm ? qobject_cast<QMdiSubWindow*>(LoginForm->parentWidget()) : nullptr;
    for (QMdiSubWindow* window : m_area->subWindowList(QMdiArea::StackingOrder)) {
        if (window == login || window->isHidden())
            continue;
        m_hiddenWhileLocked.append(window);
        window->hide();
    }
    if (login)
        m_area->setActiveSubWindow(login);
}

void TMainForm::applyRights() {
    const Operator& who = Operator::current();
    QList<QMenu*> pending;
    for (QAction* top : m_menu->actions()) {
        if (top->menu())
            pending.append(top->menu());
    }
    while (!pending.isEmpty()) {
        for (QAction* action : pending.takeFirst()->actions()) {
            if (action->menu())
                pending.append(action->menu());
            const auto needed = ItemRights.constFind(action->objectName());
            if (needed == ItemRights.cend())
                continue;
            const bool administratorOnly = action->objectName() == QLatin1String("OperatorsItem");
            const bool allowed = administratorOnly ? who.administrator : who.holds(*needed);
            action->setEnabled(allowed);
            const QString plain = action->property(PlainToolTipProperty).toString();
            const QString missing =
                PermissionError::textFor(administratorOnly ? QStringLiteral("管理员") : rightName(*needed));
            action->setToolTip(allowed ? plain : plain + u'\n' + missing);
        }
    }
}

void TMainForm::attachMenu() {
    m_menuAttached = true;
    setMenuActionsEnabled(true);
    applyRights(); // after the login: the items of the operator's rights
    m_menu->show();
    showToolBar();

    const QList<QPointer<QMdiSubWindow>> windows = std::exchange(m_hiddenWhileLocked, {});
    for (const QPointer<QMdiSubWindow>& window : windows) {
        if (!window)
            continue;
        window->show();
        // A hidden window missed the resizes of the frame while the screen was locked.
        if (window->isMaximized())
            window->setGeometry(m_area->viewport()->rect());
    }
}

BackupPlaces TMainForm::backupPlaces() {
    return backupPlaces(BackupSettings::from(Settings::current()));
}

BackupPlaces TMainForm::backupPlaces(const BackupSettings& settings) {
    // The identity of the database in use (a restore may have brought another's); a closed connection keeps
    // the last one known.
    if (FDConnection1.isOpen()) {
        try {
            m_databaseIdentity = databaseIdentity(FDConnection1);
        } catch (const DatabaseError&) {
        }
    }
    return BackupPlaces::of(MainStr.DBFile, MainStr.DBBackupFile, settings, m_databaseIdentity,
                            Settings::current().shopName());
}

BackupResult TMainForm::backupDatabase(BackupCheck check) {
    const BackupSettings settings = BackupSettings::from(Settings::current());
    const BackupResult result =
        takeBackup(FDConnection1, backupPlaces(settings), settings, Secrets::databaseKey().view(), check,
                   automaticBackupAllowed(), Clock::now());
    const QString unavailable = QStringLiteral("第二备份位置不可用：");
    if (!result.secondProblem.isEmpty())
        showStatus(unavailable + result.secondProblem);
    else if (statusBar()->currentMessage().startsWith(unavailable))
        statusBar()->clearMessage(); // the second place took this one
    return result;
}

void TMainForm::showToolBar() {
    m_toolBar->setVisible(CounterSettings::from(Settings::current()).toolbar);
}

void TMainForm::backupDatabase() {
    // A server database is backed up on the server (pg_dump), never by a till.
    if (!FDConnection1.isOpen() || FDConnection1.engine() != DatabaseEngine::SQLCipher)
        return;
    const bool check = BackupSettings::from(Settings::current()).checkEach;
    backupDatabase(check ? BackupCheck::Full : BackupCheck::None);
}

void TMainForm::showStatus(const QString& text) {
    statusBar()->showMessage(text);
}

void TMainForm::closeEvent(QCloseEvent* event) {
    FormClose();
    event->accept();
    QCoreApplication::quit(); // the program ends with its main window
}

void TMainForm::FormClose() {
    m_backupTimer->stop();
    m_backedUpAtEnd = true;
    if (!automaticBackupAllowed() || !FDConnection1.isOpen())
        return; // a backup may hold the only copy of the data; a closed connection has nothing to copy
    try {
        if (m_endingSession)
            backupDatabase(BackupCheck::None);
        else
            backupDatabase();
    } catch (const std::exception& error) {
        if (m_endingSession)
            return; // nobody is there to read a message box
        reportError(Failed::Backup, error);
    }
}

void TMainForm::backupAtEnd() {
    if (m_backedUpAtEnd)
        return;
    m_endingSession = true;
    FormClose();
}

void TMainForm::endSession() {
    m_endingSession = true;
    if (m_backedUpAtEnd)
        return;
    close();
    if (!m_backedUpAtEnd)
        backupAtEnd(); // the close was refused
    QCoreApplication::quit();
}

bool TMainForm::busyWithWork() const {
    return FDConnection1.inTransaction() || Busy::depth() > 0 || QApplication::activeModalWidget() != nullptr ||
           QApplication::activePopupWidget() != nullptr || LSDPaymentForm != nullptr;
}

void TMainForm::scheduleTimedBackup(int delayMs) {
    const int hours = BackupSettings::from(Settings::current()).everyHours;
    if (hours <= 0) {
        m_backupTimer->stop();
        return;
    }
    m_backupTimer->start(delayMs >= 0 ? delayMs : int(std::min<qint64>(qint64(hours) * 3600 * 1000, INT_MAX)));
}

void TMainForm::timedBackup() {
    constexpr int RetryMs = 60 * 1000;
    if (!FDConnection1.isOpen() || !automaticBackupAllowed()) {
        scheduleTimedBackup();
        return;
    }
    if (busyWithWork()) {
        scheduleTimedBackup(RetryMs); // after the work at hand
        return;
    }
    try {
        backupDatabase();
        scheduleTimedBackup();
    } catch (const std::exception& error) {
        // Said where it does not stop the counter's work; tried again later.
        showStatus(errorReportText(Failed::Backup, error));
        scheduleTimedBackup(RetryMs * 10);
    }
}

void TMainForm::openLoginForm() {
    openChild(LoginForm);
    if (LoginForm)
        connect(LoginForm, &TLoginForm::loggedIn, this, &TMainForm::loginSucceeded, Qt::UniqueConnection);
}

void TMainForm::loginSucceeded() {
    const QString title = MainStr.AppCaption + QStringLiteral(" - [") + MainStr.Username + QStringLiteral("]");
    setWindowTitle(title);
    // The maximised login window puts back the title it found when it goes, which names the operator who locked
    // the screen: an administrator who took it over is named again once it has gone.
    if (QMdiSubWindow* frame = LoginForm ? qobject_cast<QMdiSubWindow*>(LoginForm->parentWidget()) : nullptr)
        connect(frame, &QObject::destroyed, this, [this, title] { setWindowTitle(title); });
    attachMenu();
    // The till's shift: one left open says so once a run; with shifts in use, the day's first login opens one.
    shiftAtLogin(this, !m_startNotesShown);
    if (std::exchange(m_startNotesShown, true))
        return;
    // The first login of the run says what the start could not use and what the last backup could not do.
    // Each section is read once here, so that its reader has noted what it ignores.
    ReceiptSettings::from(Settings::current());
    CounterSettings::from(Settings::current());
    QStringList notes;
    const QString problem = lastSecondPlaceProblem(backupPlaces());
    if (!problem.isEmpty())
        notes << QStringLiteral("上次备份未能复制到第二备份位置：") + problem;
    notes << Settings::current().ignoredNotes();
    if (!notes.isEmpty())
        showStatus(notes.join(QStringLiteral("；")));
}

void TMainForm::N2Click() {
    openLoginForm();
    detachMenu();
}

void TMainForm::MigrateToServerClick() {
    requireRight(Right::Database);
    migrateToServer(this, FDConnection1);
}

void TMainForm::N13Click() {
    requireRight(Right::Database);
    try {
        compressDatabase(FDConnection1);
    } catch (const std::exception& error) {
        reportError(Failed::Compress, error);
    }
}

void TMainForm::N14Click() {
    requireRight(Right::Database);
    try {
        // A connection that could not be opened again after a restore has no database to copy.
        if (!FDConnection1.isOpen())
            throw DatabaseError(QStringLiteral("数据库未打开"));
        if (FDConnection1.engine() != DatabaseEngine::SQLCipher) {
            backupServerDatabase();
            return;
        }
        backupDatabase();
    } catch (const std::exception& error) {
        reportError(Failed::Backup, error);
    }
}

void TMainForm::N24Click() {
    requireRight(Right::Database);
    const bool onServer = FDConnection1.engine() != DatabaseEngine::SQLCipher;
    const QList<BackupEntry> backups =
        listBackups(backupPlaces(), onServer ? BackupFormat::Dump : BackupFormat::File);
    if (backups.isEmpty()) {
        MessageBox::show(this, QMessageBox::Information, QStringLiteral("提示"),
                         QStringLiteral("未发现数据库备份文件或您还未执行数据库备份操作！"), QMessageBox::Ok);
        return;
    }
    QString chosen;
    {
        TBackupListForm list(backups, this);
        if (list.exec() != QDialog::Accepted)
            return;
        chosen = list.chosenFile();
    }
    for (const BackupEntry& entry : backups) {
        if (!chosen.isEmpty() && entry.file == chosen) {
            if (onServer)
                restoreServerBackup(entry);
            else
                restoreBackup(entry);
            return;
        }
    }
}

namespace {

// The question before a restore: which backup, and that the database in use is kept.
QString restoreQuestionText(const BackupEntry& backup) {
    QString which = backup.time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    if (backup.otherShop)
        which += backup.shop.isEmpty() ? QStringLiteral("（未注明店铺）")
                                       : QStringLiteral("（其他店铺：%1）").arg(backup.shop);
    else if (backup.beforeRestore)
        which += QStringLiteral("（恢复前）");
    return QStringLiteral("系统将会恢复到 %1 的备份所保存的资料，是否继续？\n"
                          "当前数据库会先另存为一份“恢复前”的备份，可以从备份列表中恢复回来。")
        .arg(which);
}

} // namespace

void TMainForm::restoreBackup(const BackupEntry& backup) {
    const QString file = backup.file;
    if (MessageBox::show(this, QMessageBox::Warning, QStringLiteral("警告"), restoreQuestionText(backup),
                         QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;

    // The database in use is kept first, so that a wrong choice can be undone.
    QString before;
    try {
        const BackupSettings settings = BackupSettings::from(Settings::current());
        before = keepBeforeRestore(FDConnection1, backupPlaces(settings), Clock::now(), settings.keep);
    } catch (const DatabaseError& error) {
        reportError(QStringLiteral("数据库恢复失败：") + error.engineText());
        return;
    }

    // The backup is copied and checked before anything closes; only a good copy takes the database's place.
    RestoreResult result = RestoreResult::CopyFailed;
    QString reason;
    try {
        result = restoreDatabase(
            FDConnection1, MainStr.DBFile, file, Secrets::databaseKey().view(), [this] { closeChildWindows(); },
            &reason);
        if (result == RestoreResult::CopyFailed && !before.isEmpty()) {
            // Nothing was replaced: the copy is the database as it still is.
            QFile::remove(before);
            DurableFiles::syncFolderOf(before);
        }
    } catch (const std::exception& error) {
        // The connection could not be opened again: it stays closed, and nothing is backed up from it.
        reportError(error);
        return;
    }
    reviewAutomaticBackup();
    // A backup of an earlier version lacks what this one adds to a database (tables, indexes, summaries).
    if (result == RestoreResult::Restored && FDConnection1.isOpen())
        upgradeSchema();
    // A window that refused to close (the bill entry while its checkout is open) shows the restored data:
    // its next bill number comes from the restored bills.
    if (result == RestoreResult::Restored)
        emit ShopEvents::instance().databaseReplaced();
    QString text = result == RestoreResult::Restored     ? QStringLiteral("数据库恢复成功！")
                   : result == RestoreResult::CopyFailed ? QStringLiteral("数据库恢复失败！-Copy")
                                                         : QStringLiteral("数据库恢复失败！ -Delete");
    if (result != RestoreResult::Restored && !reason.isEmpty())
        text += u'\n' + reason;
    MessageBox::show(this, QMessageBox::Information, QStringLiteral("提示"), text, QMessageBox::Ok);
}

void TMainForm::backupServerDatabase() {
    const BackupSettings settings = BackupSettings::from(Settings::current());
    const Busy::Scope busy;
    const BackupResult result =
        takeServerBackup(DatabaseSettings::from(Settings::current()).connection, Secrets::serverPassword().view(),
                         backupPlaces(settings), settings, true, Clock::now());
    QString text = QStringLiteral("数据库备份成功！\n") + QDir::toNativeSeparators(result.file);
    if (!result.secondProblem.isEmpty())
        text += QStringLiteral("\n第二备份位置不可用：") + result.secondProblem;
    MessageBox::show(this, QMessageBox::Information, QStringLiteral("提示"), text, QMessageBox::Ok);
}

void TMainForm::restoreServerBackup(const BackupEntry& backup) {
    if (MessageBox::show(this, QMessageBox::Warning, QStringLiteral("警告"), restoreQuestionText(backup),
                         QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    const QString connection = DatabaseSettings::from(Settings::current()).connection;
    try {
        const Busy::Scope busy;
        // Nobody else may be at work in it; and the database as it is now is kept first.
        if (otherSessionsOf(FDConnection1) > 0)
            throw DatabaseError(QStringLiteral("其他收银台正在使用数据库，无法恢复"));
        const BackupSettings settings = BackupSettings::from(Settings::current());
        takeServerBackup(connection, Secrets::serverPassword().view(), backupPlaces(settings), settings, false,
                         Clock::now(), true);
        ::restoreServerBackup(FDConnection1, connection, Secrets::serverPassword().view(), backup.file,
                              [this] { closeChildWindows(); });
    } catch (const DatabaseError& error) {
        reportError(QStringLiteral("数据库恢复失败：") + error.engineText());
        return;
    }
    upgradeSchema();
    // The shared settings as the backup holds them.
    Settings::current().refreshShared();
    emit ShopEvents::instance().databaseReplaced();
    MessageBox::show(this, QMessageBox::Information, QStringLiteral("提示"), QStringLiteral("数据库恢复成功！"),
                     QMessageBox::Ok);
}

void TMainForm::closeChildWindows() {
    // Each window is asked once, first to last; one that refuses (the bill entry while its checkout is open)
    // stays open.
    const QList<QMdiSubWindow*> windows = m_area->subWindowList(QMdiArea::CreationOrder);
    QList<QPointer<QMdiSubWindow>> asked(windows.cbegin(), windows.cend());
    for (const QPointer<QMdiSubWindow>& window : asked) {
        if (window)
            window->close();
    }
}

void TMainForm::N15Click() {
    requireRight(Right::Database);
    // Any failure (no file browser) is ignored.
    QDesktopServices::openUrl(QUrl::fromLocalFile(databaseFolder()));
}

void TMainForm::N27Click() {
    requireRight(Right::Database);
    openChild(SQLForm);
}

void TMainForm::N10Click() {
    requireRight(Right::Settings);
    if (ConfigForm)
        ConfigForm->exec();
}

void TMainForm::OperatorsItemClick() {
    requireAdministrator();
    openChild(CZYGLForm);
}

void TMainForm::N32Click() {
    close();
}

void TMainForm::N5Click() {
    openChild(TSDAAddForm);
}

void TMainForm::N4Click() {
    openChild(TSDAForm);
}

void TMainForm::N18Click() {
    openChild(RYZLAddForm);
}

void TMainForm::N17Click() {
    openChild(RYZLForm);
}

void TMainForm::N31Click() {
    openChild(CBFXSForm);
}
void TMainForm::ImportBooksClick() {
    BookImport books;
    if (!ImportDialog::importFile(this, books))
        return;
    if (TSDAForm)
        TSDAForm->refresh();
    emit shopEvents().bookChanged(QString()); // many books: listeners read them again
}

void TMainForm::ReceiptItemClick() {
    openChild(JHDAddForm);
}

void TMainForm::ReceiptListItemClick() {
    openChild(JHDListForm);
}

void TMainForm::CountItemClick() {
    openChild(PDForm);
}

void TMainForm::ImportPersonsClick() {
    PersonImport persons;
    if (!ImportDialog::importFile(this, persons))
        return;
    if (RYZLForm)
        RYZLForm->refresh();
    emit shopEvents().personChanged(QString());
}

void TMainForm::N8Click() {
    openChild(LSDAddForm);
}

void TMainForm::N9Click() {
    openChild(LSDCXForm);
}

void TMainForm::N7Click() {
    openChild(LSDForm);
}

void TMainForm::RefundItemClick() {
    openChild(THDAddForm);
}

void TMainForm::OpenDrawerItemClick() {
    openDrawerOnRequest(this);
}

void TMainForm::N20Click() {
    openChild(ZJDForm);
}

void TMainForm::N22Click() {
    openChild(ZJDListForm);
}

void TMainForm::N23Click() {
    openChild(AboutMeForm);
}

void TMainForm::N33Click() {
    openManual();
}

void TMainForm::N28Click() {
    startCalculator(); // nothing happens when no calculator is installed
}

void TMainForm::ShiftItemClick() {
    openChild(JBForm);
}

void TMainForm::CashInOutItemClick() {
    openChild(JBForm);
    if (JBForm)
        JBForm->focusCashInOut();
}

void TMainForm::ShiftListItemClick() {
    openChild(JBJLForm);
}

void TMainForm::N41Click() {
    openChild(YYRBForm);
}

void TMainForm::N42Click() {
    openChild(XSBBForm);
}
