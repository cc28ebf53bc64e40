#pragma once

#include <QList>
#include <QString>

#include <optional>

class QWidget;

// The one way windows ask the operator for a short text (an amount, a reason). Tests queue answers with
// setNextAnswer(); a queued answer is returned without showing anything, and every prompt is recorded.
class InputPrompt {
public:
    struct Record {
        QString caption;
        QString label;
    };

    // A modal box with the label, a one-line entry holding `initial` (selected) and OK and Cancel; the typed text,
    // or none when cancelled.
    static std::optional<QString> ask(QWidget* parent, const QString& caption, const QString& label,
                                      const QString& initial = {});

    // --- for tests
    static void setNextAnswer(const std::optional<QString>& answer); // none: the operator cancels
    static const QList<Record>& shown();
    static void clearShown();
    static void clearAnswers();
};
