#pragma once

#include "core/error.h"

#include <QVariant>
#include <optional>
#include <vector>

namespace brevant::data {

// An error reported by the PostgreSQL server or by libpq (connection refused,
// constraint violated, ...). The message is the server's primary message.
class DatabaseError : public Error {
public:
    DatabaseError(QString message, QString sqlState = {}) : Error(std::move(message)), sqlState_(std::move(sqlState)) {}
    const QString &sqlState() const noexcept { return sqlState_; }

private:
    QString sqlState_;
};

// A misuse of a dataset detected on the client (empty dataset, field not in
// edit mode, required value missing, ...).
class DatasetError : public Error {
public:
    using Error::Error;
};

// A write refused because the stored row is no longer the one the user
// started from: another session deleted it, or changed what was written.
// `current` holds, per field, the row's values as stored now (in the form
// rows hold them); fields without one keep what they show.
class StaleRowError : public DatasetError {
public:
    StaleRowError(QString message, bool deleted, std::vector<std::optional<QVariant>> current = {})
        : DatasetError(std::move(message)), deleted_(deleted), current_(std::move(current))
    {
    }
    bool deleted() const noexcept { return deleted_; }
    const std::vector<std::optional<QVariant>> &current() const noexcept { return current_; }

private:
    bool deleted_;
    std::vector<std::optional<QVariant>> current_;
};

} // namespace brevant::data
