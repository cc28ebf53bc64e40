#pragma once

#include "gui/ChildForm.h"

#include <QPointer>

class LabeledEdit;
class QFrame;
class QPushButton;
class QToolButton;
class StatusBar;

// The login window: the first screen after start-up and the lock screen. It also creates the built-in
// account at the first start and changes passwords.
class TLoginForm : public ChildForm {
    Q_OBJECT
public:
    TLoginForm();

    void FormCreate() override;
    // The window only closes by a login: while it is open it is the lock screen.
    bool FormCloseQuery() override { return m_loggedIn; }
    bool centredOnOpen() const override { return false; }
    bool maximisedOnOpen() const override { return true; }

    QFrame* Panel1;
    LabeledEdit* LabeledEdit1;
    LabeledEdit* LabeledEdit2;
    QToolButton* SpeedButton2;
    QPushButton* SpeedButton1;
    QFrame* Panel2;
    LabeledEdit* LabeledEdit3;
    LabeledEdit* LabeledEdit4;
    QPushButton* SpeedButton3;
    QPushButton* SpeedButton4;
    StatusBar* StatusBar1;

public slots:
    void LabeledEdit1KeyPress(); // Enter: on to the password
    void LabeledEdit2KeyPress(); // Enter: log in
    void SpeedButton1Click();    // 登陆
    void SpeedButton2Click();    // 修改密码: open the password-change panel
    void SpeedButton3Click();    // 修改: store the new password
    void SpeedButton4Click();    // 取消
    void ShowLoginPanel();
    void ShowPasswordPanel();

    // After a skipped first-start setup: tells the operator, in the status bar, which password the first
    // login takes (the built-in default by name; a password set at deployment only as such).
    void showInitialPasswordHint();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void FormShow();
    void focusPassword(); // the caret in the password entry, its text selected
    void FormResize();
    void centrePanel(QWidget* panel);
    void setStatus(const QString& text);
    void closeWindow();

    bool m_loggedIn = false;

signals:
    // A successful login, after the account is in MainStr.Username.
    void loggedIn();
};

extern QPointer<TLoginForm> LoginForm;
