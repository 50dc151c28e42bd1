#pragma once

#include "data/value.h"

#include <QStringView>
#include <QVariant>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace brevant::data {

// The rows of a dataset, in order.
//
// Rows read from the server are packed: each is one run of bytes in large
// blocks shared by all of them (the text of a string cell as UTF-16, a
// number in 8 bytes), so that a list of a million rows costs a few hundred
// allocations instead of several per row, takes less memory than the
// server's texts as strings, is released at once, and can be filtered by
// reading each row's text in place. A row that is edited or made new is
// unpacked into QVariants once ("live") and stays so.
//
// Values come out as the dataset holds them (see rowValueFromWireText).
class RowStore {
public:
    using LiveRow = std::unique_ptr<QVariant[]>;
    // One cell of a row read from the server, in the server's text form;
    // `text` null for SQL NULL (and for a field no column fills).
    struct WireCell {
        const char *text = nullptr;
        int length = 0;
    };

    RowStore() = default;
    RowStore(RowStore &&other) noexcept { swap(other); }
    RowStore &operator=(RowStore &&other) noexcept
    {
        RowStore gone(std::move(*this));
        swap(other);
        return *this;
    }
    ~RowStore();
    void swap(RowStore &other) noexcept;

    // Empties the store for rows of these field types.
    void reset(std::vector<FieldType> types);
    void clear();
    const std::vector<FieldType> &types() const { return types_; }
    size_t size() const { return slots_.size(); }
    bool empty() const { return slots_.empty(); }
    void reserve(size_t rows) { slots_.reserve(rows); }

    // Appends a row read from the server, one cell per field.
    void appendWire(const WireCell *cells);
    void insertLive(size_t at, LiveRow row);
    void erase(size_t at);

    // A cell's value as held.
    QVariant held(size_t row, int field) const;
    // The text of a string cell in place: true unless the cell holds no
    // text (NULL, a number, a date), which the caller then converts. Inline:
    // a filter pass asks it of every row.
    bool text(size_t row, int field, QStringView *out) const
    {
        const Slot &s = slots_[row];
        if (!s.packed)
            return liveText(s.live[field], out);
        const Packed p{s.packed, types_.size()};
        const auto f = size_t(field);
        if (types_[f] != FieldType::String || p.kind(f) != Value)
            return false;
        *out = QStringView(reinterpret_cast<const char16_t *>(p.cell(f)), qsizetype(p.length(f) / 2));
        return true;
    }
    // A copy of a row's values.
    LiveRow copy(size_t row) const;
    // The row's values for editing: a packed row is unpacked first.
    QVariant *live(size_t row);
    // Replaces a row's values.
    void replace(size_t row, LiveRow values);

private:
    enum Kind : std::uint8_t {
        Null = 0,
        Value = 1,
        NoDate = 2, // a date the field cannot hold: a null QDate or QDateTime, not SQL NULL
    };
    // A packed row: the end of each cell (bytes after the header), the kind
    // of each cell, padding to four bytes, then the cells. Every cell takes
    // an even number of bytes, so a text starts where char16_t may be read.
    struct Packed {
        const std::byte *row;
        size_t fields;

        static size_t headerBytes(size_t fields) { return (fields * 5 + 3) & ~size_t(3); }
        std::uint32_t end(size_t f) const
        {
            std::uint32_t e;
            std::memcpy(&e, row + f * 4, 4);
            return e;
        }
        std::uint32_t begin(size_t f) const { return f == 0 ? 0 : end(f - 1); }
        Kind kind(size_t f) const { return Kind(std::to_integer<std::uint8_t>(row[fields * 4 + f])); }
        const std::byte *cell(size_t f) const { return row + headerBytes(fields) + begin(f); }
        size_t length(size_t f) const { return end(f) - begin(f); }
        template <typename T>
        T number(size_t f) const
        {
            T v;
            std::memcpy(&v, cell(f), sizeof v);
            return v;
        }
    };
    struct Slot {
        const std::byte *packed = nullptr; // null for a live row
        LiveRow live;
    };
    std::byte *allocate(size_t bytes);
    static bool liveText(const QVariant &value, QStringView *out);

    std::vector<FieldType> types_;
    std::vector<Slot> slots_;
    std::vector<std::unique_ptr<std::byte[]>> blocks_;
    std::byte *free_ = nullptr;
    std::byte *blockEnd_ = nullptr;
    size_t lastBlockSize_ = 0;
};

} // namespace brevant::data
