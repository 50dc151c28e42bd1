/*
 * Keeps a dataset's rows in one of two forms per slot: packed rows built from server text into
 * shared byte blocks, and live rows held as QVariant arrays. reset must set the field types before
 * appendWire, because every packed row's layout follows types_. appendWire reserves a worst-case
 * run with allocate, writes each cell and its end offset and kind, then hands the unused tail
 * back. held and text read a packed row in place. live and replace switch a slot to QVariants for
 * good. Packed bytes are released only by clear or destruction.
 */
#include "data/rowstore.h"
#include "data/errors.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

namespace brevant::data {
namespace {

// Block sizes double from 4096 bytes (8192, 16384, and so on) and stop at 1 MiB.
constexpr size_t kFirstBlock = 4096;
constexpr size_t kLargestBlock = size_t(1) << 20;

// Bytes a cell may take at most.
size_t cellCapacity(FieldType type, const RowStore::WireCell &c)
{
    // A NULL cell writes no bytes, so its end offset equals the previous one.
    if (!c.text)
        return 0;
    switch (type) {
    case FieldType::String: return size_t(c.length) * 2; // no more UTF-16 units than UTF-8 bytes
    // A boolean is kept as a uint16, which keeps every cell even-sized. Numbers and dates take 8
    // bytes (qint64 or double).
    case FieldType::Boolean: return 2;
    default: return 8;
    }
}

// Writes a server text as UTF-16 at `out`; returns the units written.
size_t writeText(const char *text, int length, char16_t *out)
{
    int i = 0;
    for (; i < length; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80)
            break;
        out[i] = c;
    }
    // For "abc" with length 3, all three bytes are ASCII and 3 units are returned without building
    // a QString.
    if (i == length)
        return size_t(length);
    // Beyond ASCII: read as a string is read, malformed bytes included.
    const QString s = QString::fromUtf8(text, length);
    // This overwrites the ASCII units already written. fromUtf8 gives no more units than length,
    // so it stays within the capacity counted for the cell.
    std::memcpy(out, s.utf16(), size_t(s.size()) * 2);
    return size_t(s.size());
}

} // namespace

RowStore::~RowStore() = default;

void RowStore::swap(RowStore &other) noexcept
{
    std::swap(types_, other.types_);
    std::swap(slots_, other.slots_);
    std::swap(blocks_, other.blocks_);
    std::swap(free_, other.free_);
    std::swap(blockEnd_, other.blockEnd_);
    std::swap(lastBlockSize_, other.lastBlockSize_);
}

void RowStore::reset(std::vector<FieldType> types)
{
    // Rows packed for the old types are dropped before the new layout applies.
    clear();
    types_ = std::move(types);
}

void RowStore::clear()
{
    slots_.clear();
    // Releases the slot array itself, not just its elements.
    slots_.shrink_to_fit();
    blocks_.clear();
    free_ = blockEnd_ = nullptr;
    lastBlockSize_ = 0;
}

std::byte *RowStore::allocate(size_t bytes)
{
    // A row of no fields still has a place: a null one marks a live row.
    bytes = std::max<size_t>(4, (bytes + 3) & ~size_t(3));
    // Whatever is left in the current block is abandoned once a new block is taken.
    if (size_t(blockEnd_ - free_) < bytes) {
        // Blocks grow with the list: a short list stays small, a long one
        // takes few allocations.
        const size_t next = blocks_.empty() ? kFirstBlock : std::min(kLargestBlock, 2 * lastBlockSize_);
        // A row larger than the next block size gets a block of exactly its size.
        const size_t size = std::max(next, bytes);
        blocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(size));
        lastBlockSize_ = size;
        free_ = blocks_.back().get();
        blockEnd_ = free_ + size;
    }
    std::byte *at = free_;
    free_ += bytes;
    return at;
}

void RowStore::appendWire(const WireCell *cells)
{
    const size_t n = types_.size();
    const size_t header = Packed::headerBytes(n);
    size_t capacity = header;
    for (size_t f = 0; f < n; ++f)
        capacity += cellCapacity(types_[f], cells[f]);
    // Cell end offsets are stored as uint32, so a larger row could not be described.
    if (capacity > std::numeric_limits<std::uint32_t>::max())
        throw DatasetError(QStringLiteral("Un rand mai mare de 4 GiB nu poate fi tinut in memorie"));
    std::byte *row = allocate(capacity);
    // A cell that cannot be read (a date in another style) leaves no part of its row.
    struct Undo {
        std::byte *&free, *row;
        bool done = false;
        // While done is false (a reading threw, or push_back failed), free_ is rolled back to the
        // row's start, reclaiming its room.
        ~Undo()
        {
            if (!done)
                free = row;
        }
    } undo{free_, row};
    // Header layout: n four-byte ends, then n kind bytes. For two fields, headerBytes is (10+3)&~3
    // = 12.
    std::byte *kinds = row + n * 4;
    std::byte *at = row + header;
    for (size_t f = 0; f < n; ++f) {
        const WireCell &c = cells[f];
        Kind kind = Value;
        if (!c.text) {
            kind = Null;
        } else if (types_[f] == FieldType::String) {
            at += writeText(c.text, c.length, reinterpret_cast<char16_t *>(at)) * 2;
        } else {
            // The same readings as rowValueFromWireText, without a QVariant.
            const auto put = [&at](const auto &v) {
                std::memcpy(at, &v, sizeof v);
                at += sizeof v;
            };
            switch (types_[f]) {
            case FieldType::Integer: put(wireInteger(c.text, c.length)); break;
            case FieldType::Float: put(wireFloat(c.text, c.length)); break;
            case FieldType::Boolean: put(std::uint16_t(wireBoolean(c.text, c.length))); break;
            case FieldType::Date:
            case FieldType::DateTime: {
                const auto x =
                    types_[f] == FieldType::Date ? wireJulianDay(c.text, c.length) : wireWallClockMs(c.text, c.length);
                if (x)
                    put(qint64(*x));
                else
                    kind = NoDate;
                break;
            }
            case FieldType::String: break;
            }
        }
        kinds[f] = std::byte(kind);
        // Offsets count from the end of the header. A string "ab" followed by an integer records
        // ends 4 and 12.
        const auto end = std::uint32_t(at - (row + header));
        std::memcpy(row + f * 4, &end, 4);
    }
    // The texts were given room for the worst case: the rest goes back.
    free_ = row + ((size_t(at - row) + 3) & ~size_t(3));
    // The row becomes visible only here. The Undo stays armed if push_back throws.
    slots_.push_back(Slot{row, nullptr});
    undo.done = true;
}

void RowStore::insertLive(size_t at, LiveRow row)
{
    slots_.insert(slots_.begin() + long(at), Slot{nullptr, std::move(row)});
}

void RowStore::erase(size_t at) { slots_.erase(slots_.begin() + long(at)); }

QVariant RowStore::held(size_t row, int field) const
{
    const Slot &s = slots_[row];
    if (!s.packed)
        return s.live[field];
    const Packed p{s.packed, types_.size()};
    const auto f = size_t(field);
    switch (p.kind(f)) {
    case Null: return {};
    case NoDate:
        return types_[f] == FieldType::Date ? QVariant(QMetaType::fromType<QDate>())
                                            : QVariant(QMetaType::fromType<QDateTime>());
    case Value: break;
    }
    switch (types_[f]) {
    case FieldType::String:
        if (p.length(f) == 0)
            return QString::fromUtf8("", 0); // empty as a text read from the server is, not null
        // Length is in bytes, so half of it is the number of UTF-16 units.
        return QString(reinterpret_cast<const QChar *>(p.cell(f)), qsizetype(p.length(f) / 2));
    case FieldType::Integer: return p.number<qlonglong>(f);
    case FieldType::Float: return p.number<double>(f);
    case FieldType::Boolean: return p.number<std::uint16_t>(f) != 0;
    case FieldType::Date: return QDate::fromJulianDay(p.number<qint64>(f));
    case FieldType::DateTime: return QDateTime::fromMSecsSinceEpoch(p.number<qint64>(f), Qt::UTC);
    }
    return {};
}

bool RowStore::liveText(const QVariant &value, QStringView *out)
{
    if (value.metaType() != QMetaType::fromType<QString>())
        return false;
    *out = *static_cast<const QString *>(value.constData());
    return true;
}

RowStore::LiveRow RowStore::copy(size_t row) const
{
    LiveRow values(new QVariant[types_.size()]);
    for (size_t f = 0; f < types_.size(); ++f)
        values[f] = held(row, int(f));
    return values;
}

QVariant *RowStore::live(size_t row)
{
    Slot &s = slots_[row];
    if (s.packed) {
        // copy reads the packed bytes before the pointer is cleared. Those bytes stay in their
        // block until clear.
        s.live = copy(row);
        s.packed = nullptr;
    }
    return s.live.get();
}

void RowStore::replace(size_t row, LiveRow values)
{
    slots_[row].live = std::move(values);
    // Clearing packed makes held and text read the QVariants from now on.
    slots_[row].packed = nullptr;
}

} // namespace brevant::data
