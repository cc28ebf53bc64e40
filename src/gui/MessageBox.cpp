/*
 * Every box goes through show(), which takes its answer from the first of three sources: the
 * oldest answer queued by setNextAnswer(), the escape answer while unattended, or a real modal
 * QMessageBox. question(), information(), warning() and critical() only fix the icon and buttons
 * before calling show(). The queue, the unattended flag and the record list are file-wide state.
 * They last across calls until clearAnswers(), setUnattended(false) or clearShown() resets them.
 */
#include "gui/MessageBox.h"

#include <QAbstractButton>

namespace {

QList<MessageBox::Button> g_answers;
QList<MessageBox::Record> g_shown;
bool g_unattended = false;

// The answer of a box nobody sees: what closing it with Escape would give.
MessageBox::Button escapeAnswer(QMessageBox::StandardButtons buttons) {
    // The first flag present in this order wins. Yes|No gives No, and Ok alone gives Ok.
    for (auto b : {QMessageBox::No, QMessageBox::Cancel, QMessageBox::Ok, QMessageBox::Close, QMessageBox::Abort,
                   QMessageBox::Ignore})
        if (buttons.testFlag(b))
            return b;
    // A box whose buttons include none of these, Yes alone for example, answers NoButton.
    return QMessageBox::NoButton;
}

} // namespace

MessageBox::Button MessageBox::show(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                                    const QString& text, QMessageBox::StandardButtons buttons, Button defaultButton,
                                    const QList<QPair<Button, QString>>& buttonTexts) {
    Button answer;
    if (!g_answers.isEmpty()) {
        // Queued answers are used oldest first. One is returned even when buttons does not contain
        // it.
        answer = g_answers.takeFirst();
    } else if (g_unattended) {
        answer = escapeAnswer(buttons);
    } else {
        QMessageBox box(icon, caption, text, buttons, parent);
        if (defaultButton != QMessageBox::NoButton)
            box.setDefaultButton(defaultButton);
        for (const auto& [button, buttonText] : buttonTexts)
            if (QAbstractButton* b = box.button(button))
                b->setText(buttonText);
        // exec() returns the clicked standard button as an int.
        answer = static_cast<Button>(box.exec());
    }
    // Every branch is recorded, queued and unattended answers included, so tests see each box that
    // was asked for.
    g_shown.append(Record{icon, caption, text, buttons, answer, defaultButton});
    return answer;
}

MessageBox::Button MessageBox::question(QWidget* parent, const QString& text, const QString& caption,
                                        Button defaultButton) {
    return show(parent, QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No, defaultButton);
}

void MessageBox::information(QWidget* parent, const QString& text, const QString& caption) {
    show(parent, QMessageBox::Information, caption, text, QMessageBox::Ok);
}

void MessageBox::warning(QWidget* parent, const QString& text, const QString& caption) {
    show(parent, QMessageBox::Warning, caption, text, QMessageBox::Ok);
}

void MessageBox::critical(QWidget* parent, const QString& text, const QString& caption) {
    show(parent, QMessageBox::Critical, caption, text, QMessageBox::Ok);
}

void MessageBox::setNextAnswer(Button answer) {
    g_answers.append(answer);
}

void MessageBox::setUnattended(bool on) {
    g_unattended = on;
}

const QList<MessageBox::Record>& MessageBox::shown() {
    return g_shown;
}

void MessageBox::clearShown() {
    g_shown.clear();
}

void MessageBox::clearAnswers() {
    g_answers.clear();
}

int MessageBox::pendingAnswers() {
    return g_answers.size();
}
