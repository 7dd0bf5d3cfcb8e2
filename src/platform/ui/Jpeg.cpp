#include "platform/ui/Jpeg.h"

#include "platform/Errors.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <jpeglib.h>
#include <memory>
#include <vector>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
// After jpeglib.h, which it needs.
#include <jerror.h>

namespace ui {

namespace {

struct ErrorManager
{
    jpeg_error_mgr base;
    char message[JMSG_LENGTH_MAX];
    int warnings;
};

struct JpegFailure
{
    QString reason;
};

const char* const Damaged = "The picture data is damaged.";
const char* const TooLarge = "The picture is too large to be shown.";
const char* const TooLong = "The picture takes too long to be shown.";

QString tooManyScans()
{
    return QStringLiteral("The picture takes too long to be shown: it has more than %1 scans.").arg(MaxPictureScans);
}

thread_local PictureTimeLimit* t_timeLimit = nullptr;

// libjpeg's own handler would end the process; the library is built to unwind, so a C++ exception is safe here.
void onError(j_common_ptr info)
{
    auto* manager = reinterpret_cast<ErrorManager*>(info->err);
    // Running out of the memory budget means the picture is too large for it, not that the program is short.
    if (info->err->msg_code == JERR_OUT_OF_MEMORY || info->err->msg_code == JERR_NO_BACKING_STORE)
        throw JpegFailure {QString::fromLatin1(TooLarge)};
    (*info->err->format_message)(info, manager->message);
    throw JpegFailure {QString::fromLatin1(manager->message)};
}

void onMessage(j_common_ptr info, int level)
{
    // Level -1 is a warning about corrupt data (for example a file cut inside its image data).
    if (level < 0)
        ++reinterpret_cast<ErrorManager*>(info->err)->warnings;
}

void outputNothing(j_common_ptr) { }

[[noreturn]] void fail(j_common_ptr info, int code)
{
    info->err->msg_code = code;
    (*info->err->error_exit)(info);
    throw JpegFailure {QString::fromLatin1(Damaged)}; // error_exit always throws; this is for the compiler
}

QString tooManyPixels(qint64 width, qint64 height)
{
    return QStringLiteral("The picture data is damaged: it declares %1 x %2 pixels, more than a picture may have.")
        .arg(width)
        .arg(height);
}

// ---- a look at the file's structure ---------------------------------------------------------------------------

// Walks the markers of a JPEG file without decoding anything. A file whose data ends before its end-of-image
// marker, or one of whose scans is shorter than the blocks it must code could possibly be (every block of a scan
// that holds the DC coefficients costs a Huffman code of at least one bit), is damaged: the decoder would find out
// too, but only after setting up a picture of the size the file declares. Anything the walk does not follow is
// left to the decoder.
bool plainlyDamaged(const QByteArray& bytes, int& scans)
{
    scans = 0;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype size = bytes.size();
    struct Component
    {
        int id, h, v;
    };
    std::vector<Component> components;
    qint64 width = 0, height = 0;
    int hMax = 1, vMax = 1;
    bool huffman = false;
    const auto blocksOf = [&](const Component& c) {
        const qint64 w = (width * c.h + hMax - 1) / hMax;
        const qint64 h = (height * c.v + vMax - 1) / vMax;
        return ((w + 7) / 8) * ((h + 7) / 8);
    };
    qsizetype pos = 2; // after the start-of-image marker
    for (;;) {
        if (pos >= size)
            return true;
        if (data[pos] != 0xFF)
            return false;
        while (pos < size && data[pos] == 0xFF)
            ++pos;
        if (pos >= size)
            return true;
        const unsigned char marker = data[pos++];
        if (marker == 0xD9)
            return false;
        if (marker == 0x00 || marker == 0xD8)
            return false;
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01)
            continue;
        if (pos + 2 > size)
            return true;
        const int length = (data[pos] << 8) | data[pos + 1];
        if (length < 2)
            return false;
        if (pos + length > size)
            return true;
        const unsigned char* segment = data + pos + 2;
        const int segmentLength = length - 2;
        pos += length;
        if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2 || marker == 0xC9 || marker == 0xCA) {
            if (segmentLength < 6)
                return false;
            height = (segment[1] << 8) | segment[2];
            width = (segment[3] << 8) | segment[4];
            const int count = segment[5];
            if (segmentLength < 6 + 3 * count)
                return false;
            components.clear();
            hMax = vMax = 1;
            for (int i = 0; i < count; ++i) {
                const Component c {segment[6 + 3 * i], segment[7 + 3 * i] >> 4, segment[7 + 3 * i] & 15};
                if (c.h < 1 || c.v < 1)
                    return false;
                hMax = std::max(hMax, c.h);
                vMax = std::max(vMax, c.v);
                components.push_back(c);
            }
            // Arithmetic coding (0xC9, 0xCA) can spend less than a bit on a block.
            huffman = marker <= 0xC2;
        } else if (marker == 0xDA) {
            ++scans;
            if (segmentLength < 1)
                return false;
            const int count = segment[0];
            if (segmentLength < 1 + 2 * count + 3)
                return false;
            qint64 blocks = 0;
            for (int i = 0; i < count; ++i) {
                const auto c = std::find_if(components.begin(), components.end(),
                                            [&](const Component& k) { return k.id == segment[1 + 2 * i]; });
                if (c == components.end())
                    return false;
                blocks += blocksOf(*c);
            }
            const bool withDc = segment[1 + 2 * count] == 0;
            // The coded data runs to the first marker that is neither a stuffed zero nor a restart marker.
            const qsizetype start = pos;
            for (;;) {
                const void* next = std::memchr(data + pos, 0xFF, static_cast<size_t>(size - pos));
                if (!next)
                    return true;
                pos = static_cast<const unsigned char*>(next) - data;
                if (pos + 1 >= size)
                    return true;
                const unsigned char after = data[pos + 1];
                if (after == 0x00 || (after >= 0xD0 && after <= 0xD7)) {
                    pos += 2;
                    continue;
                }
                break;
            }
            if (huffman && withDc && (pos - start) * 8 < blocks)
                return true;
        }
    }
}

// ---- the coefficients of a progressive file -------------------------------------------------------------------

// Which of the 64 coefficients of a block are not zero, one bit each.
quint64 nonZero(const JCOEF* c)
{
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    quint64 mask = 0;
    for (int k = 0; k < DCTSIZE2; k += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + k));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + k + 8));
        const __m128i zeros = _mm_packs_epi16(_mm_cmpeq_epi16(a, zero), _mm_cmpeq_epi16(b, zero));
        mask |= quint64(~_mm_movemask_epi8(zeros) & 0xFFFF) << k;
    }
    return mask;
#else
    quint64 mask = 0;
    for (int k = 0; k < DCTSIZE2; ++k)
        mask |= quint64(c[k] != 0) << k;
    return mask;
#endif
}

int bitCount(quint64 mask)
{
    int n = 0;
    for (; mask; mask &= mask - 1)
        ++n;
    return n;
}

// The decoder's memory: every block libjpeg allocates is counted against a limit, through the memory manager's
// methods, which an application may replace; beyond it the picture is refused as too large.
//
// The whole picture's DCT coefficients, which libjpeg keeps while it reads the scans of a progressive file (or of
// a sequential one whose colours come in separate scans). It stands in for libjpeg's virtual block arrays through
// the memory manager's methods, which an application may replace, and counts its memory against a limit beyond
// which the picture is refused as too large. Coefficients that fit in half the limit are held as libjpeg holds
// them; larger ones are held packed, since most coefficients are zero: a picture of 8192 x 8192 pixels, whose
// coefficients take 192 MB in libjpeg's own arrays, takes a few megabytes. Packed rows are unpacked into a window
// when libjpeg asks for them and packed again when it moves on.
class CoefficientStore
{
public:
    CoefficientStore() = default;
    CoefficientStore(const CoefficientStore&) = delete;
    CoefficientStore& operator=(const CoefficientStore&) = delete;

    void install(j_decompress_ptr info)
    {
        m_original = *info->mem;
        info->client_data = this;
        info->mem->alloc_small = allocSmall;
        info->mem->alloc_large = allocLarge;
        info->mem->alloc_sarray = allocSarray;
        info->mem->alloc_barray = allocBarray;
        info->mem->request_virt_barray = request;
        info->mem->realize_virt_arrays = realize;
        info->mem->access_virt_barray = access;
        info->mem->free_pool = freePool;
        info->mem->self_destruct = selfDestruct;
    }
    void setLimit(qint64 limit) { m_limit = limit; }

private:
    struct Array
    {
        JDIMENSION rows = 0, blocksPerRow = 0, maxAccess = 0;
        bool plain = false;
        // Plain: every row; packed: the rows of the window.
        std::unique_ptr<JBLOCK[]> blocks;
        std::vector<JBLOCKROW> rowPointers;
        // Packed: one per row of blocks, empty for a row of zeros; the window's first row and row count.
        std::vector<std::vector<unsigned char>> packed;
        JDIMENSION first = 0, count = 0;
        bool dirty = false;
    };

    static CoefficientStore& of(j_common_ptr info) { return *static_cast<CoefficientStore*>(info->client_data); }

    void charge(j_common_ptr info, qint64 bytes)
    {
        m_used += bytes;
        if (m_used > m_limit)
            fail(info, JERR_OUT_OF_MEMORY);
    }

    static void* allocSmall(j_common_ptr info, int pool, size_t size)
    {
        of(info).charge(info, qint64(size));
        return of(info).m_original.alloc_small(info, pool, size);
    }
    static void* allocLarge(j_common_ptr info, int pool, size_t size)
    {
        of(info).charge(info, qint64(size));
        return of(info).m_original.alloc_large(info, pool, size);
    }
    static JSAMPARRAY allocSarray(j_common_ptr info, int pool, JDIMENSION samplesPerRow, JDIMENSION rows)
    {
        of(info).charge(info, qint64(samplesPerRow) * rows * qint64(sizeof(JSAMPLE)) + qint64(rows) * 8);
        return of(info).m_original.alloc_sarray(info, pool, samplesPerRow, rows);
    }
    static JBLOCKARRAY allocBarray(j_common_ptr info, int pool, JDIMENSION blocksPerRow, JDIMENSION rows)
    {
        of(info).charge(info, qint64(blocksPerRow) * rows * qint64(sizeof(JBLOCK)) + qint64(rows) * 8);
        return of(info).m_original.alloc_barray(info, pool, blocksPerRow, rows);
    }

    static jvirt_barray_ptr request(j_common_ptr info, int pool, boolean, JDIMENSION blocksPerRow, JDIMENSION rows,
                                    JDIMENSION maxAccess)
    {
        if (pool != JPOOL_IMAGE)
            fail(info, JERR_BAD_POOL_ID);
        CoefficientStore& store = of(info);
        auto array = std::make_unique<Array>();
        array->rows = rows;
        array->blocksPerRow = blocksPerRow;
        array->maxAccess = std::min(maxAccess, rows);
        store.m_arrays.push_back(std::move(array));
        return reinterpret_cast<jvirt_barray_ptr>(store.m_arrays.back().get());
    }

    static void realize(j_common_ptr info)
    {
        CoefficientStore& store = of(info);
        qint64 whole = 0;
        for (const auto& array : store.m_arrays)
            whole += qint64(array->rows) * array->blocksPerRow * qint64(sizeof(JBLOCK));
        const bool plain = whole <= store.m_limit / 2;
        for (const auto& array : store.m_arrays) {
            if (array->blocks)
                continue;
            Array& a = *array;
            a.plain = plain;
            const JDIMENSION rows = plain ? a.rows : a.maxAccess;
            const qint64 blocks = qint64(rows) * a.blocksPerRow;
            store.charge(info, blocks * qint64(sizeof(JBLOCK)) + qint64(rows) * qint64(sizeof(JBLOCKROW)));
            if (!plain) {
                store.charge(info, qint64(a.rows) * qint64(sizeof(std::vector<unsigned char>)));
                a.packed.resize(a.rows);
            }
            // Zeroed, as libjpeg asks of these arrays.
            a.blocks = std::make_unique<JBLOCK[]>(static_cast<size_t>(blocks));
            a.rowPointers.resize(rows);
            for (JDIMENSION r = 0; r < rows; ++r)
                a.rowPointers[r] = a.blocks.get() + size_t(r) * a.blocksPerRow;
        }
        store.m_original.realize_virt_arrays(info);
    }

    static JBLOCKARRAY access(j_common_ptr info, jvirt_barray_ptr handle, JDIMENSION start, JDIMENSION count,
                              boolean writable)
    {
        CoefficientStore& store = of(info);
        Array& a = *reinterpret_cast<Array*>(handle);
        if (count > a.maxAccess || start + count > a.rows || !a.blocks)
            fail(info, JERR_BAD_VIRTUAL_ACCESS);
        if (a.plain)
            return a.rowPointers.data() + start;
        if (start < a.first || start + count > a.first + a.count) {
            store.flush(info, a);
            a.first = start;
            a.count = count;
            for (JDIMENSION r = 0; r < count; ++r)
                unpack(a.packed[start + r], a.rowPointers[r], a.blocksPerRow);
        }
        if (writable)
            a.dirty = true;
        return a.rowPointers.data() + (start - a.first);
    }

    static void freePool(j_common_ptr info, int pool)
    {
        if (pool == JPOOL_IMAGE)
            of(info).release();
        of(info).m_original.free_pool(info, pool);
    }

    static void selfDestruct(j_common_ptr info)
    {
        CoefficientStore& store = of(info);
        store.release();
        store.m_original.self_destruct(info);
    }

    void release()
    {
        m_arrays.clear();
        m_used = 0;
    }

    void flush(j_common_ptr info, Array& a)
    {
        if (!a.dirty)
            return;
        a.dirty = false;
        for (JDIMENSION r = 0; r < a.count; ++r) {
            std::vector<unsigned char>& stored = a.packed[a.first + r];
            const qint64 before = qint64(stored.capacity());
            if (pack(a.rowPointers[r], a.blocksPerRow, m_scratch))
                std::vector<unsigned char>(m_scratch.begin(), m_scratch.end()).swap(stored);
            else
                std::vector<unsigned char>().swap(stored);
            charge(info, qint64(stored.capacity()) - before);
        }
    }

    // Each block: 0 when all its coefficients are zero; else the count n of those that are not, followed by
    // their positions (n below 8) or a 64-bit mask of them (n of 8 and more, marked 0xFF), then their values.
    // Answers false for a row of zeros, which is kept as nothing.
    static bool pack(const JBLOCK* blocks, JDIMENSION count, std::vector<unsigned char>& out)
    {
        out.resize(size_t(count) * (1 + sizeof(quint64) + sizeof(JBLOCK)));
        unsigned char* p = out.data();
        bool any = false;
        for (JDIMENSION b = 0; b < count; ++b) {
            const JCOEF* c = blocks[b];
            const quint64 mask = nonZero(c);
            if (mask == 0) {
                *p++ = 0;
                continue;
            }
            any = true;
            const int n = bitCount(mask);
            if (n < 8) {
                *p++ = static_cast<unsigned char>(n);
                for (quint64 m = mask; m; m &= m - 1)
                    *p++ = static_cast<unsigned char>(std::countr_zero(m));
            } else {
                *p++ = 0xFF;
                std::memcpy(p, &mask, sizeof mask);
                p += sizeof mask;
            }
            for (quint64 m = mask; m; m &= m - 1, p += sizeof(JCOEF))
                std::memcpy(p, &c[std::countr_zero(m)], sizeof(JCOEF));
        }
        out.resize(size_t(p - out.data()));
        return any;
    }

    static void unpack(const std::vector<unsigned char>& in, JBLOCKROW row, JDIMENSION count)
    {
        std::memset(static_cast<void*>(row), 0, size_t(count) * sizeof(JBLOCK));
        if (in.empty())
            return;
        const unsigned char* p = in.data();
        for (JDIMENSION b = 0; b < count; ++b) {
            const unsigned char tag = *p++;
            if (tag == 0)
                continue;
            JCOEF* c = row[b];
            if (tag == 0xFF) {
                quint64 mask;
                std::memcpy(&mask, p, sizeof mask);
                p += sizeof mask;
                for (quint64 m = mask; m; m &= m - 1, p += sizeof(JCOEF))
                    std::memcpy(&c[std::countr_zero(m)], p, sizeof(JCOEF));
            } else {
                const unsigned char* positions = p;
                p += tag;
                for (int i = 0; i < tag; ++i, p += sizeof(JCOEF))
                    std::memcpy(&c[positions[i]], p, sizeof(JCOEF));
            }
        }
    }

    jpeg_memory_mgr m_original {};
    std::vector<std::unique_ptr<Array>> m_arrays;
    std::vector<unsigned char> m_scratch;
    qint64 m_limit = 0;
    qint64 m_used = 0;
};

// ---- decoding for a box -----------------------------------------------------------------------------------------

// How a picture of the given size is decoded for a box: at libjpeg's scale (scale / 8), then only the part crop
// (in scaled pixels) is kept, and that is shrunk to size.
struct Plan
{
    int scale = 8;
    QRect crop;
    QSize size;
};

int scaled(int length, int scale)
{
    return static_cast<int>((qint64(length) * scale + 7) / 8);
}

Plan planFor(QSize picture, const PictureBox& box)
{
    Plan plan;
    plan.crop = QRect(QPoint(0, 0), picture);
    plan.size = picture;
    if (box.fit == PictureFit::Whole || box.size.isEmpty() || picture.isEmpty())
        return plan;
    const QSize cut = picture.boundedTo(box.size);
    switch (box.fit) {
    case PictureFit::Whole:
        return plan;
    case PictureFit::TopLeft:
        plan.crop = QRect(QPoint(0, 0), cut);
        plan.size = cut;
        return plan;
    case PictureFit::Centre:
        plan.crop = QRect(QPoint((picture.width() - cut.width()) / 2, (picture.height() - cut.height()) / 2), cut);
        plan.size = cut;
        return plan;
    case PictureFit::Stretch:
        plan.size = cut;
        break;
    case PictureFit::Shrink:
        if (cut == picture)
            return plan;
        plan.size = picture.scaled(box.size, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
        break;
    }
    // The smallest scale whose picture still covers the size, so that shrinking it loses nothing.
    for (int scale = 1; scale <= 8; ++scale)
        if (scaled(picture.width(), scale) >= plan.size.width()
            && scaled(picture.height(), scale) >= plan.size.height()) {
            plan.scale = scale;
            break;
        }
    plan.crop = QRect(0, 0, scaled(picture.width(), plan.scale), scaled(picture.height(), plan.scale));
    return plan;
}

// Writes width pixels of a decoded row (4 bytes a pixel: native RGB32 order, or CMYK) into an image row.
void emitRow(const unsigned char* px, QRgb* line, int width, bool cmyk, bool inverted)
{
    if (!cmyk) {
        std::memcpy(line, px, size_t(width) * 4);
        return;
    }
    for (int x = 0; x < width; ++x) {
        int c = px[x * 4], m = px[x * 4 + 1], y = px[x * 4 + 2], k = px[x * 4 + 3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        line[x] = qRgb(c * k / 255, m * k / 255, y * k / 255);
    }
}

// What a decoding may use.
struct Limits
{
    // What the decoder's memory may use; negative: what the budget leaves.
    qint64 storeLimit = -1;
    // What the place holds besides, counted against the budget.
    qint64 heldElsewhere = 0;
    int maxScans = MaxPictureScans;
    // False: the scans are counted only as the decoder reads them.
    bool countScansFirst = true;
    // Negative: the time limit in force on the thread, or PictureDecodeMilliseconds.
    int milliseconds = -1;
};

// Called by libjpeg for every row of blocks it reads and every row it writes: the scans read and the time spent
// are looked at while the work runs, however the file is made.
struct Progress
{
    jpeg_progress_mgr base;
    QDeadlineTimer deadline;
    int maxScans;
};

void onProgress(j_common_ptr info)
{
    const auto* progress = reinterpret_cast<const Progress*>(info->progress);
    if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > progress->maxScans)
        throw JpegFailure {tooManyScans()};
    if (progress->deadline.hasExpired())
        throw JpegFailure {QString::fromLatin1(TooLong)};
}

// Decodes into image; returns an empty text on success, else the reason. Nothing larger than the pixel budget is
// ever allocated, a file whose data ends early is given up at once, a picture for a box stays within
// PictureMemoryBudget less what the place holds besides, and no decoding reads more than MaxPictureScans scans or
// runs past its time limit.
QString decode(const QByteArray& bytes, const PictureBox& box, const Limits& limits, QImage& image)
{
    int scans = 0;
    if (plainlyDamaged(bytes, scans))
        return QString::fromLatin1(Damaged);
    if (limits.countScansFirst && scans > limits.maxScans)
        return tooManyScans();

    jpeg_decompress_struct info {};
    ErrorManager errors {};
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = onError;
    errors.base.emit_message = onMessage;
    errors.base.output_message = outputNothing;
    Progress progress {};
    progress.base.progress_monitor = onProgress;
    progress.maxScans = limits.maxScans;
    const QDeadlineTimer* shared = PictureTimeLimit::current();
    progress.deadline = limits.milliseconds >= 0 ? QDeadlineTimer(limits.milliseconds)
        : shared                                 ? *shared
                                                 : QDeadlineTimer(PictureDecodeMilliseconds);

    const bool whole = box.fit == PictureFit::Whole || box.size.isEmpty();
    // Until the picture's size is known, the header's tables and markers may use what the bytes leave.
    const qint64 budget = whole ? MaxPicturePixels * 4 : PictureMemoryBudget - limits.heldElsewhere;
    if (!whole && budget - bytes.size() <= 0)
        return QString::fromLatin1(TooLarge);
    CoefficientStore store;
    store.setLimit(whole ? budget : budget - bytes.size());
    QImage* out = &image;
    jpeg_create_decompress(&info);
    info.progress = &progress.base;
    try {
        store.install(&info);
        jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.constData()),
                     static_cast<unsigned long>(bytes.size()));
        jpeg_read_header(&info, TRUE);
        if (qint64(info.image_width) * info.image_height > MaxPicturePixels) {
            jpeg_destroy_decompress(&info);
            return tooManyPixels(info.image_width, info.image_height);
        }
        const QSize picture(static_cast<int>(info.image_width), static_cast<int>(info.image_height));
        const Plan plan = planFor(picture, box);
        info.scale_num = static_cast<unsigned int>(plan.scale);
        info.scale_denom = 8;

        const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
        // Any other picture is written by the library in the byte order of a QRgb with an opaque alpha byte: the
        // same pixels as red, green and blue converted here one by one.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
        const J_COLOR_SPACE native = JCS_EXT_BGRA;
#else
        const J_COLOR_SPACE native = JCS_EXT_ARGB;
#endif
        info.out_color_space = cmyk ? JCS_CMYK : native;
        jpeg_calc_output_dimensions(&info);

        const QRect crop = plan.crop.intersected(
            QRect(0, 0, static_cast<int>(info.output_width), static_cast<int>(info.output_height)));
        const qint64 pixelBytes = 4
            * (qint64(crop.width()) * crop.height()
               + (plan.size != crop.size() ? qint64(plan.size.width()) * plan.size.height() : 0) + info.output_width);
        qint64 storeLimit = limits.storeLimit;
        if (storeLimit < 0)
            storeLimit = whole ? budget : budget - bytes.size() - pixelBytes;
        if (storeLimit <= 0) {
            jpeg_destroy_decompress(&info);
            return QString::fromLatin1(TooLarge);
        }
        store.setLimit(storeLimit);

        jpeg_start_decompress(&info);
        if (errors.warnings > 0) {
            jpeg_destroy_decompress(&info);
            return QString::fromLatin1(Damaged);
        }
        // Only the columns kept are converted to pixels; libjpeg starts them at a block's edge.
        JDIMENSION left = static_cast<JDIMENSION>(crop.x());
        JDIMENSION columns = static_cast<JDIMENSION>(crop.width());
        if (columns < info.output_width)
            jpeg_crop_scanline(&info, &left, &columns);
        const int skip = crop.x() - static_cast<int>(left);

        *out = QImage(crop.size(), QImage::Format_RGB32);
        if (out->isNull()) {
            jpeg_destroy_decompress(&info);
            return QString::fromLatin1(TooLarge);
        }
        const bool direct = !cmyk && skip == 0 && static_cast<int>(info.output_width) == crop.width();
        std::vector<JSAMPLE> scan(size_t(info.output_width) * size_t(info.output_components));
        // Adobe writes CMYK inverted; its marker says so.
        const bool inverted = cmyk && info.saw_Adobe_marker;
        // Every row is read, kept or not: damage anywhere in the file shows.
        while (info.output_scanline < info.output_height) {
            const int y = static_cast<int>(info.output_scanline) - crop.y();
            const bool kept = y >= 0 && y < crop.height();
            JSAMPLE* row = direct && kept ? out->scanLine(y) : scan.data();
            // Missing data is only a warning, after which the library makes up the remaining rows.
            if (jpeg_read_scanlines(&info, &row, 1) != 1 || errors.warnings > 0) {
                jpeg_destroy_decompress(&info);
                *out = QImage();
                return QString::fromLatin1(Damaged);
            }
            if (kept && !direct)
                emitRow(scan.data() + size_t(skip) * 4, reinterpret_cast<QRgb*>(out->scanLine(y)), crop.width(), cmyk,
                        inverted);
        }
        jpeg_finish_decompress(&info);
        if (errors.warnings == 0 && out->size() != plan.size)
            *out = out->scaled(plan.size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    } catch (const JpegFailure& failure) {
        jpeg_destroy_decompress(&info);
        *out = QImage();
        return failure.reason;
    }
    jpeg_destroy_decompress(&info);
    if (errors.warnings > 0) {
        *out = QImage();
        return QString::fromLatin1(Damaged);
    }
    return QString();
}

bool isJpeg(const QByteArray& bytes)
{
    return bytes.size() >= 4 && static_cast<unsigned char>(bytes[0]) == 0xFF
        && static_cast<unsigned char>(bytes[1]) == 0xD8;
}

QImage decodeOrThrow(const QByteArray& bytes, const PictureBox& box, const Limits& limits, const QString& fileName)
{
    const auto named = [&](const QString& message) {
        return fileName.isEmpty() ? message : QStringLiteral("%1 (%2)").arg(message, fileName);
    };
    if (!isJpeg(bytes))
        throw vask::FileError(named(QStringLiteral("The picture is not a JPEG picture.")));
    QImage image;
    const QString reason = decode(bytes, box, limits, image);
    if (!reason.isEmpty())
        throw vask::FileError(named(QStringLiteral("The picture cannot be read: %1").arg(reason)));
    return image;
}

// ---- what a picture file holds besides its pixels ----------------------------------------------------------------

// Reads a device in blocks, so that what is skipped is never held.
class BlockReader
{
public:
    explicit BlockReader(QIODevice& device)
        : m_device(device)
    {
    }
    // The next byte, or -1 at the end.
    int get()
    {
        if (m_pos == m_block.size() && !fill())
            return -1;
        return static_cast<unsigned char>(m_block[m_pos++]);
    }
    // Appends count bytes to out; false when the device ends first.
    bool copy(qint64 count, QByteArray& out)
    {
        while (count > 0) {
            if (m_pos == m_block.size() && !fill())
                return false;
            const qint64 n = std::min<qint64>(count, m_block.size() - m_pos);
            out.append(m_block.constData() + m_pos, static_cast<qsizetype>(n));
            m_pos += static_cast<qsizetype>(n);
            count -= n;
        }
        return true;
    }
    // Appends the bytes before the next 0xFF to out, leaving that byte to be read; false when the device ends first.
    bool copyToMarkerByte(QByteArray& out)
    {
        for (;;) {
            if (m_pos == m_block.size() && !fill())
                return false;
            const char* from = m_block.constData() + m_pos;
            const auto* found = static_cast<const char*>(std::memchr(from, 0xFF, size_t(m_block.size() - m_pos)));
            const qsizetype n = found ? found - from : m_block.size() - m_pos;
            out.append(from, n);
            m_pos += n;
            if (found)
                return true;
        }
    }
    // Passes over count bytes without reading them where the device can seek.
    bool skip(qint64 count)
    {
        const qint64 buffered = std::min<qint64>(count, m_block.size() - m_pos);
        m_pos += static_cast<qsizetype>(buffered);
        count -= buffered;
        if (count == 0)
            return true;
        if (!m_device.isSequential())
            return m_device.pos() + count <= m_device.size() && m_device.seek(m_device.pos() + count);
        while (count > 0) {
            if (!fill())
                return false;
            const qint64 n = std::min<qint64>(count, m_block.size());
            m_pos = static_cast<qsizetype>(n);
            count -= n;
        }
        return true;
    }
    // Appends the rest of the device to out.
    void rest(QByteArray& out)
    {
        out.append(m_block.constData() + m_pos, m_block.size() - m_pos);
        m_pos = m_block.size();
        while (fill()) {
            out.append(m_block);
            m_pos = m_block.size();
        }
    }

private:
    bool fill()
    {
        m_block.resize(64 * 1024);
        const qint64 got = m_device.read(m_block.data(), m_block.size());
        m_block.resize(got > 0 ? static_cast<qsizetype>(got) : 0);
        m_pos = 0;
        return got > 0;
    }

    QIODevice& m_device;
    QByteArray m_block;
    qsizetype m_pos = 0;
};

const char PngSignature[] = "\x89PNG\r\n\x1A\n";

quint32 bigEndian32(const unsigned char* p)
{
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | p[3];
}

// A PNG's chunks in their order, those that make its pixels only: the critical chunks (their type begins with a
// capital) and the transparency (tRNS). Text, dates, colour profiles, Exif data and chunks of other writers are passed
// over. A structure that breaks off ends what is kept, for the decoder to judge.
void pngEssentials(BlockReader& in, QByteArray& out)
{
    out.append(PngSignature, 8);
    unsigned char head[8];
    for (;;) {
        int i = 0;
        for (; i < 8; ++i) {
            const int c = in.get();
            if (c < 0)
                break;
            head[i] = static_cast<unsigned char>(c);
        }
        if (i < 8)
            return;
        const quint32 length = bigEndian32(head);
        if (length > 0x7FFFFFFFu)
            return;
        const bool critical = head[4] >= 'A' && head[4] <= 'Z';
        const bool kept = critical || std::memcmp(head + 4, "tRNS", 4) == 0;
        if (kept) {
            out.append(reinterpret_cast<const char*>(head), 8);
            if (!in.copy(qint64(length) + 4, out))
                return;
        } else if (!in.skip(qint64(length) + 4)) {
            return;
        }
        if (std::memcmp(head + 4, "IEND", 4) == 0)
            return;
    }
}

// A JPEG's segments without its application segments (Exif, colour profiles, thumbnails) and comments; Adobe's
// segment stays, which tells how the colours are stored. The coded data of the scans is kept whole. What cannot be
// followed is kept as it is, for the decoder to judge.
void jpegEssentials(BlockReader& in, QByteArray& out)
{
    out.append("\xFF\xD8", 2);
    int marker = -1; // a marker already read, or -1
    for (;;) {
        if (marker < 0) {
            int c = in.get();
            if (c != 0xFF) {
                if (c >= 0)
                    out.append(char(c));
                break;
            }
            do
                c = in.get();
            while (c == 0xFF);
            if (c < 0)
                return;
            marker = c;
        }
        const int m = std::exchange(marker, -1);
        if (m == 0xD9 || m == 0x01 || (m >= 0xD0 && m <= 0xD7) || m == 0x00) {
            out.append(char(0xFF));
            out.append(char(m));
            if (m == 0xD9)
                return;
            continue;
        }
        const int high = in.get();
        const int low = in.get();
        if (high < 0 || low < 0)
            return;
        const int length = (high << 8) | low;
        const bool application = m >= 0xE0 && m <= 0xEF;
        const bool adobe = m == 0xEE && length <= 64;
        if (length >= 2 && ((application && !adobe) || m == 0xFE)) {
            if (!in.skip(length - 2))
                return;
            continue;
        }
        out.append(char(0xFF));
        out.append(char(m));
        out.append(char(high));
        out.append(char(low));
        if (length < 2)
            break;
        if (!in.copy(length - 2, out))
            return;
        if (m != 0xDA)
            continue;
        // The coded data runs to the first marker that is neither a stuffed zero nor a restart marker.
        for (;;) {
            if (!in.copyToMarkerByte(out))
                return;
            in.get(); // the 0xFF
            int next = in.get();
            while (next == 0xFF)
                next = in.get();
            if (next < 0)
                return;
            if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
                out.append(char(0xFF));
                out.append(char(next));
                continue;
            }
            marker = next;
            break;
        }
    }
    in.rest(out);
}

// The bytes of the picture the device holds, without what does not make its pixels (see pictureEssentials).
QByteArray essentialsOf(QIODevice& device)
{
    const QByteArray head = device.peek(8);
    BlockReader in(device);
    QByteArray out;
    if (head == QByteArray::fromRawData(PngSignature, 8)) {
        in.skip(8);
        pngEssentials(in, out);
    } else if (head.size() >= 2 && static_cast<unsigned char>(head[0]) == 0xFF
               && static_cast<unsigned char>(head[1]) == 0xD8) {
        in.skip(2);
        jpegEssentials(in, out);
    } else {
        in.rest(out);
    }
    return out;
}

// The size a JPEG file's frame header declares, read segment by segment without reading the rest; an invalid size
// when the walk finds none (the decoder judges such a file). passed: the bytes of the application segments and
// comments before it, which are never read.
QSize declaredSize(QFile& file, qint64& passed)
{
    passed = 0;
    unsigned char head[4];
    if (file.read(reinterpret_cast<char*>(head), 2) != 2 || head[0] != 0xFF || head[1] != 0xD8)
        return QSize();
    for (int segment = 0; segment < 10000; ++segment) {
        if (file.read(reinterpret_cast<char*>(head), 4) != 4 || head[0] != 0xFF)
            return QSize();
        const int marker = head[1];
        const int length = (head[2] << 8) | head[3];
        if (marker == 0xDA || marker == 0xD9 || length < 2)
            return QSize();
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            unsigned char frame[5];
            if (file.read(reinterpret_cast<char*>(frame), 5) != 5)
                return QSize();
            return QSize((frame[3] << 8) | frame[4], (frame[1] << 8) | frame[2]);
        }
        if ((marker >= 0xE0 && marker <= 0xEF && !(marker == 0xEE && length <= 64)) || marker == 0xFE)
            passed += length + 2;
        if (!file.seek(file.pos() + length - 2))
            return QSize();
    }
    return QSize();
}

QImage loadOrThrow(const QString& fileName, const PictureBox& box, qint64 maxBytes)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw vask::FileError(QStringLiteral("Cannot open the picture file %1.").arg(fileName));
    if (file.size() > maxBytes)
        throw vask::FileError(QStringLiteral("The picture file %1 is too large to be a picture.").arg(fileName));
    // A file whose bytes and pixels alone pass the budget is refused before it is read.
    if (box.fit != PictureFit::Whole && !box.size.isEmpty()) {
        qint64 passed = 0;
        const QSize size = declaredSize(file, passed);
        if (size.isValid() && qint64(size.width()) * size.height() <= MaxPicturePixels) {
            const Plan plan = planFor(size, box);
            const qint64 pixels = qint64(plan.crop.width()) * plan.crop.height()
                + (plan.size != plan.crop.size() ? qint64(plan.size.width()) * plan.size.height() : 0);
            if (file.size() - passed + 4 * pixels > PictureMemoryBudget)
                throw vask::FileError(QStringLiteral("%1 (%2)").arg(pictureTooLargeMessage(), fileName));
        }
        file.seek(0);
    }
    return decodeOrThrow(essentialsOf(file), box, Limits(), fileName);
}

// A PNG that Qt's reader shrinks row by row while it reads it (8-bit colour, with or without alpha, and not
// interlaced); any other is read whole first.
bool pngShrinksWhileRead(const QByteArray& bytes)
{
    if (bytes.size() < 29 || !bytes.startsWith("\x89PNG\r\n\x1A\n") || bytes.mid(12, 4) != "IHDR")
        return false;
    const int depth = static_cast<unsigned char>(bytes[24]);
    const int colour = static_cast<unsigned char>(bytes[25]);
    const int interlace = static_cast<unsigned char>(bytes[28]);
    return depth == 8 && (colour == 2 || colour == 4 || colour == 6) && interlace == 0;
}

QImage readPicture(const QByteArray& given, const PictureBox& box)
{
    if (isJpeg(given))
        return decodeOrThrow(given, box, Limits(), QString());
    // Qt's reader keeps a PNG's text (twice over, as text of its own) and reads its other chunks: they are left out.
    const QByteArray bytes = pictureEssentials(given);
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() > MaxPicturePixels)
        throw vask::FileError(
            QStringLiteral("The picture cannot be read: %1").arg(tooManyPixels(size.width(), size.height())));
    const Plan plan = size.isValid() ? planFor(size, box) : Plan {8, QRect(), size};
    // A picture shown at its own size is cut (at libjpeg's scale 8 / 8, the picture's own pixels); any other is
    // shrunk.
    const bool cut = box.fit == PictureFit::TopLeft || box.fit == PictureFit::Centre;
    bool shrunkWhileRead = false;
    if (box.fit != PictureFit::Whole && size.isValid()) {
        if (!cut && plan.size != size && pngShrinksWhileRead(bytes)) {
            reader.setScaledSize(plan.size);
            shrunkWhileRead = true;
        } else {
            // Read whole, then shrunk (as 4-byte pixels) or cut.
            const int depth = QImage::toPixelFormat(reader.imageFormat()).bitsPerPixel();
            const qint64 whole = qint64(size.width()) * size.height() * (depth > 0 ? (depth + 7) / 8 : 4);
            const qint64 shrinking = !cut && plan.size != size ? qint64(size.width()) * size.height() * 4 : 0;
            if (bytes.size() + whole + shrinking > PictureMemoryBudget)
                throw vask::FileError(
                    QStringLiteral("The picture cannot be read: %1").arg(QString::fromLatin1(TooLarge)));
        }
    }
    QImage image = reader.read();
    if (image.isNull())
        throw vask::FileError(QStringLiteral("The picture cannot be read: %1")
                                  .arg(reader.error() == QImageReader::UnsupportedFormatError
                                           ? QStringLiteral("It is not a picture the program can show.")
                                           : QString::fromLatin1(Damaged)));
    if (box.fit == PictureFit::Whole || shrunkWhileRead || !size.isValid() || image.size() != size)
        return image;
    if (cut)
        image = image.copy(plan.crop);
    if (image.size() != plan.size)
        image = image.scaled(plan.size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

} // namespace

QSize decodedSize(QSize picture, const PictureBox& box)
{
    return planFor(picture, box).size;
}

PictureTimeLimit::PictureTimeLimit(int milliseconds)
    : m_deadline(milliseconds)
    , m_outer(t_timeLimit)
{
    if (m_outer && m_outer->m_deadline < m_deadline)
        m_deadline = m_outer->m_deadline;
    t_timeLimit = this;
}

PictureTimeLimit::~PictureTimeLimit()
{
    t_timeLimit = m_outer;
}

const QDeadlineTimer* PictureTimeLimit::current()
{
    return t_timeLimit ? &t_timeLimit->m_deadline : nullptr;
}

QString pictureTooLargeMessage()
{
    return QStringLiteral("The picture cannot be read: %1").arg(QString::fromLatin1(TooLarge));
}

QImage decodeJpeg(const QByteArray& bytes)
{
    return decodeOrThrow(bytes, PictureBox(), Limits(), QString());
}

QImage decodeJpegFor(const QByteArray& bytes, const PictureBox& box, const QString& fileName, qint64 heldElsewhere)
{
    Limits limits;
    limits.heldElsewhere = heldElsewhere;
    return decodeOrThrow(bytes, box, limits, fileName);
}

QImage loadJpegFor(const QString& fileName, const PictureBox& box)
{
    return loadOrThrow(fileName, box, box.fit == PictureFit::Whole ? MaxPicturePixels * 4 : PictureMemoryBudget);
}

QByteArray pictureEssentials(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QByteArray essentials = essentialsOf(buffer);
    // Nothing left out: the bytes at hand serve, and the copy is let go.
    return essentials.size() == bytes.size() ? bytes : essentials;
}

QByteArray readPictureFile(QFile& file)
{
    return essentialsOf(file);
}

QImage decodePictureFor(const QByteArray& bytes, const PictureBox& box)
{
    return readPicture(bytes, box);
}

void limitPictureReaders()
{
    QImageReader::setAllocationLimit(static_cast<int>(MaxPicturePixels * 4 / (1024 * 1024)));
}

QImage detail::decodeJpegWithStore(const QByteArray& bytes, const PictureBox& box, qint64 storeLimit)
{
    Limits limits;
    limits.storeLimit = storeLimit;
    return decodeOrThrow(bytes, box, limits, QString());
}

QImage detail::decodeJpegEnforcedOnly(const QByteArray& bytes, const PictureBox& box, int maxScans, int milliseconds)
{
    Limits limits;
    limits.maxScans = maxScans;
    limits.countScansFirst = false;
    limits.milliseconds = milliseconds;
    return decodeOrThrow(bytes, box, limits, QString());
}

QByteArray encodeJpeg(const QImage& source, int quality)
{
    const QImage image = source.convertToFormat(QImage::Format_RGB888);
    jpeg_compress_struct info {};
    ErrorManager errors {};
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = onError;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_create_compress(&info);
    try {
        jpeg_mem_dest(&info, &buffer, &size);
        info.image_width = static_cast<JDIMENSION>(image.width());
        info.image_height = static_cast<JDIMENSION>(image.height());
        info.input_components = 3;
        info.in_color_space = JCS_RGB;
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, quality, TRUE);
        jpeg_start_compress(&info, TRUE);
        while (info.next_scanline < info.image_height) {
            auto* row = const_cast<JSAMPLE*>(image.constScanLine(static_cast<int>(info.next_scanline)));
            jpeg_write_scanlines(&info, &row, 1);
        }
        jpeg_finish_compress(&info);
    } catch (const JpegFailure& failure) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        throw vask::FileError(QStringLiteral("Cannot write the picture: %1").arg(failure.reason));
    }
    jpeg_destroy_compress(&info);
    QByteArray result(reinterpret_cast<const char*>(buffer), static_cast<qsizetype>(size));
    std::free(buffer);
    return result;
}

} // namespace ui
