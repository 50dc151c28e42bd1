#include "data/rowfilter.h"
#include "data/field.h"

#include <QThread>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

namespace brevant::data {
namespace {

// A slice of a pass is worth a thread of its own from this many rows on.
constexpr size_t kRowsPerSlice = 50000;
// Slices of one pass at most, however many cores: beyond, the memory the
// rows are read from is the limit.
constexpr size_t kMaxSlices = 8;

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

    // Runs slice(0) ... slice(slices - 1), each once, and returns when all have
    // ended. `slice` must not throw.
    void run(size_t slices, const std::function<void(size_t)> &slice)
    {
        const std::lock_guard oneAtATime(running_);
        Pass pass{slice, slices};
        {
            const std::lock_guard lock(mutex_);
            grow(slices - 1);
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

// The rows kept, in order: keep(k, scratch) gives the row (>= 0) that
// candidate `k` of `count` keeps, or -1; `scratch` is room for a converted
// text. A long list is split over the machine's cores.
template <typename Keep>
std::vector<int> keepMatching(size_t count, const Keep &keep)
{
    const size_t cores = size_t(std::max(1, QThread::idealThreadCount()));
    const size_t slices = std::min({count / kRowsPerSlice, cores, kMaxSlices});
    const auto pass = [&](size_t from, size_t to, std::vector<int> &out) {
        QString scratch;
        for (size_t k = from; k < to; ++k) {
            if (const int row = keep(k, scratch); row >= 0)
                out.push_back(row);
        }
    };
    std::vector<int> kept;
    if (slices < 2) {
        pass(0, count, kept);
        return kept;
    }
    std::vector<std::vector<int>> found(slices);
    std::vector<std::exception_ptr> errors(slices);
    PassPool::instance().run(slices, [&](size_t p) {
        try {
            pass(count * p / slices, count * (p + 1) / slices, found[p]);
        } catch (...) {
            errors[p] = std::current_exception();
        }
    });
    for (const std::exception_ptr &e : errors) {
        if (e)
            std::rethrow_exception(e);
    }
    size_t total = 0;
    for (const auto &f : found)
        total += f.size();
    kept = std::move(found[0]);
    kept.reserve(total);
    for (size_t p = 1; p < slices; ++p)
        kept.insert(kept.end(), found[p].begin(), found[p].end());
    return kept;
}

} // namespace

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
        // Texts are matched where the rows hold them, folded as they are read
        // when the filter ignores case: nothing is built before the first pass.
        const auto matches = [&](size_t i, QString &converted) {
            QStringView text;
            if (!rows.text(i, f, &text)) {
                // A value of another type is matched by its text form.
                converted = field.fitted(fromRowValue(field.type(), rows.held(i, f))).toString();
                text = converted;
            }
            return matcher_->matches(text);
        };
        if (narrowing) {
            visible_ = keepMatching(visible_.size(), [&](size_t k, QString &converted) {
                return matches(size_t(visible_[k]), converted) ? visible_[k] : -1;
            });
        } else {
            visible_ = keepMatching(rows.size(),
                                    [&](size_t i, QString &converted) { return matches(i, converted) ? int(i) : -1; });
        }
    }
    applied_ = matcher_;
    appliedVersion_ = rowsVersion;
    appliedField_ = f;
}

} // namespace brevant::data
