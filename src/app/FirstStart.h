#pragma once

class Database;
class QString;

// The setup at a shop's first start ("首次使用设置"): the shop name and the administrator's own password,
// asked once after start-up and before the first login.
//
// Whether the setup is still to be done is kept in the database itself (PRAGMA user_version holds
// SetupPendingMark), so a program killed at any moment of the setup starts into it again. The mark is set
// before the login window creates the built-in account, and taken away in the one transaction that also
// stores the new password (or, when the operator skips the setup, alone). The shop name goes into Config.ini
// (an atomic save) before that transaction: a kill between the two leaves the mark, and the setup comes again.
namespace FirstStart {

// The user_version of a database whose setup is still to be done. A database created by the earlier program,
// and every database once its setup is over, has 0 there.
inline constexpr int SetupPendingMark = 0x50475153;

// Called at start-up, after the schema and before the login window: a database created by this start, or one
// whose start never got as far as the built-in account (its 管理员 table is empty), is marked as waiting for its
// setup. True when the setup is due now (also when an earlier start was killed before the setup ended).
// Throws DatabaseError when the file cannot be read or written.
bool beginIfFirstStart(Database& db);

// True while the mark is there.
bool isPending(Database& db);

// The setup's end: the built-in account's password becomes a hash of newPassword and the mark goes, in one
// transaction. Throws (DatabaseError, or std::runtime_error from hashing) and leaves both as they were.
void finish(Database& db, const QString& newPassword);

// The setup skipped: the mark goes, nothing else changes (the initial password stays). Throws DatabaseError.
void skip(Database& db);

} // namespace FirstStart
