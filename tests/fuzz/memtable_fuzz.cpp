// Feeds arbitrary files to the memory table's loader, the reader of the
// login cache: it may refuse a file, but only with DatasetError and leaving
// the table as it was; a file it takes can be saved and loaded again.
// Each file is loaded by a table shaped like the login cache and by one
// without declared fields, which takes the file's.
#include "data/errors.h"
#include "data/memtable.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace brevant::data;

namespace {

// In memory where there is such a folder: saving syncs the file to disk.
const QTemporaryDir &folder()
{
    static const QTemporaryDir dir(QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                                       ? QStringLiteral("/dev/shm/brevant-fuzz-XXXXXX")
                                       : QString());
    return dir;
}

void writeFile(const QString &path, const uint8_t *data, size_t size)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    f.write(reinterpret_cast<const char *>(data), qint64(size));
}

struct Shape {
    bool active;
    int rows;
    int fields;
    QString first;
};

Shape shapeOf(MemTable &t)
{
    return {t.isActive(), t.isActive() ? t.recordCount() : -1, int(t.fields().size()),
            t.isActive() && t.recordCount() > 0 ? t.value(0, 0).toString() : QString()};
}

bool same(const Shape &a, const Shape &b)
{
    return a.active == b.active && a.rows == b.rows && a.fields == b.fields && a.first == b.first;
}

void loadInto(MemTable &t, const QString &path)
{
    const Shape before = shapeOf(t);
    try {
        t.loadFromFile(path);
    } catch (const DatasetError &) {
        if (!same(shapeOf(t), before))
            std::abort(); // a refused file changed the table
        return;
    }
    const Shape loaded = shapeOf(t);
    const QString again = folder().filePath(QStringLiteral("again.json"));
    t.saveToFile(again);
    MemTable copy(QStringLiteral("dsCopy"));
    for (const auto &f : t.fields())
        copy.addField(f->column(), f->type(), f->size());
    try {
        copy.loadFromFile(again);
    } catch (const DatasetError &) {
        std::abort(); // what was saved cannot be read back
    }
    if (!same(shapeOf(copy), loaded))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = folder().filePath(QStringLiteral("in.json"));
    writeFile(path, data, size);

    MemTable login(QStringLiteral("dsLogin"));
    login.addField(QStringLiteral("email_adr"), FieldType::String, 200);
    login.open();
    login.append();
    login.field(QStringLiteral("email_adr")).setValue(QStringLiteral("kept@example.ro"));
    login.post();
    loadInto(login, path);

    MemTable open(QStringLiteral("dsAny"));
    loadInto(open, path);
    return 0;
}
