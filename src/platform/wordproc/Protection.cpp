/*
 * Decides whether a document is encrypted by reading its container directly, without starting the
 * office. The first eight bytes choose the reader. A compound file is walked through its header,
 * its allocation table (gathered from the header and the DIFAT chain), its directory and the first
 * bytes of one stream. A ZIP package is searched through its central directory for the manifest,
 * which is inflated and scanned. Every read is bounded by the file's size, and chains stop after
 * as many hops as the file has sectors, so damaged input ends in false rather than a loop.
 */
#include "platform/wordproc/Protection.h"

#include <QFile>
#include <QList>
#include <algorithm>
#include <zlib.h>

namespace wordproc {

namespace {

// Little-endian reads. A position outside the buffer gives 0 instead of failing, so callers check
// lengths wherever 0 could pass for data.
quint16 u16(const QByteArray& b, qsizetype at)
{
    if (at < 0 || at + 2 > b.size())
        return 0;
    return static_cast<quint16>(static_cast<quint8>(b[at]) | static_cast<quint8>(b[at + 1]) << 8);
}

quint32 u32(const QByteArray& b, qsizetype at)
{
    if (at < 0 || at + 4 > b.size())
        return 0;
    return static_cast<quint32>(u16(b, at)) | static_cast<quint32>(u16(b, at + 2)) << 16;
}

// Gives empty for a negative or out-of-file offset or a failed seek. Near the end of the file it
// may give fewer bytes than asked, which is why callers compare the size.
QByteArray readAt(QFile& f, qint64 offset, qint64 length)
{
    if (offset < 0 || length < 0 || offset >= f.size() || !f.seek(offset))
        return QByteArray();
    return f.read(length);
}

// ---- compound files (Word 97-2003, encrypted Office Open XML) --------------------------------------------------

constexpr quint32 kLastRegularSector = 0xFFFFFFFA;

// Reads just enough of a compound file to list its directory and the start of one stream. open
// must succeed first, because directory and streamStart both follow the allocation table it
// builds.
class CompoundFile
{
public:
    explicit CompoundFile(QFile& f)
        : m_f(f)
    {
    }

    bool open()
    {
        const QByteArray header = readAt(m_f, 0, 512);
        if (header.size() < 512 || u16(header, 28) != 0xFFFE)
            return false;
        // The header gives the sector size as a power of two; only 512 (shift 9) and 4096 (shift
        // 12) are accepted.
        const quint16 shift = u16(header, 30);
        if (shift != 9 && shift != 12)
            return false;
        m_sectorSize = 1u << shift;
        m_miniCutoff = u32(header, 56);
        m_firstDirectory = u32(header, 48);
        // The count of whole sectors in the file bounds every chain walk below, so a looping chain
        // in a damaged file still stops.
        m_sectors = static_cast<quint32>(std::max<qint64>(0, m_f.size() / m_sectorSize));
        // The allocation table's sectors: 109 named in the header, the rest in a chain of their own.
        const quint32 fatSectors = u32(header, 44);
        if (fatSectors > m_sectors + 1)
            return false;
        QList<quint32> fatList;
        for (int i = 0; i < 109 && static_cast<quint32>(fatList.size()) < fatSectors; ++i)
            fatList << u32(header, 76 + 4 * i);
        quint32 difat = u32(header, 68);
        for (quint32 hops = 0; static_cast<quint32>(fatList.size()) < fatSectors && difat <= kLastRegularSector;
             ++hops) {
            if (hops > m_sectors)
                return false;
            const QByteArray block = readAt(m_f, sectorOffset(difat), m_sectorSize);
            if (block.size() != static_cast<qsizetype>(m_sectorSize))
                return false;
            // In each DIFAT sector, every slot but the last names a table sector, and the last
            // links to the next DIFAT sector. With 512-byte sectors that is 127 numbers and a
            // link.
            const quint32 perBlock = m_sectorSize / 4 - 1;
            for (quint32 i = 0; i < perBlock && static_cast<quint32>(fatList.size()) < fatSectors; ++i)
                fatList << u32(block, 4 * i);
            difat = u32(block, 4 * perBlock);
        }
        // Each table sector adds sectorSize/4 entries, 128 for 512-byte sectors. Entry n holds the
        // sector that follows sector n in its chain.
        for (quint32 sector : std::as_const(fatList)) {
            const QByteArray block = readAt(m_f, sectorOffset(sector), m_sectorSize);
            if (block.size() != static_cast<qsizetype>(m_sectorSize))
                return false;
            for (quint32 i = 0; i < m_sectorSize / 4; ++i)
                m_fat << u32(block, 4 * i);
        }
        return true;
    }

    struct Entry
    {
        QString name;
        int type = 0;
        quint32 start = 0;
        quint32 size = 0;
    };

    // Walks the directory's chain and cuts 128-byte entries out of each sector, four to a 512-byte
    // sector. The name length at byte 64 is capped at the 64-byte name field, and zero characters
    // are dropped. A short read ends the walk with what has been gathered.
    QList<Entry> directory()
    {
        QList<Entry> entries;
        quint32 sector = m_firstDirectory;
        for (quint32 hops = 0; sector <= kLastRegularSector && hops <= m_sectors; ++hops) {
            const QByteArray block = readAt(m_f, sectorOffset(sector), m_sectorSize);
            if (block.size() != static_cast<qsizetype>(m_sectorSize))
                break;
            for (quint32 at = 0; at + 128 <= m_sectorSize; at += 128) {
                Entry e;
                const int bytes = std::min<int>(u16(block, at + 64), 64);
                for (int i = 0; i + 1 < bytes; i += 2)
                    if (const quint16 c = u16(block, at + i))
                        e.name += QChar(c);
                e.type = static_cast<quint8>(block[at + 66]);
                e.start = u32(block, at + 116);
                e.size = u32(block, at + 120);
                entries << e;
            }
            sector = next(sector);
        }
        return entries;
    }

    // The first bytes of a stream (at most one sector's worth).
    QByteArray streamStart(const Entry& stream, const Entry& root, qsizetype length)
    {
        // Only the first sector is ever read, so a large stream is read straight from its start
        // sector. A stream below the mini cutoff lives in 64-byte mini sectors. With 512-byte
        // sectors, mini start 10 is byte 640 of the mini stream: one hop along the root chain,
        // then 128 bytes into that sector.
        length = std::min<qsizetype>(length, std::min<quint32>(stream.size, m_sectorSize));
        if (stream.size >= m_miniCutoff)
            return readAt(m_f, sectorOffset(stream.start), length);
        // A small stream lives in the mini stream, which is the root entry's chain of ordinary sectors.
        const quint64 offset = static_cast<quint64>(stream.start) * 64;
        quint32 sector = root.start;
        for (quint64 skip = offset / m_sectorSize; skip > 0; --skip) {
            sector = next(sector);
            if (sector > kLastRegularSector)
                return QByteArray();
        }
        return readAt(m_f, sectorOffset(sector) + static_cast<qint64>(offset % m_sectorSize), length);
    }

private:
    // Sector 0 begins after the header, which fills the first sector-sized slot; with 512-byte
    // sectors, sector 3 starts at byte 2048.
    qint64 sectorOffset(quint32 sector) const { return (static_cast<qint64>(sector) + 1) * m_sectorSize; }
    // A sector beyond the table reads as the end of its chain (above kLastRegularSector), so every
    // walk stops there.
    quint32 next(quint32 sector) const
    {
        return sector < static_cast<quint32>(m_fat.size()) ? m_fat.at(sector) : 0xFFFFFFFE;
    }

    QFile& m_f;
    quint32 m_sectorSize = 512;
    quint32 m_miniCutoff = 4096;
    quint32 m_firstDirectory = 0;
    quint32 m_sectors = 0;
    QList<quint32> m_fat;
};

// A file that cannot be parsed gives false, and the verdict is left to the office.
bool compoundFileEncrypted(QFile& f)
{
    CompoundFile cf(f);
    if (!cf.open())
        return false;
    const QList<CompoundFile::Entry> entries = cf.directory();
    if (entries.isEmpty())
        return false;
    for (const CompoundFile::Entry& e : entries) {
        // The container of every encrypted Office Open XML document.
        if (e.type == 2
            && (e.name == QLatin1String("EncryptionInfo") || e.name == QLatin1String("EncryptedPackage")))
            return true;
    }
    // Only the first WordDocument stream is checked. The directory's first entry is passed as the
    // root that holds the mini stream.
    for (const CompoundFile::Entry& e : entries) {
        if (e.type == 2 && e.name == QLatin1String("WordDocument")) {
            // The file information block: its identifier, then at offset 10 the flags, fEncrypted among them.
            const QByteArray fib = cf.streamStart(e, entries.first(), 12);
            const quint16 ident = u16(fib, 0);
            // A short read, an unlisted identifier or a clear flag each give false.
            return fib.size() == 12 && (ident == 0xA5EC || ident == 0xA5DC) && (u16(fib, 10) & 0x0100) != 0;
        }
    }
    return false;
}

// ---- ZIP packages (OpenDocument) ---------------------------------------------------------------------------------

QByteArray inflateRaw(const QByteArray& data, qsizetype limit)
{
    // A negative window size makes zlib read raw deflate data with no zlib header, as ZIP stores
    // it. Output is capped at limit, the size the directory claims.
    z_stream z {};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        return QByteArray();
    QByteArray out(limit, Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int status = inflate(&z, Z_FINISH);
    const qsizetype produced = out.size() - z.avail_out;
    inflateEnd(&z);
    // With Z_BUF_ERROR or Z_OK, the output filled up or the input ran out before the stream's end;
    // the bytes produced so far are still returned.
    if (status != Z_STREAM_END && status != Z_BUF_ERROR && status != Z_OK)
        return QByteArray();
    out.truncate(produced);
    return out;
}

bool zipManifestEncrypted(QFile& f)
{
    // The end of the central directory: within the last 64 KB and its own 22 bytes.
    const qint64 tailLength = std::min<qint64>(f.size(), 65557);
    const QByteArray tail = readAt(f, f.size() - tailLength, tailLength);
    // The last occurrence of the record's signature is taken as the record. Offsets 12 and 16 in
    // it give the central directory's size and its position in the file.
    const qsizetype end = tail.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (end < 0)
        return false;
    const quint32 directorySize = u32(tail, end + 12);
    const quint32 directoryOffset = u32(tail, end + 16);
    if (directoryOffset == 0xFFFFFFFF || directorySize > 16 * 1024 * 1024)
        return false; // a ZIP64 archive or a damaged one: the office answers
    const QByteArray directory = readAt(f, directoryOffset, directorySize);
    const QByteArray wanted("META-INF/manifest.xml");
    // Walks the central directory's records while each begins with its signature. A record is 46
    // fixed bytes plus its name, extra field and comment, whose lengths sit at offsets 28, 30 and
    // 32, so next skips all three.
    for (qsizetype at = 0; at + 46 <= directory.size() && directory.mid(at, 4) == QByteArray("PK\x01\x02", 4);) {
        const quint16 method = u16(directory, at + 10);
        const quint32 packed = u32(directory, at + 20);
        const quint32 unpacked = u32(directory, at + 24);
        const quint16 nameLength = u16(directory, at + 28);
        const qsizetype next = at + 46 + nameLength + u16(directory, at + 30) + u16(directory, at + 32);
        if (directory.mid(at + 46, nameLength) == wanted) {
            // A manifest lists the package's files: far less than a few megabytes.
            if (packed > 8 * 1024 * 1024 || unpacked > 8 * 1024 * 1024)
                return false;
            const quint32 local = u32(directory, at + 42);
            const QByteArray header = readAt(f, local, 30);
            if (header.size() != 30 || !header.startsWith("PK\x03\x04"))
                return false;
            // The local header's own name and extra lengths fix where the data starts, because
            // they need not equal the central directory's.
            const QByteArray data = readAt(f, local + 30 + u16(header, 26) + u16(header, 28), packed);
            // Method 0 is stored and 8 is deflate; any other method gives an empty manifest, and
            // so false.
            const QByteArray manifest = method == 0 ? data : method == 8 ? inflateRaw(data, unpacked) : QByteArray();
            return manifest.contains("encryption-data");
        }
        at = next;
    }
    return false;
}

} // namespace

bool isPasswordProtected(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // A file that cannot be opened, or starts with neither signature, counts as not protected.
    const QByteArray head = f.read(8);
    if (head == QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))
        return compoundFileEncrypted(f);
    if (head.startsWith("PK\x03\x04"))
        return zipManifestEncrypted(f);
    return false;
}

QString protectedMessage(const QString& name)
{
    // An empty name gives "The document is protected..." with no double space; otherwise one space
    // and the name follow "document".
    return QStringLiteral("The document%1 is protected by a password and cannot be printed.")
        .arg(name.isEmpty() ? QString() : QLatin1Char(' ') + name);
}

} // namespace wordproc
