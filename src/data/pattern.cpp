#include "data/pattern.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brevant::data {
namespace {

inline char16_t fold(char16_t c)
{
    if (c < 128)
        return (c >= 'A' && c <= 'Z') ? char16_t(c + 32) : c;
    return QChar(c).toCaseFolded().unicode();
}

// The first place in [from, end) whose character may start a run that
// begins with `first`, or -1: the caller compares the whole run. Ignoring
// case, values are tested with bit 0x20 set, which maps an ASCII capital to
// its small letter (`first` is then ASCII); only two characters above ASCII
// fold to an ASCII letter, the long s and the Kelvin sign.
qsizetype findCandidate(const char16_t *v, qsizetype from, qsizetype end, char16_t first, bool ignoreCase)
{
    if (ignoreCase && (first == u's' || first == u'k')) {
        for (qsizetype at = from; at < end; ++at) {
            const char16_t c = v[at];
            if (c < 128 ? char16_t(c | 0x20) == first : (c == 0x017F || c == 0x212A) && fold(c) == first)
                return at;
        }
        return -1;
    }
    const char16_t mask = ignoreCase ? 0x20 : 0;
    const char16_t key = first | mask;
    qsizetype at = from;
#if defined(__SSE2__)
    // Eight characters a step: article names are long and most hold few candidates.
    const __m128i keys = _mm_set1_epi16(short(key));
    const __m128i bits = _mm_set1_epi16(short(mask));
    for (; at + 8 <= end; at += 8) {
        const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i *>(v + at));
        const int hits = _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_or_si128(chars, bits), keys));
        if (hits != 0)
            return at + std::countr_zero(unsigned(hits)) / 2;
    }
#endif
    for (; at < end; ++at) {
        if (char16_t(v[at] | mask) == key)
            return at;
    }
    return -1;
}

// Whether a character of the pattern is found in values of either case by
// setting bit 0x20 alone (see findCandidate).
bool foundByBit(char16_t c) { return c < 128 && c != u's' && c != u'k'; }

// The first place in [from, end) where `first` may stand followed by
// `second`, or -1; as findCandidate, but two characters tested at once find
// far fewer places to compare in a long value. The value holds at least one
// character after `end`. Both characters must be foundByBit when case is
// ignored.
qsizetype findPairCandidate(const char16_t *v, qsizetype from, qsizetype end, char16_t first, char16_t second,
                            bool ignoreCase)
{
    const char16_t mask = ignoreCase ? 0x20 : 0;
    const char16_t key1 = first | mask, key2 = second | mask;
    qsizetype at = from;
#if defined(__SSE2__)
    const __m128i keys1 = _mm_set1_epi16(short(key1)), keys2 = _mm_set1_epi16(short(key2));
    const __m128i bits = _mm_set1_epi16(short(mask));
    for (; at + 8 <= end; at += 8) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i *>(v + at));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i *>(v + at + 1));
        const __m128i both = _mm_and_si128(_mm_cmpeq_epi16(_mm_or_si128(here, bits), keys1),
                                           _mm_cmpeq_epi16(_mm_or_si128(next, bits), keys2));
        const int hits = _mm_movemask_epi8(both);
        if (hits != 0)
            return at + std::countr_zero(unsigned(hits)) / 2;
    }
#endif
    for (; at < end; ++at) {
        if (char16_t(v[at] | mask) == key1 && char16_t(v[at + 1] | mask) == key2)
            return at;
    }
    return -1;
}

} // namespace

LikeFilter::LikeFilter(const QString &pattern, bool caseInsensitive) : caseInsensitive_(caseInsensitive)
{
    segments_.emplace_back();
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        QChar c = pattern[i];
        bool anyChar = false;
        const auto escapable = [](QChar e) { return e == u'%' || e == u'*' || e == u'_' || e == u'\\'; };
        if (c == u'\\' && i + 1 < pattern.size() && escapable(pattern[i + 1])) {
            c = pattern[++i];
        } else if (c == u'*' || c == u'%') {
            segments_.emplace_back();
            continue;
        } else if (c == u'_') {
            anyChar = true;
        }
        segments_.back().text += caseInsensitive_ ? QChar(fold(c.unicode())) : c;
        segments_.back().any.push_back(anyChar);
        segments_.back().hasAny = segments_.back().hasAny || anyChar;
    }
    for (Segment &s : segments_) {
        s.narrow.resize(size_t(s.text.size()));
        for (qsizetype i = 0; i < s.text.size(); ++i) {
            const char16_t c = s.text[i].unicode();
            s.narrow[size_t(i)] = char(c);
            narrowNeverMatches_ = narrowNeverMatches_ || (c > 0xFF && !s.any[size_t(i)]);
        }
    }
}

char16_t LikeFilter::foldCharacter(char16_t c) { return fold(c); }

bool LikeFilter::segmentAt(const Segment &s, QStringView value, qsizetype at) const
{
    const qsizetype n = s.text.size();
    if (at + n > value.size())
        return false;
    if (n == 0)
        return true;
    const char16_t *p = reinterpret_cast<const char16_t *>(s.text.constData());
    const char16_t *v = reinterpret_cast<const char16_t *>(value.utf16()) + at;
    if (!caseInsensitive_ && !s.hasAny)
        return std::equal(p, p + n, v);
    for (qsizetype i = 0; i < n; ++i) {
        if (s.hasAny && s.any[size_t(i)])
            continue;
        const char16_t c = caseInsensitive_ ? fold(v[i]) : v[i];
        if (c != p[i])
            return false;
    }
    return true;
}

qsizetype LikeFilter::findSegment(const Segment &s, QStringView value, qsizetype from) const
{
    const qsizetype last = value.size() - s.text.size();
    if (s.hasAny && s.any[0]) {
        for (qsizetype at = from; at <= last; ++at) {
            if (segmentAt(s, value, at))
                return at;
        }
        return -1;
    }
    // Look for the first character alone, the whole run only where it fits.
    const char16_t first = s.text.front().unicode();
    const char16_t *v = reinterpret_cast<const char16_t *>(value.utf16());
    if (caseInsensitive_ && first >= 128) {
        for (qsizetype at = from; at <= last; ++at) {
            if (fold(v[at]) == first && segmentAt(s, value, at))
                return at;
        }
        return -1;
    }
    const char16_t second = s.text.size() > 1 ? s.text[1].unicode() : 0;
    const bool pair = s.text.size() > 1 && !(s.hasAny && s.any[1])
                      && (!caseInsensitive_ || (foundByBit(first) && foundByBit(second)));
    for (qsizetype at = from; (at = pair ? findPairCandidate(v, at, last + 1, first, second, caseInsensitive_)
                                         : findCandidate(v, at, last + 1, first, caseInsensitive_))
                              >= 0;
         ++at) {
        if (segmentAt(s, value, at))
            return at;
    }
    return -1;
}

bool LikeFilter::matches(QStringView value) const
{
    const Segment &head = segments_.front();
    if (segments_.size() == 1)
        return value.size() == head.text.size() && segmentAt(head, value, 0);
    if (!head.text.isEmpty() && !segmentAt(head, value, 0))
        return false;
    qsizetype pos = head.text.size();
    const Segment &tail = segments_.back();
    const qsizetype end = value.size() - tail.text.size();
    if (end < pos || (!tail.text.isEmpty() && !segmentAt(tail, value, end)))
        return false;
    // The leftmost place of each middle run is always as good as any later one.
    const QStringView middle = value.left(end);
    for (size_t i = 1; i + 1 < segments_.size(); ++i) {
        const Segment &s = segments_[i];
        if (s.text.isEmpty())
            continue;
        const qsizetype at = findSegment(s, middle, pos);
        if (at < 0)
            return false;
        pos = at + s.text.size();
    }
    return true;
}

namespace {

// The pattern's run in the characters of a folded value.
template <typename C>
const C *runOf(const std::string &narrow, const QString &text)
{
    if constexpr (sizeof(C) == 1)
        return narrow.data();
    else
        return reinterpret_cast<const char16_t *>(text.utf16());
}

// Whether the run of `n` characters (`any` set where one is taken whatever
// it is) stands at `v`.
template <typename C>
bool foldedRunAt(const C *run, size_t n, const std::vector<char> &any, bool hasAny, const C *v)
{
    // Runs are short and most places differ at once: no call to compare them.
    for (size_t i = 0; i < n; ++i) {
        if (run[i] != v[i] && !(hasAny && any[i]))
            return false;
    }
    return true;
}

// The first place in [from, last] where `a` stands followed by `b`, or a
// place past `last`; v[last + 1] is the value's.
template <typename C>
size_t findPair(const C *v, size_t from, size_t last, C a, C b)
{
    size_t at = from;
#if defined(__SSE2__)
    if constexpr (sizeof(C) == 1) {
        // Sixteen places a step: most texts hold the pair's first character often.
        const __m128i first = _mm_set1_epi8(char(a)), second = _mm_set1_epi8(char(b));
        for (; at + 16 <= last + 1; at += 16) {
            const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i *>(v + at));
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i *>(v + at + 1));
            const int hits =
                _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(here, first), _mm_cmpeq_epi8(next, second)));
            if (hits != 0)
                return at + size_t(std::countr_zero(unsigned(hits)));
        }
    }
#endif
    for (; at <= last; ++at) {
        if (v[at] == a && v[at + 1] == b)
            return at;
    }
    return last + 1;
}

} // namespace

template <typename C>
bool LikeFilter::matchesFoldedText(const C *v, size_t size) const
{
    // As matches(), over characters folded before: compared as they are.
    const auto at = [v](const Segment &s, size_t pos) {
        return foldedRunAt(runOf<C>(s.narrow, s.text), size_t(s.text.size()), s.any, s.hasAny, v + pos);
    };
    const Segment &head = segments_.front();
    const auto headSize = size_t(head.text.size());
    if (segments_.size() == 1)
        return size == headSize && at(head, 0);
    if (size < headSize || (headSize != 0 && !at(head, 0)))
        return false;
    size_t pos = headSize;
    const Segment &tail = segments_.back();
    const auto tailSize = size_t(tail.text.size());
    if (size < pos + tailSize)
        return false;
    const size_t end = size - tailSize;
    if (tailSize != 0 && !at(tail, end))
        return false;
    for (size_t i = 1; i + 1 < segments_.size(); ++i) {
        const Segment &s = segments_[i];
        const auto n = size_t(s.text.size());
        if (n == 0)
            continue;
        if (end < pos + n)
            return false;
        const size_t last = end - n;
        const C *run = runOf<C>(s.narrow, s.text);
        bool found = false;
        if (s.hasAny && s.any[0]) {
            for (; pos <= last && !(found = at(s, pos)); ++pos) {
            }
        } else if (sizeof(C) == 1 && n > 1 && !(s.hasAny && s.any[1])) {
            // The first two characters at once, the whole run only where they stand.
            for (; (pos = findPair(v, pos, last, run[0], run[1])) <= last && !(found = at(s, pos)); ++pos) {
            }
        } else {
            // The first character alone, the whole run only where it stands.
            for (;;) {
                const C *hit = std::char_traits<C>::find(v + pos, last + 1 - pos, run[0]);
                if (!hit)
                    break;
                pos = size_t(hit - v);
                if ((found = at(s, pos)))
                    break;
                if (++pos > last)
                    break;
            }
        }
        if (!found)
            return false;
        pos += n;
    }
    return true;
}

bool LikeFilter::matchesFolded(std::u16string_view folded) const
{
    return matchesFoldedText(folded.data(), folded.size());
}

bool LikeFilter::matchesFolded(std::string_view folded) const
{
    return !narrowNeverMatches_ && matchesFoldedText(folded.data(), folded.size());
}

bool LikeFilter::searchesWithin() const
{
    return segments_.size() > 2 && std::any_of(segments_.begin() + 1, segments_.end() - 1, [](const Segment &s) {
               return !s.text.isEmpty();
           });
}

bool LikeFilter::matchesAnything() const
{
    return segments_.size() > 1
           && std::all_of(segments_.begin(), segments_.end(), [](const Segment &s) { return s.text.isEmpty(); });
}

bool LikeFilter::narrows(const LikeFilter &wider) const
{
    // wider = S0 * S1 * ... * Sk-1 * (its last run empty); this must be
    // S0 * ... * Sk-2 * Sk-1 followed by anything: a value matching this
    // then matches wider, whose last run takes all that follows Sk-1.
    const auto &w = wider.segments_;
    const size_t k = w.size() - 1;
    if (caseInsensitive_ != wider.caseInsensitive_ || k == 0 || !w.back().text.isEmpty() || segments_.size() < k)
        return false;
    const auto same = [](const Segment &a, const Segment &b) { return a.text == b.text && a.any == b.any; };
    for (size_t i = 0; i + 1 < k; ++i) {
        if (!same(segments_[i], w[i]))
            return false;
    }
    const Segment &last = w[k - 1];
    const Segment &mine = segments_[k - 1];
    if (!mine.text.startsWith(last.text) || !std::equal(last.any.begin(), last.any.end(), mine.any.begin()))
        return false;
    // The same pattern again is no narrowing: it gets a full pass.
    const bool samePattern = segments_.size() == k + 1 && same(mine, last) && segments_.back().text.isEmpty();
    return !samePattern;
}

bool parseFilterExpression(const QString &expression, QString *column, QString *pattern)
{
    const qsizetype eq = expression.indexOf(u'=');
    if (eq <= 0)
        return false;
    const QString name = expression.left(eq).trimmed();
    const QString rest = expression.mid(eq + 1).trimmed();
    if (name.isEmpty() || rest.size() < 2 || !rest.startsWith(u'\'') || !rest.endsWith(u'\''))
        return false;
    QString value;
    for (qsizetype i = 1; i < rest.size() - 1; ++i) {
        if (rest[i] == u'\'') {
            if (i + 1 < rest.size() - 1 && rest[i + 1] == u'\'') {
                value += u'\'';
                ++i;
                continue;
            }
            return false; // a lone quote inside: not one quoted string
        }
        value += rest[i];
    }
    *column = name;
    *pattern = value;
    return true;
}

} // namespace brevant::data
