#pragma once

#include "core/error.h"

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

} // namespace brevant::data
