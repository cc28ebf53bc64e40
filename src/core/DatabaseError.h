#pragma once

#include <QString>

#include <stdexcept>

// Every failure of the data layer: opening, preparing, binding, stepping, committing, backing up.
class DatabaseError : public std::runtime_error {
public:
    // message: the whole text (what()); engineText: the engine's own words ("database or disk is full"),
    // empty when the failure is not the engine's.
    DatabaseError(const QString& message, int code = 0, const QString& engineText = {});
    int code() const { return m_code; } // the SQLite result code, 0 when not from SQLite (or a code below)
    // The connection to the database server went while the statement ran: whatever it did (a COMMIT too) may or
    // may not have taken effect, and the next statement connects again.
    static constexpr int ConnectionLost = -1002;
    bool connectionLost() const { return m_code == ConnectionLost; }
    // A new record's code that another till stored first, between the editor's check and its save.
    static constexpr int CodeTaken = -1003;
    // The engine's own words, or the whole message when the failure is not the engine's: the text an error
    // report puts after the sentence that says what failed.
    QString engineText() const;

private:
    int m_code;
    QString m_engineText;
};
