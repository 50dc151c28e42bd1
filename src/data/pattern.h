#pragma once

#include <QString>
#include <QStringView>
#include <vector>

namespace brevant::data {

// A whole-value pattern: "*" and "%" match any run of characters (also an
// empty one), "_" matches one character, a backslash makes the next
// character literal, every other character matches itself.
class LikeFilter {
public:
    explicit LikeFilter(const QString &pattern, bool caseInsensitive = false);
    bool matches(QStringView value) const;

private:
    struct Segment {
        QString text;          // literal text, '_' positions marked in `any`
        std::vector<char> any; // set where the pattern had an unescaped '_'
        bool hasAny = false;
    };
    bool segmentAt(const Segment &s, QStringView value, qsizetype at) const;
    qsizetype findSegment(const Segment &s, QStringView value, qsizetype from) const;

    // Literal runs between wildcards: one more than there are wildcards. The
    // first is anchored at the start of the value, the last at its end; an
    // empty one matches trivially.
    std::vector<Segment> segments_;
    bool caseInsensitive_;
};

// Parses a filter expression of the form  column = 'pattern'  (quotes inside
// the pattern doubled). Returns false when the text has another form.
bool parseFilterExpression(const QString &expression, QString *column, QString *pattern);

} // namespace brevant::data
