// Checks the filter's pattern matcher against a plain reference matcher
// written from the rules alone ("*" and "%" any run, "_" one character, a
// backslash before one of them or itself makes it literal, every other
// character itself, the whole value), in both letter-case modes (ignoring
// case, the value's characters are folded as they are compared), and given
// the value folded beforehand, in two bytes a character and, where it fits,
// one. Input: a flags byte (bit 0: ignore case), then the pattern and the
// value in UTF-8, split at the first 0xFF byte.
#include "data/pattern.h"

#include <QString>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using brevant::data::LikeFilter;

namespace {

struct Token {
    enum Kind { Literal, One, Run } kind;
    char16_t c = 0;
};

std::vector<Token> tokens(const QString &pattern, bool ignoreCase)
{
    std::vector<Token> out;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        char16_t c = pattern[i].unicode();
        if (c == u'\\' && i + 1 < pattern.size()) {
            const char16_t next = pattern[i + 1].unicode();
            if (next == u'%' || next == u'*' || next == u'_' || next == u'\\') {
                out.push_back({Token::Literal, ignoreCase ? QChar(next).toCaseFolded().unicode() : next});
                ++i;
                continue;
            }
        }
        if (c == u'*' || c == u'%')
            out.push_back({Token::Run});
        else if (c == u'_')
            out.push_back({Token::One});
        else
            out.push_back({Token::Literal, ignoreCase ? QChar(c).toCaseFolded().unicode() : c});
    }
    return out;
}

// Classic table: can[i][j] says whether tokens from i match the value from j.
bool reference(const std::vector<Token> &t, const QString &value, bool ignoreCase)
{
    const size_t n = t.size(), m = size_t(value.size());
    std::vector<char> can((n + 1) * (m + 1), 0);
    auto at = [&](size_t i, size_t j) -> char & { return can[i * (m + 1) + j]; };
    at(n, m) = 1;
    for (size_t i = n; i-- > 0;) {
        for (size_t j = m + 1; j-- > 0;) {
            switch (t[i].kind) {
            case Token::Run: at(i, j) = at(i + 1, j) || (j < m && at(i, j + 1)); break;
            case Token::One: at(i, j) = j < m && at(i + 1, j + 1); break;
            case Token::Literal: {
                if (j == m)
                    break;
                const char16_t v =
                    ignoreCase ? QChar(value[qsizetype(j)]).toCaseFolded().unicode() : value[qsizetype(j)].unicode();
                at(i, j) = v == t[i].c && at(i + 1, j + 1);
                break;
            }
            }
        }
    }
    return at(0, 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const bool ignoreCase = data[0] & 1;
    const char *begin = reinterpret_cast<const char *>(data + 1);
    const char *end = begin + (size - 1);
    const char *split = static_cast<const char *>(std::memchr(begin, 0xFF, size_t(end - begin)));
    // Bounded so that the reference's table stays small.
    const QString pattern = QString::fromUtf8(begin, (split ? split : end) - begin).left(200);
    const QString value = split ? QString::fromUtf8(split + 1, end - split - 1).left(400) : QString();

    const bool expected = reference(tokens(pattern, ignoreCase), value, ignoreCase);
    const LikeFilter filter(pattern, ignoreCase);
    if (filter.matches(value) != expected)
        std::abort();
    // The value folded beforehand, as the filter's set-aside texts hold it.
    std::u16string folded;
    for (const QChar c : value)
        folded += ignoreCase ? LikeFilter::foldCharacter(c.unicode()) : c.unicode();
    if (filter.matchesFolded(folded) != expected)
        std::abort();
    if (std::all_of(folded.begin(), folded.end(), [](char16_t c) { return c < 256; })
        && filter.matchesFolded(std::string(folded.begin(), folded.end())) != expected)
        std::abort();
    return 0;
}
