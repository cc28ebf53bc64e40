#pragma once

#include "gui/SettingsPage.h"

class Database;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The settings dialog's page "数据库": where the shop's database lives (the encrypted file, or a PostgreSQL server
// with its connection string), and "测试连接", which names the server's version or the reason it failed. A
// connection string that holds a password is refused: the program asks for the password when the server wants it.
// A changed engine or connection takes effect at the next start.
class DatabaseSettingsPage : public SettingsPage {
    Q_OBJECT
public:
    explicit DatabaseSettingsPage(QWidget* parent = nullptr);

    void load(const Settings& settings) override;
    bool apply(Settings& settings, QString* error) override;

    // Connects to the server of the connection string as typed, asking for a password when the server wants one,
    // and shows the outcome below the button (also returned).
    QString testConnection();

    QComboBox* engineBox;       // Engine
    QLineEdit* connectionEdit;  // Connection
    QPushButton* testButton;    // 测试连接
    QLabel* resultLabel;

private:
    void updateEnabled();
};

// Asks the operator for the server's password (for the connection named), and keeps it in guarded memory. False
// when the operator gave none.
bool askServerPassword(QWidget* parent, const QString& connection);

// Opens db on the server of the connection string, asking the operator for the password for as long as the server
// asks for one and the operator gives one. Throws DatabaseError (whose engine text is the reason) when the string
// holds a password ("连接中不能写密码"), the operator gives none, or the server cannot be reached.
void openServerAsking(QWidget* parent, Database& db, const QString& connection);
