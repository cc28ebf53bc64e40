#include "app/MainUnit.h"

#include "app/AboutMeUnit.h"
#include "app/Calculator.h"
#include "app/ConfigUnit.h"
#include "app/LoginUnit.h"
#include "app/Maintenance.h"
#include "app/SQLUnit.h"
#include "catalogue/CBFXSUnit.h"
#include "catalogue/TSDAAddUnit.h"
#include "catalogue/TSDAListUnit.h"
#include "core/AppInfo.h"
#include "core/Schema.h"
#include "core/Secrets.h"
#include "gui/AppContext.h"
#include "gui/Application.h"
#include "gui/ChildWindows.h"
#include "gui/MessageBox.h"
#include "people/RYZLAddUnit.h"
#include "people/RYZLListUnit.h"
#include "rental/ZJDAddUnit.h"
#include "rental/ZJDListUnit.h"
#include "retail/LSDAddUnit.h"
#include "retail/LSDDetailsUnit.h"
#include "retail/LSDListUnit.h"
#include "reports/XSBBUnit.h"
#include "reports/YYRBUnit.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QUrl>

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

    AppContext::setMdiArea(m_area);
}

TMainForm::~TMainForm() {
    // Child windows go before the connection they may still use.
    if (ConfigForm && ConfigForm->parent() == this)
        delete ConfigForm;
    delete m_area;
    m_area = nullptr;
    AppContext::setMdiArea(nullptr);
    AppContext::setDatabase(nullptr);
    FDConnection1.close();
}

QMenu* TMainForm::addTopMenu(const QString& title, const QString& name) {
    QMenu* menu = m_menu->addMenu(title);
    menu->setObjectName(name);
    menu->setSeparatorsCollapsible(false);
    return menu;
}

QAction* TMainForm::addItem(QMenu* menu, const QString& name, const QString& text, void (TMainForm::*handler)()) {
    QAction* action = menu->addAction(text);
    action->setObjectName(name);
    connect(action, &QAction::triggered, this, handler);
    return action;
}

void TMainForm::addSeparator(QMenu* menu, const QString& name) {
    QAction* separator = menu->addSeparator();
    if (!name.isEmpty())
        separator->setObjectName(name);
}

void TMainForm::buildMenu() {
    QMenu* system = addTopMenu(QStringLiteral("系统设置"), QStringLiteral("SystemMenu"));
    addItem(system, QStringLiteral("N2"), QStringLiteral("锁屏界面"), &TMainForm::N2Click);
    addSeparator(system, QStringLiteral("N11"));
    QMenu* database = system->addMenu(QStringLiteral("数据库"));
    database->setSeparatorsCollapsible(false);
    database->menuAction()->setObjectName(QStringLiteral("N12"));
    addItem(database, QStringLiteral("N13"), QStringLiteral("压缩"), &TMainForm::N13Click);
    addItem(database, QStringLiteral("N14"), QStringLiteral("备份"), &TMainForm::N14Click);
    addItem(database, QStringLiteral("N24"), QStringLiteral("恢复"), &TMainForm::N24Click);
    addSeparator(database, {});
    addItem(database, QStringLiteral("N15"), QStringLiteral("浏览"), &TMainForm::N15Click);
    addSeparator(database, {});
    addItem(database, QStringLiteral("N27"), QStringLiteral("查询分析器"), &TMainForm::N27Click);
    addItem(system, QStringLiteral("N10"), QStringLiteral("全局设置"), &TMainForm::N10Click);
    addSeparator(system, QStringLiteral("N29"));
    addItem(system, QStringLiteral("N32"), QStringLiteral("关闭系统"), &TMainForm::N32Click);

    QMenu* records = addTopMenu(QStringLiteral("基础档案"), QStringLiteral("RecordsMenu"));
    addItem(records, QStringLiteral("N5"), QStringLiteral("新建图书资料"), &TMainForm::N5Click);
    addItem(records, QStringLiteral("N4"), QStringLiteral("图书资料列表"), &TMainForm::N4Click);
    addSeparator(records, QStringLiteral("N16"));
    addItem(records, QStringLiteral("N18"), QStringLiteral("新建人员资料"), &TMainForm::N18Click);
    addItem(records, QStringLiteral("N17"), QStringLiteral("人员资料列表"), &TMainForm::N17Click);
    addSeparator(records, QStringLiteral("N30"));
    addItem(records, QStringLiteral("N31"), QStringLiteral("出版发行社"), &TMainForm::N31Click);

    QMenu* bills = addTopMenu(QStringLiteral("单据操作"), QStringLiteral("BillsMenu"));
    addItem(bills, QStringLiteral("N8"), QStringLiteral("新建零售单"), &TMainForm::N8Click);
    addItem(bills, QStringLiteral("N9"), QStringLiteral("查询零售单"), &TMainForm::N9Click);
    addItem(bills, QStringLiteral("N7"), QStringLiteral("零售单列表"), &TMainForm::N7Click);
    addSeparator(bills, QStringLiteral("N19"));
    addItem(bills, QStringLiteral("N20"), QStringLiteral("新建租借单"), &TMainForm::N20Click);
    addItem(bills, QStringLiteral("N22"), QStringLiteral("借书单列表"), &TMainForm::N22Click);

    QMenu* reports = addTopMenu(QStringLiteral("统计报表"), QStringLiteral("ReportsMenu"));
    addItem(reports, QStringLiteral("N41"), QStringLiteral("营业日报"), &TMainForm::N41Click);
    addItem(reports, QStringLiteral("N42"), QStringLiteral("销售报表"), &TMainForm::N42Click);

    QMenu* help = addTopMenu(QStringLiteral("帮助"), QStringLiteral("HelpMenu"));
    addItem(help, QStringLiteral("N23"), QStringLiteral("关于我们"), &TMainForm::N23Click);
    addItem(help, QStringLiteral("N28"), QStringLiteral("计算器"), &TMainForm::N28Click);
}

bool TMainForm::FormCreate(const QString& appPath) {
    detachMenu();
    fillMainStrRecord(appPath);
    QDir().mkdir(databaseFolder()); // a failure shows when the connection opens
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
    try {
        ensureSchema(FDConnection1);
    } catch (const std::exception& error) {
        reportError(error);
    }
    return true;
}

void TMainForm::reviewAutomaticBackup() {
    m_automaticBackupAllowed = !(FDConnection1.wasCreated() && QFileInfo(MainStr.DBBackupFile).isFile());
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

void TMainForm::attachMenu() {
    m_menuAttached = true;
    setMenuActionsEnabled(true);
    m_menu->show();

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

void TMainForm::backupDatabase() {
    if (!FDConnection1.isOpen())
        return;
    FDConnection1.backupTo(MainStr.DBBackupFile);
}

void TMainForm::closeEvent(QCloseEvent* event) {
    FormClose();
    event->accept();
    QCoreApplication::quit(); // the program ends with its main window
}

void TMainForm::FormClose() {
    if (!automaticBackupAllowed())
        return; // the backup file may hold the only copy of the data
    try {
        backupDatabase();
    } catch (const std::exception& error) {
        reportError(Failed::Backup, error);
    }
}

void TMainForm::N2Click() {
    openChild(LoginForm);
    detachMenu();
}

void TMainForm::N13Click() {
    try {
        FDConnection1.vacuum();
    } catch (const std::exception& error) {
        reportError(Failed::Compress, error);
    }
}

void TMainForm::N14Click() {
    try {
        // A connection that could not be opened again after a restore has no database to copy.
        if (!FDConnection1.isOpen())
            throw DatabaseError(QStringLiteral("The database is not open"));
        backupDatabase();
    } catch (const std::exception& error) {
        reportError(Failed::Backup, error);
    }
}

void TMainForm::N24Click() {
    if (!QFileInfo::exists(MainStr.DBBackupFile)) {
        MessageBox::show(this, QMessageBox::Information, QStringLiteral("提示"),
                         QStringLiteral("未发现数据库备份文件或您还未执行数据库备份操作！"), QMessageBox::Ok);
        return;
    }
    if (MessageBox::show(this, QMessageBox::Warning, QStringLiteral("警告"),
                         QStringLiteral("系统将会恢复到上次备份所保存的资料，该操作不可逆，是否继续？"),
                         QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;

    // The backup is copied and checked before anything closes; only a good copy takes the database's place.
    RestoreResult result = RestoreResult::CopyFailed;
    try {
        result = restoreDatabase(FDConnection1, MainStr.DBFile, MainStr.DBBackupFile, Secrets::databaseKey().view(),
                                 [this] { closeChildWindows(); });
    } catch (const std::exception& error) {
        // The connection could not be opened again: it stays closed, and nothing is backed up from it.
        reportError(error);
        return;
    }
    reviewAutomaticBackup();
    // The bill entry refused to close while its checkout was open: its next bill number comes from the
    // restored bills.
    if (result == RestoreResult::Restored && LSDAddForm) {
        try {
            LSDAddForm->refreshHeader();
        } catch (const std::exception& error) {
            reportError(error);
        }
    }
    const QString text = result == RestoreResult::Restored     ? QStringLiteral("数据库恢复成功！")
                         : result == RestoreResult::CopyFailed ? QStringLiteral("数据库恢复失败！-Copy")
                                                               : QStringLiteral("数据库恢复失败！ -Delete");
    MessageBox::show(this, QMessageBox::Information, QStringLiteral("提示"), text, QMessageBox::Ok);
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
    // Any failure (no file browser) is ignored.
    QDesktopServices::openUrl(QUrl::fromLocalFile(databaseFolder()));
}

void TMainForm::N27Click() {
    openChild(SQLForm);
}

void TMainForm::N10Click() {
    if (ConfigForm)
        ConfigForm->exec();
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
void TMainForm::N8Click() {
    openChild(LSDAddForm);
}

void TMainForm::N9Click() {
    openChild(LSDCXForm);
}

void TMainForm::N7Click() {
    openChild(LSDForm);
}

void TMainForm::N20Click() {
    // Renewals follow the settings window's choice at the moment of each renewal.
    setMaxRenewalsSource([] { return ConfigForm ? ConfigForm->maxRenewalsIndex() : 1; });
    openChild(ZJDForm);
}

void TMainForm::N22Click() {
    openChild(ZJDListForm);
}

void TMainForm::N23Click() {
    openChild(AboutMeForm);
}

void TMainForm::N28Click() {
    startCalculator(); // nothing happens when no calculator is installed
}

void TMainForm::N41Click() {
    openChild(YYRBForm);
}

void TMainForm::N42Click() {
    openChild(XSBBForm);
}
