#pragma once

#include "app/OperatorStore.h"
#include "gui/QueryListForm.h"

#include <QList>
#include <QPointer>

class LabeledEdit;
class QCheckBox;
class QFrame;
class QPushButton;

// 操作员管理: the accounts, and who may do what. For administrators; every write is checked again by its store.
// Choosing an account in the list puts it into the entries; the buttons act on the account in "账号：".
class TCZYGLForm : public QueryListForm {
    Q_OBJECT
public:
    explicit TCZYGLForm(QWidget* parent = nullptr);

    void FormCreate() override;

    QFrame* Panel1;
    LabeledEdit* LabeledEdit1;    // 账号：
    LabeledEdit* LabeledEdit2;    // 姓名：
    LabeledEdit* LabeledEdit3;    // 密码：
    LabeledEdit* LabeledEdit4;    // 确认密码：
    QCheckBox* CheckBox0;         // 管理员 (every right)
    QList<QCheckBox*> RightBoxes; // CheckBox1..CheckBox7, in the order of allRights()
    QPushButton* Button1;         // 添加
    QPushButton* Button2;         // 修改
    QPushButton* Button3;         // 停用
    QPushButton* Button4;         // 启用
    QPushButton* Button5;         // 重置密码

public slots:
    void DBGrid1CellClick(); // the chosen account into the entries
    void CheckBox0Click();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();

private:
    OperatorEntry entry() const;
    void setStatus(const QString& text);
    // Shows the refusal, or the success text and the list again (on the account).
    void finish(const std::optional<QString>& refusal, const QString& done);
    void clearPasswords();
};

extern QPointer<TCZYGLForm> CZYGLForm;
