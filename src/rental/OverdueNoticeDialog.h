#pragma once

#include "rental/OverdueNotices.h"

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// The overdue notices of the day (催还通知): shown as text, then printed, saved as PDF or copied as plain text for
// a message.
class TCHTZForm : public QDialog {
    Q_OBJECT
public:
    TCHTZForm(const QList<OverdueNotice>& notices, const QString& shopName, const QDate& today,
              QWidget* parent = nullptr);

    PrintDocument document() const;
    QString text() const;

    void Button1Click(); // 打印
    void Button2Click(); // 保存PDF
    void Button3Click(); // 复制文字

    QLabel* Label1;
    QPlainTextEdit* Memo1;
    QPushButton* Button1;
    QPushButton* Button2;
    QPushButton* Button3;
    QPushButton* Button4; // 关闭

private:
    QList<OverdueNotice> m_notices;
    QString m_shopName;
    QDate m_today;
};
