#include "data/rowfilter.h"
#include "data/field.h"

#include <QThread>
#include <algorithm>
#include <exception>
#include <thread>

namespace brevant::data {
namespace {

// The rows kept, in order: keep(k, scratch) gives the row (>= 0) that
// candidate `k` of `count` keeps, or -1; `scratch` is room for a converted
// text. A long list is split over the machine's cores.
template <typename Keep>
std::vector<int> keepMatching(size_t count, const Keep &keep)
{
    constexpr size_t kRowsPerThread = 50000;
    const size_t threads =
        std::min<size_t>({count / kRowsPerThread, size_t(std::max(1, QThread::idealThreadCount())), 8});
    const auto pass = [&](size_t from, size_t to, std::vector<int> &out) {
        QString scratch;
        for (size_t k = from; k < to; ++k) {
            if (const int row = keep(k, scratch); row >= 0)
                out.push_back(row);
        }
    };
    std::vector<int> kept;
    if (threads < 2) {
        pass(0, count, kept);
        return kept;
    }
    std::vector<std::vector<int>> parts(threads);
    std::vector<std::exception_ptr> errors(threads);
    std::vector<std::thread> workers;
    const auto bounds = [&](size_t t) { return count * t / threads; };
    for (size_t t = 1; t < threads; ++t) {
        workers.emplace_back([&, t] {
            try {
                pass(bounds(t), bounds(t + 1), parts[t]);
            } catch (...) {
                errors[t] = std::current_exception();
            }
        });
    }
    try {
        pass(0, bounds(1), parts[0]);
    } catch (...) {
        errors[0] = std::current_exception();
    }
    for (std::thread &w : workers)
        w.join();
    for (const std::exception_ptr &e : errors) {
        if (e)
            std::rethrow_exception(e);
    }
    size_t total = 0;
    for (const auto &p : parts)
        total += p.size();
    kept = std::move(parts[0]);
    kept.reserve(total);
    for (size_t t = 1; t < threads; ++t)
        kept.insert(kept.end(), parts[t].begin(), parts[t].end());
    return kept;
}

} // namespace

void RowFilter::setPattern(int field, const QString &pattern, bool caseInsensitive)
{
    matcher_ = std::make_shared<const LikeFilter>(pattern, caseInsensitive);
    field_ = field;
}

void RowFilter::clear()
{
    matcher_.reset();
    applied_.reset();
    field_ = -1;
}

void RowFilter::apply(const RowStore &rows, quint64 rowsVersion, const Field &field, std::vector<int> &visible)
{
    const bool narrowing = applied_ && appliedVersion_ == rowsVersion && appliedField_ == field_ && matcher_
                           && matcher_->narrows(*applied_);
    applied_ = matcher_;
    appliedVersion_ = rowsVersion;
    appliedField_ = field_;
    if (!matcher_) {
        visible.clear();
        return;
    }
    if (!narrowing && matcher_->matchesAnything()) {
        visible.resize(rows.size());
        for (size_t i = 0; i < rows.size(); ++i)
            visible[i] = int(i);
        return;
    }
    // Texts are matched where the rows hold them, folded as they are read
    // when the filter ignores case: nothing is built before the first pass.
    const auto matches = [&](size_t i, QString &converted) {
        QStringView text;
        if (!rows.text(i, field_, &text)) {
            // A value of another type is matched by its text form.
            converted = field.fitted(fromRowValue(field.type(), rows.held(i, field_))).toString();
            text = converted;
        }
        return matcher_->matches(text);
    };
    if (narrowing) {
        const std::vector<int> previous = std::move(visible);
        visible = keepMatching(previous.size(), [&](size_t k, QString &converted) {
            return matches(size_t(previous[k]), converted) ? previous[k] : -1;
        });
    } else {
        visible = keepMatching(rows.size(),
                               [&](size_t i, QString &converted) { return matches(i, converted) ? int(i) : -1; });
    }
}

} // namespace brevant::data
