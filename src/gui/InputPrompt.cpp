/*
 * Sends every prompt through two function-local static lists. ask records the caption and label,
 * then returns the oldest queued answer if there is one, or else shows a QInputDialog. Queued
 * answers are used first in, first out and stay until they are used or clearAnswers empties them.
 */
#include "gui/InputPrompt.h"

#include <QInputDialog>
#include <QLineEdit>

namespace {

QList<std::optional<QString>>& queued() {
    static QList<std::optional<QString>> answers;
    return answers;
}

QList<InputPrompt::Record>& records() {
    static QList<InputPrompt::Record> shown;
    return shown;
}

} // namespace

std::optional<QString> InputPrompt::ask(QWidget* parent, const QString& caption, const QString& label,
                                        const QString& initial) {
    // The record comes before the answer, so a queued answer also leaves one.
    records().append({caption, label});
    if (!queued().isEmpty())
        return queued().takeFirst();
    bool ok = false;
    const QString text = QInputDialog::getText(parent, caption, label, QLineEdit::Normal, initial, &ok);
    // Cancel gives no value; OK with an empty entry gives an empty string.
    if (!ok)
        return std::nullopt;
    return text;
}

void InputPrompt::setNextAnswer(const std::optional<QString>& answer) {
    queued().append(answer);
}

const QList<InputPrompt::Record>& InputPrompt::shown() {
    return records();
}

void InputPrompt::clearShown() {
    records().clear();
}

void InputPrompt::clearAnswers() {
    queued().clear();
}
