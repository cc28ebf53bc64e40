#pragma once

#include <QString>
#include <QStringList>

// The desktop calculators looked for on PATH, in order of preference.
QStringList calculatorPrograms();

// Full path of the first calculator found on PATH; empty when none is installed.
QString findCalculator();

// Starts the first calculator found, detached from this program. False when none is installed or it could
// not be started.
bool startCalculator();
