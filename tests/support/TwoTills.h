#pragma once

#include "core/Database.h"

#include <QString>

#include <array>
#include <exception>
#include <functional>
#include <thread>

// Runs work(till, db) at two tills at the same moment: till 0 and till 1, each in a thread of its own on a
// connection of its own to the server database. Returns what each till failed with (empty when it did not).
inline std::array<QString, 2> atTwoTills(const QString& connection, const std::function<void(int, Database&)>& work) {
    std::array<QString, 2> failures;
    const auto till = [&](int i) {
        try {
            Database own;
            own.openServer(connection);
            work(i, own);
        } catch (const std::exception& error) {
            failures[size_t(i)] = QString::fromUtf8(error.what());
        }
    };
    std::thread first(till, 0), second(till, 1);
    first.join();
    second.join();
    return failures;
}
