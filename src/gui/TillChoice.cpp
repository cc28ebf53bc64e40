/*
 * Index 0 is always 全部 and the tills follow from index 1 in the order given. chosen() maps index
 * 0, and -1 for an empty box, to an empty string.
 */
#include "gui/TillChoice.h"

#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>

#include <algorithm>

namespace TillChoice {

namespace {
const QString All = QStringLiteral("全部");
}

QComboBox* create(QWidget* parent, QLabel** label) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QStringLiteral("TillBox"));
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    box->setMinimumContentsLength(8);
    box->addItem(All);
    *label = new QLabel(QStringLiteral("收银台："), parent);
    (*label)->setBuddy(box);
    return box;
}

QString chosen(const QComboBox* box) {
    return box->currentIndex() <= 0 ? QString() : box->currentText();
}

bool fill(QComboBox* box, const QStringList& tills) {
    const QString before = chosen(box);
    // Blocking signals keeps clear() and the refill from emitting index changes to listeners.
    const QSignalBlocker quiet(box);
    box->clear();
    box->addItem(All);
    box->addItems(tills);
    // A vanished till gives indexOf -1, plus one is 0, which is 全部. With tills {"A","B"} and "B"
    // chosen before, the index is 2.
    const int index = before.isEmpty() ? 0 : std::max(0, int(tills.indexOf(before)) + 1);
    box->setCurrentIndex(index);
    return before.isEmpty() || index > 0;
}

} // namespace TillChoice
