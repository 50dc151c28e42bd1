#pragma once

#include "data/connection.h"
#include "data/params.h"

namespace brevant::data {

// A statement run for its effect or for one value: a stored-function call
// ("SELECT f(:a, :b)") or a plain command. The first column of the first
// row returned, if any, is kept as the result.
class Command {
public:
    Command(Connection &connection, const QString &sql);

    void setSql(const QString &sql);
    Params &params() { return params_; }
    void setParam(const QString &name, const QVariant &value) { params_.set(name, value); }

    void execute();
    QVariant result() const { return result_; }
    qulonglong rowsAffected() const { return rowsAffected_; }

private:
    Connection &connection_;
    TranslatedSql translated_;
    Params params_;
    QVariant result_;
    qulonglong rowsAffected_ = 0;
};

} // namespace brevant::data
