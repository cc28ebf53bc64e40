#pragma once

#include <QList>
#include <QPair>
#include <QMessageBox>
#include <QString>

// The one way windows ask and warn. Tests queue answers with setNextAnswer(); a queued answer is
// returned without showing anything. Every box is recorded for tests to read back.
class MessageBox {
public:
    using Button = QMessageBox::StandardButton;

    struct Record {
        QMessageBox::Icon icon;
        QString caption;
        QString text;
        QMessageBox::StandardButtons buttons;
        Button answer;
        Button defaultButton = QMessageBox::NoButton; // the button Enter presses; none named: Qt's choice
    };

    // buttonTexts names buttons with texts of their own ("设置" on Open, for example).
    static Button show(QWidget* parent, QMessageBox::Icon icon, const QString& caption, const QString& text,
                       QMessageBox::StandardButtons buttons, Button defaultButton = QMessageBox::NoButton,
                       const QList<QPair<Button, QString>>& buttonTexts = {});

    // Question icon, Yes and No; caption "提示" unless given. Enter presses defaultButton when one is named.
    static Button question(QWidget* parent, const QString& text, const QString& caption = QStringLiteral("提示"),
                           Button defaultButton = QMessageBox::NoButton);
    static void information(QWidget* parent, const QString& text, const QString& caption = QStringLiteral("提示"));
    static void warning(QWidget* parent, const QString& text, const QString& caption = QStringLiteral("警告"));
    static void critical(QWidget* parent, const QString& text, const QString& caption);

    // --- for tests
    static void setNextAnswer(Button answer);
    // When on and no answer is queued, a box answers with its escape button (No, else OK) unseen.
    static void setUnattended(bool on);
    static const QList<Record>& shown();
    static void clearShown();
    // Drops answers queued but never asked for.
    static void clearAnswers();
    static int pendingAnswers();
};
