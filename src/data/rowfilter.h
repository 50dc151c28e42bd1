#pragma once

#include "data/pattern.h"
#include "data/rowstore.h"

#include <QVariant>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace brevant::data {

class Field;

// The texts of one field of every row as a filter compares them (folded
// when it ignores case), side by side in a few large blocks: a pass reads
// them in order and never the rows themselves. A text whose folded
// characters are all below 256 takes one byte a character, another two.
// Made for a version of the rows, never changed: any change to the rows
// makes it useless.
class TextColumn {
public:
    // Whether it holds the texts of these rows, this field and folding.
    bool holds(quint64 rowsVersion, int field, bool folded, size_t rows) const
    {
        return built_ && version_ == rowsVersion && field_ == field && folded_ == folded && rows_ == rows;
    }
    // Reads every row's text anew; false, and nothing held, when the texts
    // are too long to be held so (the caller reads the rows instead).
    bool build(const RowStore &rows, quint64 rowsVersion, const Field &field, bool folded);
    void clear();

    // Calls narrow(std::string_view) or wide(std::u16string_view) with row `row`'s text.
    template <typename Narrow, typename Wide>
    bool visit(size_t row, const Narrow &narrow, const Wide &wide) const
    {
        const Span s = spans_[row];
        const char *at = blocks_[s.at >> kBlockShift].get() + (s.at & kOffsetMask);
        if (s.size & kWide)
            return wide(std::u16string_view(reinterpret_cast<const char16_t *>(at), s.size & ~kWide));
        return narrow(std::string_view(at, s.size));
    }

private:
    // Where a row's text is: the block in the top bits of `at`, the offset in
    // it below; the characters in `size`, kWide set for two bytes each.
    struct Span {
        std::uint32_t at;
        std::uint32_t size;
    };
    static constexpr unsigned kBlockShift = 21; // blocks of 2 MiB; a longer text has one of its own
    static constexpr std::uint32_t kOffsetMask = (std::uint32_t(1) << kBlockShift) - 1;
    static constexpr std::uint32_t kWide = std::uint32_t(1) << 31;

    struct Free {
        void operator()(void *p) const;
    };
    template <typename T>
    using Memory = std::unique_ptr<T[], Free>;
    // Room for `count` items, in huge pages where the system gives them.
    template <typename T>
    static Memory<T> allocate(size_t count);

    Memory<Span> spans_;
    size_t rows_ = 0;
    // Each slice of the pass that builds it fills blocks of its own: those
    // from slice * kBlocksPerSlice on.
    std::vector<Memory<char>> blocks_;
    bool built_ = false;
    quint64 version_ = 0;
    int field_ = -1;
    bool folded_ = false;
};

// The client-side filter of a dataset: which of its rows hold a value in
// one field that matches a pattern (LikeFilter), kept as the list of rows
// shown. A pattern that only narrows the one before (a character typed on)
// is matched against the previous matches alone, while the rows and the
// field are unchanged.
class RowFilter {
public:
    // The field is named, not numbered: a read may make the fields anew.
    void setPattern(const QString &column, const QString &pattern, bool caseInsensitive);
    void clear();
    bool isSet() const { return matcher_ != nullptr; }
    const QString &column() const { return column_; }

    // Keeps the rows whose value in `field` (the filtered one) passes.
    // `rowsVersion` changes whenever the rows do.
    void apply(const RowStore &rows, quint64 rowsVersion, const Field &field);
    // The store indexes of the rows shown, in order.
    const std::vector<int> &visible() const { return visible_; }
    // No row is shown until the next apply, which reads every row; the
    // texts kept of the rows go too (the rows are going).
    void clearMatches();
    // No row is shown, as by clearMatches, but the texts kept of the rows
    // stay for the next apply over the same rows (the filter is off).
    void hideAll();
    // A row new in the store at `store` shows as row `at`, whatever the
    // pattern says; the rows stored after it moved on by one.
    void insertShown(int at, int store);
    // Shown row `at` is gone from the store.
    void removeShown(int at);

private:
    std::shared_ptr<const LikeFilter> matcher_;
    QString column_;
    std::vector<int> visible_;
    std::vector<int> spare_; // room for the next pass's list
    // The pattern, rows and field that visible_ is the result of; none once
    // the list no longer is a result of the pattern alone.
    std::shared_ptr<const LikeFilter> applied_;
    quint64 appliedVersion_ = 0;
    int appliedField_ = -1;
    TextColumn texts_;
};

} // namespace brevant::data
