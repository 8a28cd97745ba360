/*
 * Builds a zip archive in memory from queued entries. Adding just stores the name, data and mode;
 * bytes() then walks the queue once, filling one buffer with local headers and data and a second
 * with the central directory, and joins the two before the end record. The queue is left as it
 * was, so more entries can be added and the archive built again. Sizes and offsets are narrowed to
 * 32 bits, name lengths and the entry count to 16, so archives must stay small.
 */
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <cstdint>

namespace lumora::test {

// Writes small stored (uncompressed) zip archives with Unix modes, so tests can build update
// packages, including hostile ones (".." names, absolute paths, links), without outside tools.
class ZipWriter
{
public:
    // `mode` is the full Unix mode: 0100644 a file, 0100755 an executable, 0120777 a link whose
    // target is `data`, 040755 a folder (name ending in "/").
    void add(const QString &name, const QByteArray &data, std::uint32_t mode = 0100644)
    {
        m_entries.append({name.toUtf8(), data, mode});
    }
    void addExecutable(const QString &name, const QByteArray &data) { add(name, data, 0100755); }
    void addLink(const QString &name, const QString &target) { add(name, target.toUtf8(), 0120777); }

    QByteArray bytes() const
    {
        QByteArray out;
        QByteArray central;
        for (const Entry &e : m_entries) {
            const std::uint32_t crc = crc32(e.data);
            // Taken before this entry's header is written, so the central record can point back at
            // it. After a first entry with a 1-byte name and 3 bytes of data the next offset is 30
            // + 1 + 3 = 34.
            const std::uint32_t offset = std::uint32_t(out.size());
            // local file header
            put32(out, 0x04034b50);
            put16(out, 20); // version needed
            put16(out, 0x0800); // UTF-8 names
            put16(out, 0); // stored
            put16(out, 0); // time
            put16(out, 0x21); // date: 1980-01-01
            put32(out, crc);
            put32(out, std::uint32_t(e.data.size()));
            put32(out, std::uint32_t(e.data.size()));
            put16(out, std::uint16_t(e.name.size()));
            put16(out, 0);
            out += e.name;
            out += e.data;
            // central directory record
            put32(central, 0x02014b50);
            put16(central, (3 << 8) | 20); // made by Unix
            put16(central, 20);
            put16(central, 0x0800);
            put16(central, 0);
            put16(central, 0);
            put16(central, 0x21);
            put32(central, crc);
            put32(central, std::uint32_t(e.data.size()));
            put32(central, std::uint32_t(e.data.size()));
            put16(central, std::uint16_t(e.name.size()));
            put16(central, 0); // extra
            put16(central, 0); // comment
            put16(central, 0); // disk
            put16(central, 0); // internal attributes
            // The mode sits in the upper half of the external attributes, where the Unix "made by"
            // value tells readers to look. A link's 0120777 is 0xA1FF and becomes 0xA1FF0000.
            put32(central, e.mode << 16);
            put32(central, offset);
            central += e.name;
        }
        // Must be read before the directory is appended, or it would point past it.
        const std::uint32_t centralOffset = std::uint32_t(out.size());
        out += central;
        put32(out, 0x06054b50);
        put16(out, 0);
        put16(out, 0);
        put16(out, std::uint16_t(m_entries.size()));
        put16(out, std::uint16_t(m_entries.size()));
        put32(out, std::uint32_t(central.size()));
        put32(out, centralOffset);
        put16(out, 0);
        return out;
    }

private:
    struct Entry
    {
        QByteArray name;
        QByteArray data;
        std::uint32_t mode;
    };

    // Low byte first, as zip requires: 0x0800 is written as 00 08.
    static void put16(QByteArray &out, std::uint16_t v)
    {
        out.append(char(v & 0xff));
        out.append(char(v >> 8));
    }
    static void put32(QByteArray &out, std::uint32_t v)
    {
        put16(out, std::uint16_t(v & 0xffff));
        put16(out, std::uint16_t(v >> 16));
    }
    static std::uint32_t crc32(const QByteArray &data)
    {
        static const std::array<std::uint32_t, 256> table = [] {
            std::array<std::uint32_t, 256> t{};
            for (std::uint32_t i = 0; i < 256; ++i) {
                std::uint32_t c = i;
                for (int k = 0; k < 8; ++k)
                    c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
                t[i] = c;
            }
            return t;
        }();
        // Starts from all ones and is inverted at the end, so empty data gives 0.
        std::uint32_t c = 0xFFFFFFFFu;
        for (const char ch : data)
            c = table[(c ^ std::uint8_t(ch)) & 0xff] ^ (c >> 8);
        return c ^ 0xFFFFFFFFu;
    }

    QList<Entry> m_entries;
};

} // namespace lumora::test
