/*
 * Looks on PATH for the first of a fixed list of desktop calculators, in that order of preference,
 * and starts it detached.
 */
#include "app/Calculator.h"

#include <QProcess>
#include <QStandardPaths>

QStringList calculatorPrograms() {
    return {QStringLiteral("gnome-calculator"), QStringLiteral("kcalc"), QStringLiteral("galculator"),
            QStringLiteral("mate-calc"), QStringLiteral("xcalc")};
}

QString findCalculator() {
    for (const QString& program : calculatorPrograms()) {
        const QString path = QStandardPaths::findExecutable(program);
        if (!path.isEmpty())
            return path;
    }
    return {};
}

bool startCalculator() {
    const QString path = findCalculator();
    // With none found, no start is attempted and the result is false.
    return !path.isEmpty() && QProcess::startDetached(path, {});
}
