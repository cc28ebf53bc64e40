/*
 * Builds the database page of the settings dialog, plus the helpers that open a PostgreSQL
 * connection and ask the operator for a password. load reads a DatabaseSettings from Settings into
 * the combo box and the entry. apply writes it back, but first refuses a connection string that
 * holds a password, or an empty one for the server. The test button opens a throwaway Database
 * through openServerAsking. That helper keeps retrying openServerDatabase while the error is
 * ServerConnection::PasswordNeeded and askServerPassword returns a non-empty answer, and it
 * rethrows every other failure.
 */
#include "app/DatabaseSettingsPage.h"

#include "core/Database.h"
#include "core/DatabaseSettings.h"
#include "core/Secrets.h"
#include "core/ServerConnection.h"
#include "core/Settings.h"
#include "core/Busy.h"

#include <QComboBox>
#include <QFormLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <sodium.h>

DatabaseSettingsPage::DatabaseSettingsPage(QWidget* parent) : SettingsPage(QStringLiteral("数据库"), parent) {
    setObjectName(QStringLiteral("DatabaseSettingsPage"));
    engineBox = new QComboBox(this);
    engineBox->setObjectName(QStringLiteral("EngineComboBox"));
    // The item data, not the shown text, is what updateEnabled and apply read, and
    // DatabaseSettings::engineNamed turns it into a DatabaseEngine.
    engineBox->addItem(QStringLiteral("本机加密数据库文件（SQLCipher）"), QStringLiteral("SQLCipher"));
    engineBox->addItem(QStringLiteral("数据库服务器（PostgreSQL）"), QStringLiteral("PostgreSQL"));
    connectionEdit = new QLineEdit(this);
    connectionEdit->setObjectName(QStringLiteral("ConnectionEdit"));
    connectionEdit->setPlaceholderText(QStringLiteral("host=192.168.1.10 dbname=pagoraq user=till1 sslmode=verify-full"));
    connectionEdit->setMinimumWidth(420);
    testButton = new QPushButton(QStringLiteral("测试连接"), this);
    testButton->setObjectName(QStringLiteral("TestConnectionButton"));
    resultLabel = new QLabel(this);
    resultLabel->setObjectName(QStringLiteral("ConnectionResultLabel"));
    resultLabel->setWordWrap(true);
    resultLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->addRow(QStringLiteral("数据库："), engineBox);
    form->addRow(QStringLiteral("连接："), connectionEdit);
    form->addRow(QString(), testButton);
    form->addRow(QString(), resultLabel);
    auto* note = new QLabel(QStringLiteral("连接为 libpq 连接串（如 host=… dbname=… user=… sslmode=verify-full）"
                                           "或 postgresql:// 地址；密码不写在这里，服务器需要时程序会询问。"
                                           "更改在下次启动程序时生效。"),
                            this);
    note->setObjectName(QStringLiteral("DatabaseNote"));
    note->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addSpacing(8);
    layout->addWidget(note);
    layout->addStretch(1);

    connect(engineBox, &QComboBox::currentIndexChanged, this, [this] { updateEnabled(); });
    connect(testButton, &QPushButton::clicked, this, [this] { testConnection(); });
    // Index 0 (SQLCipher) is current at first, so the entry and the test button start disabled.
    updateEnabled();
}

void DatabaseSettingsPage::updateEnabled() {
    // Only the server engine uses a connection string. For the file engine, the entry and the
    // button are greyed out but keep their text, which apply still stores.
    const bool server = engineBox->currentData().toString() == QLatin1String("PostgreSQL");
    connectionEdit->setEnabled(server);
    testButton->setEnabled(server);
}

void DatabaseSettingsPage::load(const Settings& settings) {
    const DatabaseSettings where = DatabaseSettings::from(settings);
    // The index must follow the addItem order in the constructor: 0 is SQLCipher and 1 is
    // PostgreSQL. Any other engine shows as the file.
    engineBox->setCurrentIndex(where.engine == DatabaseEngine::PostgreSQL ? 1 : 0);
    connectionEdit->setText(where.connection);
    // An earlier test's outcome belonged to the text that was there before, so it is cleared.
    resultLabel->clear();
    updateEnabled();
}

bool DatabaseSettingsPage::apply(Settings& settings, QString* error) {
    DatabaseSettings where;
    where.engine = DatabaseSettings::engineNamed(engineBox->currentData().toString());
    where.connection = connectionEdit->text().trimmed();
    // This is the shared exit for both checks. It fills error only when the caller passed a
    // pointer, and it selects the entry so the operator can retype it.
    const auto refuse = [&](const QString& message) {
        if (error)
            *error = message;
        connectionEdit->setFocus();
        connectionEdit->selectAll();
        return false;
    };
    // This check runs for both engines, so a password left in a greyed-out entry still blocks
    // apply.
    if (DatabaseSettings::holdsPassword(where.connection))
        return refuse(QStringLiteral("连接中不能写密码：服务器需要密码时程序会询问，也可用 libpq 的密码文件 ~/.pgpass。"));
    // An empty connection only matters for the server. The file engine saves with whatever text
    // the entry holds, empty included.
    if (where.engine == DatabaseEngine::PostgreSQL && where.connection.isEmpty())
        return refuse(QStringLiteral("请填写数据库服务器的连接！"));
    where.applyTo(settings);
    return true;
}

QString DatabaseSettingsPage::testConnection() {
    // The test uses the text as typed, not the saved settings, so a connection can be tried before
    // apply.
    const QString connection = connectionEdit->text().trimmed();
    QString outcome;
    if (DatabaseSettings::holdsPassword(connection)) {
        outcome = QStringLiteral("连接中不能写密码。");
    } else {
        try {
            // The busy scope lasts for the whole attempt, any password prompt included, and ends
            // when the try block is left, also by a throw.
            Busy::Scope busy;
            // This is a local Database used only for this test, and it goes out of scope at the
            // end of the try block.
            Database probe;
            openServerAsking(this, probe, connection);
            outcome = QStringLiteral("连接成功：PostgreSQL %1").arg(probe.serverVersion());
        } catch (const DatabaseError& error) {
            outcome = QStringLiteral("连接失败：%1").arg(error.engineText());
        }
    }
    resultLabel->setText(outcome);
    return outcome;
}

// The answer counts only when OK was pressed and the text is not empty. Cancel or an empty answer
// returns false, and openServerAsking then rethrows the server's error.
bool askServerPassword(QWidget* parent, const QString& connection) {
    bool ok = false;
    QString typed = QInputDialog::getText(parent, QStringLiteral("数据库服务器密码"),
                                          QStringLiteral("连接 %1\n需要密码：").arg(connection), QLineEdit::Password,
                                          QString(), &ok);
    QByteArray bytes = typed.toUtf8();
    const bool given = ok && !bytes.isEmpty();
    if (given)
        Secrets::setServerPassword(bytes);
    // Both local buffers are wiped before they are freed: the UTF-8 copy with sodium_memzero, and
    // the QString by overwriting each character with a space.
    sodium_memzero(bytes.data(), size_t(bytes.size()));
    typed.fill(QChar(u' '));
    return given;
}

void openServerAsking(QWidget* parent, Database& db, const QString& connection) {
    // This runs before any attempt to reach the server, for callers that did not check the string
    // themselves. The error carries code 0 and the same text as both message and engine text.
    if (DatabaseSettings::holdsPassword(connection)) {
        const QString reason = QStringLiteral("连接中不能写密码");
        throw DatabaseError(reason, 0, reason);
    }
    // The loop ends on success, on any error other than PasswordNeeded, or when the operator gives
    // no password. A wrong password that brings PasswordNeeded again leads to another prompt.
    for (;;) {
        try {
            openServerDatabase(db, connection);
            return;
        } catch (const DatabaseError& error) {
            // db is closed after every failed attempt, so the next try, or the caller after the
            // rethrow, finds it closed.
            db.close();
            if (error.code() == ServerConnection::PasswordNeeded && askServerPassword(parent, connection))
                continue;
            throw;
        }
    }
}
