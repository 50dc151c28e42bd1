#pragma once

#include <QString>
#include <QStringView>
#include <string>
#include <string_view>
#include <vector>

namespace brevant::data {

// A whole-value pattern: "*" and "%" match any run of characters (also an
// empty one), "_" matches one character, a backslash before one of these
// or before another backslash makes that character literal, every other
// character (a backslash before anything else included) matches itself.
class LikeFilter {
public:
    explicit LikeFilter(const QString &pattern, bool caseInsensitive = false);
    bool matches(QStringView value) const;
    // The same answer for a value given as this filter compares it: each
    // character folded (foldCharacter) when it ignores case, as it is
    // otherwise. Folded once, a value is matched without folding again.
    bool matchesFolded(std::u16string_view folded) const;
    // A folded value whose characters are all below 256, one byte each.
    bool matchesFolded(std::string_view folded) const;
    // How a value's character is compared when case is ignored.
    static char16_t foldCharacter(char16_t c);
    bool ignoresCase() const { return caseInsensitive_; }
    // Whether a run is looked for inside the value, beyond its start and end.
    bool searchesWithin() const;
    // Whether every value matches (the pattern is wildcards only).
    bool matchesAnything() const;
    // Whether every value this filter matches also matches `wider`, known
    // from the patterns alone: `wider` ends in a wildcard run and what comes
    // before that run starts this pattern (text typed on at the end), same
    // letter-case mode, this pattern longer.
    bool narrows(const LikeFilter &wider) const;

private:
    struct Segment {
        QString text;          // literal text, '_' positions marked in `any`
        std::vector<char> any; // set where the pattern had an unescaped '_'
        bool hasAny = false;
        std::string narrow; // `text` one byte a character, where each is below 256
    };
    // Values are folded as they are read when the filter ignores case.
    bool segmentAt(const Segment &s, QStringView value, qsizetype at) const;
    qsizetype findSegment(const Segment &s, QStringView value, qsizetype from) const;
    template <typename C>
    bool matchesFoldedText(const C *value, size_t size) const;

    // Literal runs between wildcards: one more than there are wildcards. The
    // first is anchored at the start of the value, the last at its end; an
    // empty one matches trivially.
    std::vector<Segment> segments_;
    bool caseInsensitive_;
    // A character of the pattern is 256 or above: no value of one byte a
    // character matches.
    bool narrowNeverMatches_ = false;
};

// Parses a filter expression of the form  column = 'pattern'  (quotes inside
// the pattern doubled). Returns false when the text has another form.
bool parseFilterExpression(const QString &expression, QString *column, QString *pattern);

} // namespace brevant::data
