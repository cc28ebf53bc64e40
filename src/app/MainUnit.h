#pragma once

#include "app/Backups.h"
#include "core/Database.h"

#include <QList>
#include <QMainWindow>
#include <QPointer>

class QAction;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QMenuBar;
class QTimer;
class QToolBar;

// The frame: owns the shared connection, carries the menu, hosts every child window in its work area, and
// makes a backup of the database when it closes.
class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    TMainForm();
    ~TMainForm() override;

    // Creation handler: fills the application record for appPath, creates the Database folder, opens the
    // shared connection and runs the schema batch. When the connection cannot be opened it shows the one
    // warning and returns false; the caller then ends the program without creating anything else.
    bool FormCreate(const QString& appPath);
    // Opens the shop's database on the server, asking for the password when the server wants one, and on failure
    // offering 重试, 设置 (the connection) and 退出. False when the operator gave up.
    bool connectToServer(QString connection);

    // The one shared connection of the program.
    Database FDConnection1;

    QMdiArea* mdiArea() const { return m_area; }
    QMenuBar* MainMenu1() const { return m_menu; }
    // Under the menu: a button for each item with a function key. Hidden with the menu, and by [Counter]
    // Toolbar=0.
    QToolBar* ToolBar1() const { return m_toolBar; }

    // Detaching removes the menu (no menu action can fire) and hides every child window but the login
    // window, so that nothing else can be clicked, cycled to or typed into. Attaching brings the menu and
    // those windows back as they were.
    void detachMenu();
    void attachMenu();
    bool isMenuAttached() const { return m_menuAttached; }

    // Copies the open database into a new dated backup and the backup file, whatever automaticBackupAllowed()
    // says (the menu's backup: the operator asks for it); the backups are pruned only while it allows. A second
    // place that cannot take the copy is named in the status bar. Throws DatabaseError.
    void backupDatabase();
    // The backup with the check the settings ask for, or none.
    BackupResult backupDatabase(BackupCheck check);
    // Where the backups are under the settings in force.
    BackupPlaces backupPlaces();
    BackupPlaces backupPlaces(const BackupSettings& settings);

    // Restores a chosen backup after the operator's yes: the database in use is kept first as a
    // "before-restore" backup, then the verified restore replaces it.
    void restoreBackup(const BackupEntry& backup);

    // The end of the session or SIGTERM: closes as "关闭系统" does, with the backup's byte copy but without
    // its check (a session manager allows little time).
    void endSession();
    // The backup while the program runs ([Backup] EveryHours): taken between transactions, put off while a
    // checkout, a dialog or a write is under way.
    void timedBackup();
    // Whether a backup could be taken now without getting in the way of the operator's work.
    bool busyWithWork() const;

    // Whether the backup at close may replace the backup file. It may not while the open database was
    // created empty when it was opened and a backup file was there: the backup may then be the only copy
    // of the shop's data, which the restore brings back. reviewAutomaticBackup() decides it again; start-up
    // calls it after opening the connection, and the restore calls it after reopening the connection.
    bool automaticBackupAllowed() const { return m_automaticBackupAllowed; }
    void reviewAutomaticBackup();
    void upgradeSchema(); // what this version adds to the open database, with a window while it takes long

    // Opens the login window (the lock screen); a successful login shows the account in the title and
    // attaches the menu.
    void openLoginForm();

    // Shows the main window in front, restored from the taskbar if it was minimised (a later start of the
    // program asks for this).
    void bringToFront();

public slots:
    void N2Click();  // 锁屏界面
    void N13Click();
    void MigrateToServerClick(); // 压缩
    void N14Click(); // 备份
    void N24Click(); // 恢复
    void N15Click(); // 浏览
    void N27Click(); // 查询分析器
    void N10Click(); // 全局设置
    void OperatorsItemClick(); // 操作员管理
    void N32Click(); // 关闭系统
    void N5Click();  // 新建图书资料
    void N4Click();  // 图书资料列表
    void N18Click(); // 新建人员资料
    void N17Click(); // 人员资料列表
    void N31Click(); // 出版发行社
    void N8Click();  // 新建零售单
    void N9Click();  // 查询零售单
    void RefundItemClick(); // 新建退货单
    void OpenDrawerItemClick(); // 开钱箱
    void CashInOutItemClick();  // 存取款
    void ShiftItemClick();      // 交班
    void ShiftListItemClick();  // 交班记录
    void N7Click();  // 零售单列表
    void N20Click(); // 新建租借单
    void N22Click(); // 借书单列表
    void N23Click(); // 关于我们
    void N28Click(); // 计算器
    void N41Click(); // 营业日报
    void N42Click(); // 销售报表

    // 导入图书资料..., 导入人员资料...
    void ImportBooksClick();
    void ImportPersonsClick();
    void ReceiptItemClick();     // 新建进货单
    void ReceiptListItemClick(); // 进货单列表
    void CountItemClick();       // 盘点
    void N33Click(); // 使用说明

protected:
    void loginSucceeded();
    void closeEvent(QCloseEvent* event) override;

    // What the other tills store, as the server tells it (null on the file).
    class ServerNotices* serverNotices() const { return m_notices; }

private:
    void buildMenu(); // from the one table of menu entries
    void setMenuActionsEnabled(bool on);
    // Disables the items whose right the current operator does not hold, naming the right in their tooltips.
    void applyRights();
    void showToolBar(); // as its setting says
    void FormClose();
    // Asks every child window to close (the restore); a window may refuse.
    void closeChildWindows();
    // Maintenance of a server database: pg_dump into the backup history, pg_restore of a chosen archive.
    void backupServerDatabase();
    void restoreServerBackup(const BackupEntry& backup);

    QMdiArea* m_area = nullptr;
    QMenuBar* m_menu = nullptr;
    QToolBar* m_toolBar = nullptr;
    bool m_menuAttached = true;
    void scheduleTimedBackup(int delayMs = -1); // -1: the settings' interval; stops it when that is off
    void showStatus(const QString& text);
    void backupAtEnd(); // the backup without its check when the program ends other than by its close

    bool m_automaticBackupAllowed = true;
    bool m_endingSession = false;   // the close comes from the session's end or SIGTERM
    bool m_backedUpAtEnd = false;   // the close or the end of the session has taken its backup
    QString m_databaseIdentity;     // of the database last open, for its folder in the second backup place
    bool m_startNotesShown = false; // the first login said what the start could not use
    QTimer* m_backupTimer = nullptr;
    class ServerNotices* m_notices = nullptr;
    QList<QPointer<QMdiSubWindow>> m_hiddenWhileLocked; // in stacking order, bottom first
};

extern QPointer<TMainForm> MainForm;
