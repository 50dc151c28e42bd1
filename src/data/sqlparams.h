#pragma once

#include <QString>
#include <QStringList>
#include <string>

namespace brevant::data {

// A statement written with named parameters (":pPartener"), translated to
// libpq's positional form ("$1"). A name used twice becomes one parameter.
struct TranslatedSql {
    std::string text;  // UTF-8, with $n in place of :name
    QStringList names; // names[i] is parameter $i+1, in order of first use
};

// Quoted strings ('..', E'..', "..", $tag$..$tag$), comments and "::" casts
// are copied unchanged. Names are compared without regard to letter case.
TranslatedSql translateNamedParameters(const QString &sql);

} // namespace brevant::data
