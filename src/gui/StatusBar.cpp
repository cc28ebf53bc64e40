/*
 * The panels are QLabels created once in the constructor. The text calls go through panel(), which
 * gives null outside the range, so a bad index is ignored or reads as empty.
 */
#include "gui/StatusBar.h"

#include <QLabel>

StatusBar::StatusBar(int panels, QWidget* parent) : QStatusBar(parent) {
    setSizeGripEnabled(false);
    // A count of zero or less still makes one panel, Panel0, which then also takes the stretch.
    for (int i = 0; i < qMax(1, panels); ++i) {
        auto* label = new QLabel(this);
        label->setObjectName(QStringLiteral("Panel%1").arg(i));
        // PlainText shows any markup in a message literally.
        label->setTextFormat(Qt::PlainText);
        label->setContentsMargins(4, 0, 4, 0);
        // The last panel takes the room the others leave.
        addWidget(label, i == qMax(1, panels) - 1 ? 1 : 0);
        m_panels.append(label);
    }
}

void StatusBar::setPanelText(int panel, const QString& text) {
    if (QLabel* label = this->panel(panel))
        label->setText(text);
}

QString StatusBar::panelText(int panel) const {
    const QLabel* label = this->panel(panel);
    return label ? label->text() : QString();
}

QLabel* StatusBar::panel(int panel) const {
    return panel >= 0 && panel < m_panels.size() ? m_panels.at(panel) : nullptr;
}
