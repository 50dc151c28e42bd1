/*
 * Rewrites named parameters as libpq's numbered ones in one left-to-right scan. Each branch copies
 * a span where a colon is no parameter (quoted text, comments, dollar-quoted bodies, casts)
 * through copyUntil, which also moves the shared position i. Only a colon followed by a name is
 * replaced. An unterminated span runs to the end of the text.
 */
#include "data/sqlparams.h"

namespace brevant::data {
namespace {

bool isIdentStart(QChar c) { return c.isLetter() || c == u'_'; }
bool isIdentChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$'; }

// Length of a dollar-quote tag starting at i ("$$" or "$tag$"), or 0.
qsizetype dollarTagLength(const QString &s, qsizetype i)
{
    // The length covers both dollar signs: "$$" gives 2 and "$ab$" gives 4. "$1" gives 0 because a
    // digit cannot start a tag.
    qsizetype j = i + 1;
    if (j < s.size() && isIdentStart(s[j])) {
        while (j < s.size() && (s[j].isLetterOrNumber() || s[j] == u'_'))
            ++j;
    }
    return (j < s.size() && s[j] == u'$') ? j - i + 1 : 0;
}

} // namespace

TranslatedSql translateNamedParameters(const QString &sql)
{
    TranslatedSql out;
    QString text;
    text.reserve(sql.size() + 8);
    const qsizetype n = sql.size();
    qsizetype i = 0;

    auto copyUntil = [&](qsizetype end) {
        text += QStringView(sql).mid(i, end - i);
        i = end;
    };

    while (i < n) {
        const QChar c = sql[i];
        if (c == u'\'' || c == u'"') {
            // Standard string or quoted identifier; a doubled quote stays inside.
            // E'..' strings also allow a backslash escape.
            const bool backslashEscapes = c == u'\'' && i > 0 && (sql[i - 1] == u'E' || sql[i - 1] == u'e')
                                          && (i < 2 || !isIdentChar(sql[i - 2]));
            qsizetype j = i + 1;
            while (j < n) {
                if (backslashEscapes && sql[j] == u'\\') {
                    // This skips the backslash and the character it escapes, so E'it\'s' does not
                    // end at the escaped quote. j may pass n, hence the qMin below.
                    j += 2;
                    continue;
                }
                if (sql[j] == c) {
                    if (j + 1 < n && sql[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                ++j;
            }
            copyUntil(qMin(j, n));
        } else if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            qsizetype j = sql.indexOf(u'\n', i);
            // The newline is left for the default branch. A comment with no newline runs to the
            // end.
            copyUntil(j < 0 ? n : j);
        } else if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            // Block comments nest in PostgreSQL.
            int depth = 0;
            qsizetype j = i;
            while (j < n) {
                if (sql[j] == u'/' && j + 1 < n && sql[j + 1] == u'*') {
                    ++depth;
                    j += 2;
                } else if (sql[j] == u'*' && j + 1 < n && sql[j + 1] == u'/') {
                    j += 2;
                    if (--depth == 0)
                        break;
                } else {
                    ++j;
                }
            }
            copyUntil(qMin(j, n));
        } else if (c == u'$' && (i == 0 || !isIdentChar(sql[i - 1])) && dollarTagLength(sql, i) > 0) {
            const qsizetype tagLen = dollarTagLength(sql, i);
            const QString tag = sql.mid(i, tagLen);
            // The body ends at the next identical tag, so $a$ .. $b$ .. $a$ is one span.
            const qsizetype close = sql.indexOf(tag, i + tagLen);
            copyUntil(close < 0 ? n : close + tagLen);
        } else if (c == u':' && i + 1 < n && sql[i + 1] == u':') {
            // Copying both colons keeps "x::int" from being read as a parameter named int.
            copyUntil(i + 2);
        } else if (c == u':' && i + 1 < n && isIdentStart(sql[i + 1])) {
            qsizetype j = i + 1;
            while (j < n && (sql[j].isLetterOrNumber() || sql[j] == u'_'))
                ++j;
            const QString name = sql.mid(i + 1, j - i - 1);
            qsizetype index = -1;
            // The first spelling is kept: "select :a, :b, :A" becomes "select $1, $2, $1" with
            // names ["a", "b"].
            for (qsizetype k = 0; k < out.names.size(); ++k) {
                if (out.names[k].compare(name, Qt::CaseInsensitive) == 0) {
                    index = k;
                    break;
                }
            }
            if (index < 0) {
                out.names.append(name);
                index = out.names.size() - 1;
            }
            text += u'$' + QString::number(index + 1);
            i = j;
        } else {
            text += c;
            ++i;
        }
    }
    out.text = text.toStdString();
    return out;
}

} // namespace brevant::data
