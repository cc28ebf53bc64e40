#pragma once

#include <QDialog>
#include <QList>
#include <QPointer>

class LabeledEdit;
class QLabel;
class QPushButton;
class QStackedWidget;
class SettingsPage;

// The setup window at the shop's first start (首次使用设置): the shop name, then the administrator's own
// password typed twice. Enter moves on and, on the last page, finishes; nothing is stored before that. Escape,
// the window's close button and 跳过 skip it and keep the initial password.
class TFirstStartForm : public QDialog {
    Q_OBJECT
public:
    explicit TFirstStartForm(QWidget* parent = nullptr);

    QStackedWidget* Pages;
    LabeledEdit* ShopNameEdit;
    LabeledEdit* PasswordEdit;
    LabeledEdit* ConfirmEdit;
    QLabel* StatusLabel;
    QPushButton* BackButton;
    QPushButton* NextButton;
    QPushButton* SkipButton;

public slots:
    void NextClick(); // 下一步, or 完成 on the last page
    void BackClick(); // 上一步
    void SkipClick(); // 跳过
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showPage(int index);
    bool onLastPage() const;
    void finishSetup();
    void addOptionalPage(SettingsPage* page);
    void setStatus(const QString& text);

    QList<SettingsPage*> m_optionalPages;
    bool m_over = false;
};

extern QPointer<TFirstStartForm> FirstStartForm;
