#pragma once

#include <QString>

// Secret settings, from the environment (PAGORAQ_DB_PASSWORD, PAGORAQ_INITIAL_ADMIN_PASSWORD) with the
// shipped defaults. Never log, show or store them in the clear.
QString databasePassword();
QString initialAdminPassword();
