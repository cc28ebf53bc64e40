/*
 * Installs, once per application, the toolkit's Chinese translation when it loads, and an
 * application-wide filter that makes Enter press the focused button. toolkitTextsInChinese reports
 * whether the translation loaded.
 */
#include "gui/Conventions.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QPushButton>
#include <QToolButton>
#include <QTranslator>

namespace {

bool g_installed = false;
bool g_chinese = false;

// Enter and Return press the focused push or tool button, as Space does.
class EnterPressesFocusedButton : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        // Any modifier other than the keypad one, such as Ctrl+Enter, lets the key pass, so
        // shortcuts keep working.
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            (key->modifiers() & ~Qt::KeypadModifier))
            return false;
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (!button || !(qobject_cast<QPushButton*>(button) || qobject_cast<QToolButton*>(button)))
            return false;
        if (!button->isEnabled() || !button->isVisible() || !button->hasFocus())
            return false;
        // Accepting and returning true keeps the key from reaching anything else, such as a
        // dialog's default button.
        key->accept();
        if (!key->isAutoRepeat()) // holding Enter down presses the button once
            button->click();
        return true;
    }
};

} // namespace

void installApplicationConventions() {
    // Before any application object exists nothing is installed, and g_installed stays false so
    // that a later call can still install.
    if (g_installed || !qApp)
        return;
    g_installed = true;

    auto* translator = new QTranslator(qApp);
    if (translator->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator);
        g_chinese = true;
    } else {
        // A translator that failed to load is freed at once, and g_chinese stays false.
        delete translator;
    }

    qApp->installEventFilter(new EnterPressesFocusedButton(qApp));
}

bool toolkitTextsInChinese() {
    return g_chinese;
}
