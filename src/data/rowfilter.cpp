#include "data/rowfilter.h"
#include "data/field.h"

#include <QThread>
#include <algorithm>
#include <cstdlib>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <mutex>
#include <new>
#include <stop_token>
#include <thread>

#include <sys/mman.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brevant::data {
namespace {

// A slice of a pass is worth handing to another thread from this many rows on.
constexpr size_t kRowsPerSlice = 25000;
// Threads of one pass at most, however many cores: beyond, the memory the
// rows are read from is the limit.
constexpr size_t kMaxThreads = 8;
// Slices a thread has to take on average: on a busy machine a thread may
// wait long for a core, and the others then take what it has not begun.
constexpr size_t kSlicesPerThread = 4;
constexpr size_t kMaxSlices = kMaxThreads * kSlicesPerThread;

// Threads kept for the program's life, so that a keystroke over a long list
// starts none. A pass is split into slices that the threads and the caller
// take in turn; slices left when a thread could not be started are taken by
// the others, down to the caller alone.
class PassPool {
public:
    static PassPool &instance()
    {
        static PassPool pool;
        return pool;
    }

    // Runs slice(0) ... slice(slices - 1), each once, on up to `threads`
    // threads, the caller's included, and returns when all have ended.
    // `slice` must not throw.
    void run(size_t slices, size_t threads, const std::function<void(size_t)> &slice)
    {
        const std::lock_guard oneAtATime(running_);
        Pass pass{slice, slices};
        {
            const std::lock_guard lock(mutex_);
            grow(std::min(slices, threads) - 1);
            pass_ = &pass;
            ++generation_;
        }
        wake_.notify_all();
        pass.work();
        std::unique_lock lock(mutex_);
        pass_ = nullptr; // a thread waking only now finds nothing to do
        idle_.wait(lock, [&] { return busy_ == 0; });
    }

private:
    struct Pass {
        const std::function<void(size_t)> &slice;
        size_t slices;
        std::atomic<size_t> next{0};
        void work()
        {
            for (size_t p; (p = next.fetch_add(1, std::memory_order_relaxed)) < slices;)
                slice(p);
        }
    };

    PassPool() = default;

    // Under mutex_.
    void grow(size_t wanted)
    {
        while (threads_.size() < wanted) {
            try {
                threads_.emplace_back([this](std::stop_token stop) { serve(stop); });
            } catch (...) {
                return; // no more threads now: those there take the slices
            }
        }
    }

    void serve(std::stop_token stop)
    {
        std::unique_lock lock(mutex_);
        quint64 seen = generation_;
        for (;;) {
            if (!wake_.wait(lock, stop, [&] { return generation_ != seen; }))
                return;
            seen = generation_;
            Pass *pass = pass_;
            if (!pass)
                continue;
            ++busy_;
            lock.unlock();
            pass->work();
            lock.lock();
            if (--busy_ == 0)
                idle_.notify_all();
        }
    }

    std::mutex running_; // one pass at a time
    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::condition_variable idle_;
    Pass *pass_ = nullptr;
    quint64 generation_ = 0;
    int busy_ = 0;
    // Last, so that at exit each is stopped and joined before the rest goes.
    std::vector<std::jthread> threads_;
};

size_t passThreads() { return std::min(size_t(std::max(1, QThread::idealThreadCount())), kMaxThreads); }

// Slices a pass over `count` rows is split into: a long list is split over
// the machine's cores.
size_t slicesFor(size_t count)
{
    const size_t threads = passThreads();
    if (threads < 2)
        return 1;
    return std::max<size_t>(1, std::min(count / kRowsPerSlice, threads * kSlicesPerThread));
}

// Runs slice(0) ... slice(slices - 1), on the pool's threads when there are
// several, and raises the first error a slice raised.
void runSlices(size_t slices, const std::function<void(size_t)> &slice)
{
    if (slices < 2) {
        slice(0);
        return;
    }
    std::vector<std::exception_ptr> errors(slices);
    PassPool::instance().run(slices, passThreads(), [&](size_t p) {
        try {
            slice(p);
        } catch (...) {
            errors[p] = std::current_exception();
        }
    });
    for (const std::exception_ptr &e : errors) {
        if (e)
            std::rethrow_exception(e);
    }
}

// The rows kept, in order, into `kept`, which holds `count` places or more:
// keep(k) gives the row (>= 0) that candidate `k` keeps, or -1. Returns how
// many were kept.
template <typename Keep>
size_t keepMatching(size_t count, const Keep &keep, int *kept)
{
    const size_t slices = slicesFor(count);
    std::vector<size_t> found(slices);
    runSlices(slices, [&](size_t p) {
        const size_t from = count * p / slices, to = count * (p + 1) / slices;
        size_t out = from;
        for (size_t k = from; k < to; ++k) {
            if (const int row = keep(k); row >= 0)
                kept[out++] = row;
        }
        found[p] = out - from;
    });
    size_t total = found[0];
    for (size_t p = 1; p < slices; ++p) {
        std::memmove(kept + total, kept + count * p / slices, found[p] * sizeof(int));
        total += found[p];
    }
    return total;
}

} // namespace

// ---- TextColumn ---------------------------------------------------------------

namespace {
constexpr size_t kBlockBytes = size_t(2) << 20;
constexpr size_t kBlocksPerSlice = 64; // 128 MiB of texts a slice at most
static_assert(kMaxSlices * kBlocksPerSlice <= (size_t(1) << 11), "a block is numbered in 11 bits");
constexpr size_t kHugePage = size_t(2) << 20;

// Writes the characters of `v` that are ASCII, folded when `folded`, one
// byte each; returns how many it wrote (it stops at the first beyond ASCII).
size_t narrowAscii(const char16_t *v, size_t n, char *out, bool folded)
{
    size_t k = 0;
#if defined(__SSE2__)
    // Eight characters a step: most texts are ASCII throughout.
    const __m128i beyond = _mm_set1_epi16(short(0xFF80));
    const __m128i zero = _mm_setzero_si128();
    const __m128i beforeA = _mm_set1_epi16(short('A' - 1)), afterZ = _mm_set1_epi16(short('Z' + 1));
    const __m128i toSmall = _mm_set1_epi16(folded ? short(0x20) : short(0));
    for (; k + 8 <= n; k += 8) {
        __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(v + k));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(c, beyond), zero)) != 0xFFFF)
            break;
        const __m128i capital = _mm_and_si128(_mm_cmpgt_epi16(c, beforeA), _mm_cmplt_epi16(c, afterZ));
        c = _mm_or_si128(c, _mm_and_si128(capital, toSmall));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out + k), _mm_packus_epi16(c, c));
    }
#endif
    for (; k < n && v[k] < 128; ++k)
        out[k] = char(folded && char16_t(v[k] - u'A') < 26 ? v[k] + 32 : v[k]);
    return k;
}

} // namespace

void TextColumn::Free::operator()(void *p) const { std::free(p); }

template <typename T>
TextColumn::Memory<T> TextColumn::allocate(size_t count)
{
    // Whole huge pages: a few faults instead of one every 4 KiB.
    const size_t bytes = (count * sizeof(T) + kHugePage - 1) & ~(kHugePage - 1);
    void *p = std::aligned_alloc(kHugePage, bytes);
    if (!p)
        throw std::bad_alloc();
#if defined(MADV_HUGEPAGE)
    madvise(p, bytes, MADV_HUGEPAGE); // only advice: without it, plain pages
#endif
    return Memory<T>(static_cast<T *>(p));
}

void TextColumn::clear()
{
    spans_.reset();
    rows_ = 0;
    blocks_.clear();
    built_ = false;
}

bool TextColumn::build(const RowStore &rows, quint64 rowsVersion, const Field &field, bool folded)
{
    clear();
    const size_t count = rows.size();
    const size_t slices = slicesFor(count);
    const int f = field.index();
    std::vector<char> fits(slices, 1);
    try {
        spans_ = allocate<Span>(count);
        blocks_.resize(slices * kBlocksPerSlice);
        runSlices(slices, [&](size_t p) {
            size_t block = p * kBlocksPerSlice - 1, used = kBlockBytes, room = kBlockBytes;
            char *at = nullptr;
            QString converted;
            for (size_t i = count * p / slices, to = count * (p + 1) / slices; i < to; ++i) {
                QStringView text;
                if (!rows.text(i, f, &text)) {
                    // A value of another type is matched by its text form.
                    converted = field.fitted(fromRowValue(field.type(), rows.held(i, f))).toString();
                    text = converted;
                }
                const auto n = size_t(text.size());
                const size_t most = 2 * n + 1; // two bytes a character, one to align them
                // After a text that had a block of its own, the next takes a new one.
                if (used + most > room || used > kOffsetMask) {
                    if (++block == (p + 1) * kBlocksPerSlice || n >= kWide) {
                        fits[p] = 0;
                        return;
                    }
                    room = std::max(kBlockBytes, most);
                    blocks_[block] = allocate<char>(room);
                    at = blocks_[block].get();
                    used = 0;
                }
                const auto *v = reinterpret_cast<const char16_t *>(text.utf16());
                char *out = at + used;
                size_t k = narrowAscii(v, n, out, folded);
                for (; k < n; ++k) {
                    const char16_t c = folded ? LikeFilter::foldCharacter(v[k]) : v[k];
                    if (c > 0xFF)
                        break;
                    out[k] = char(c);
                }
                const auto place = std::uint32_t((block << kBlockShift) | used);
                if (k == n) {
                    spans_[i] = Span{place, std::uint32_t(n)};
                    used += n;
                    continue;
                }
                used += used & 1;
                auto *wide = reinterpret_cast<char16_t *>(at + used);
                for (k = 0; k < n; ++k)
                    wide[k] = folded ? LikeFilter::foldCharacter(v[k]) : v[k];
                spans_[i] = Span{std::uint32_t((block << kBlockShift) | used), std::uint32_t(n) | kWide};
                used += 2 * n;
            }
        });
    } catch (const std::bad_alloc &) {
        fits[0] = 0; // the rows are read in place instead
    }
    if (std::find(fits.begin(), fits.end(), 0) != fits.end()) {
        clear();
        return false;
    }
    rows_ = count;
    built_ = true;
    version_ = rowsVersion;
    field_ = f;
    folded_ = folded;
    return true;
}

void RowFilter::setPattern(const QString &column, const QString &pattern, bool caseInsensitive)
{
    matcher_ = std::make_shared<const LikeFilter>(pattern, caseInsensitive);
    column_ = column;
}

void RowFilter::clear()
{
    matcher_.reset();
    column_.clear();
    clearMatches();
}

void RowFilter::clearMatches()
{
    hideAll(); // the lists keep their room for the next rows
    texts_.clear();
}

void RowFilter::hideAll()
{
    visible_.clear();
    applied_.reset();
}

void RowFilter::insertShown(int at, int store)
{
    for (int &v : visible_) {
        if (v >= store)
            ++v;
    }
    visible_.insert(visible_.begin() + at, store);
    applied_.reset();
}

void RowFilter::removeShown(int at)
{
    const int store = visible_[size_t(at)];
    visible_.erase(visible_.begin() + at);
    for (int &v : visible_) {
        if (v > store)
            --v;
    }
    applied_.reset();
}

void RowFilter::apply(const RowStore &rows, quint64 rowsVersion, const Field &field)
{
    const int f = field.index();
    const bool narrowing =
        applied_ && appliedVersion_ == rowsVersion && appliedField_ == f && matcher_ && matcher_->narrows(*applied_);
    // Until this pass ends, the list is no result to narrow (a pass may throw).
    applied_.reset();
    if (!matcher_) {
        visible_.clear();
        return;
    }
    if (!narrowing && matcher_->matchesAnything()) {
        visible_.resize(rows.size());
        for (size_t i = 0; i < rows.size(); ++i)
            visible_[i] = int(i);
    } else {
        const bool folded = matcher_->ignoresCase();
        // The texts are set aside for a pattern that looks into them; one
        // that only looks at their start reads less of the rows themselves.
        if (!texts_.holds(rowsVersion, f, folded, rows.size()) && matcher_->searchesWithin())
            texts_.build(rows, rowsVersion, field, folded);
        const LikeFilter &m = *matcher_;
        // Kept into a second list, which keeps its room from one pass to the
        // next as the first does: a long list is neither allocated nor its
        // pages touched anew on every key. The rows shown stay as they were
        // should the pass fail.
        const auto pass = [&](const auto &matches) {
            size_t kept = 0;
            if (narrowing) {
                spare_.resize(visible_.size());
                kept = keepMatching(
                    visible_.size(), [&](size_t k) { return matches(size_t(visible_[k])) ? visible_[k] : -1; },
                    spare_.data());
            } else {
                spare_.resize(rows.size());
                kept = keepMatching(
                    rows.size(), [&](size_t i) { return matches(i) ? int(i) : -1; }, spare_.data());
            }
            spare_.resize(kept);
            visible_.swap(spare_);
        };
        if (texts_.holds(rowsVersion, f, folded, rows.size())) {
            const auto narrow = [&m](std::string_view t) { return m.matchesFolded(t); };
            const auto wide = [&m](std::u16string_view t) { return m.matchesFolded(t); };
            pass([&](size_t i) { return texts_.visit(i, narrow, wide); });
        } else {
            // Texts too long to be kept aside are matched where the rows hold them.
            pass([&](size_t i) {
                QStringView text;
                QString converted;
                if (!rows.text(i, f, &text)) {
                    converted = field.fitted(fromRowValue(field.type(), rows.held(i, f))).toString();
                    text = converted;
                }
                return m.matches(text);
            });
        }
    }
    applied_ = matcher_;
    appliedVersion_ = rowsVersion;
    appliedField_ = f;
}

} // namespace brevant::data
