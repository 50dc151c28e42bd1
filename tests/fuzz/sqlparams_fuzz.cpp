// Feeds arbitrary statements to the named-parameter translator: it must
// never crash or hang, every name it finds is an identifier found once
// (letter case aside), and a statement without a colon comes out unchanged.
#include "data/sqlparams.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString sql = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const brevant::data::TranslatedSql t = brevant::data::translateNamedParameters(sql);
    for (qsizetype i = 0; i < t.names.size(); ++i) {
        const QString &name = t.names[i];
        if (name.isEmpty() || !(name[0].isLetter() || name[0] == u'_'))
            std::abort();
        for (qsizetype j = 0; j < i; ++j) {
            if (t.names[j].compare(name, Qt::CaseInsensitive) == 0)
                std::abort();
        }
        if (!sql.contains(u':' + name, Qt::CaseInsensitive))
            std::abort();
    }
    if (!sql.contains(u':') && t.text != sql.toStdString())
        std::abort();
    return 0;
}
