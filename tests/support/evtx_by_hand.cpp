/*
 * Decodes event log bytes held in one array. walk_evtx goes from the file header through the chunk
 * headers to the records and returns where each record lies; read_instance turns a template
 * instance into typed value positions, and render_value turns one of those into text. The
 * positions are offsets into the array, so the same array must be passed at each step. The small
 * readers take offsets as given, so a caller must keep them inside the array.
 */
#include "support/evtx_by_hand.h"

namespace ravelstone::test_support {

// Starts at the highest byte and shifts down to the lowest, so bytes 34 12 give 0x1234. The quint8
// cast keeps a byte of 0x80 or more from being sign-extended over the higher bits.
quint64 read_le(const QByteArray& b, qsizetype at, int bytes) {
    quint64 v = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        v = v << 8 | quint8(b[at + i]);
    }
    return v;
}
quint16 read_u16(const QByteArray& b, qsizetype at) {
    return quint16(read_le(b, at, 2));
}
quint32 read_u32(const QByteArray& b, qsizetype at) {
    return quint32(read_le(b, at, 4));
}
quint64 read_u64(const QByteArray& b, qsizetype at) {
    return read_le(b, at, 8);
}

// Bit by bit: slow, and obviously right.
quint32 crc32(const QByteArray& b, qsizetype at, qsizetype n, quint32 crc) {
    // Inverting on entry and on exit cancels out between calls, so passing one result as the next
    // crc gives the checksum of both ranges joined. walk_evtx uses this to leave a gap out of the
    // chunk header.
    crc = ~crc;
    for (qsizetype i = 0; i < n; ++i) {
        crc ^= quint8(b[at + i]);
        for (int k = 0; k < 8; ++k) {
            crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
        }
    }
    return ~crc;
}

quint32 utf16_hash(const QByteArray& b, qsizetype at, int units) {
    quint32 h = 0;
    for (int i = 0; i < units; ++i) {
        // Wraps modulo 2^32. The units of "ab" give 97 * 65599 + 98 = 6363201.
        h = h * 65599u + read_u16(b, at + 2 * i);
    }
    return h;
}

// The range excludes `to`, and an empty range counts as zero.
bool all_zero(const QByteArray& b, qsizetype from, qsizetype to) {
    for (qsizetype i = from; i < to; ++i) {
        if (b[i] != 0) {
            return false;
        }
    }
    return true;
}

QString utf16_at(const QByteArray& b, qsizetype at, int units) {
    QString s;
    for (int i = 0; i < units; ++i) {
        s.append(QChar(read_u16(b, at + 2 * i)));
    }
    return s;
}

QByteArray utf16le(const QString& s) {
    QByteArray out;
    for (const QChar c : s) {
        out.append(char(c.unicode() & 0xff));
        out.append(char(c.unicode() >> 8));
    }
    return out;
}

// A failure returns an empty list even when records were already collected. A file without records
// also returns an empty list but leaves `problem` untouched, so `problem` is what tells the two
// apart.
QList<EvtxRecord> walk_evtx(const QByteArray& f, QString* problem) {
    const auto fail = [&](const QString& what, qsizetype at) {
        *problem = what + QStringLiteral(" (file offset ") + QString::number(at) + QLatin1Char(')');
        return QList<EvtxRecord>();
    };
    // Must come first: it guarantees that the fixed header offsets read below exist for the file
    // and for each chunk. One chunk makes 4096 + 65536 = 69632 bytes.
    if (f.size() < kEvtxHeader || (f.size() - kEvtxHeader) % kEvtxChunk != 0) {
        return fail(QStringLiteral("size is not 4096 + n * 65536"), f.size());
    }
    const qsizetype chunks = (f.size() - kEvtxHeader) / kEvtxChunk;
    if (f.left(8) != QByteArray("ElfFile\0", 8) || read_u32(f, 32) != 128 || read_u16(f, 36) != 1 ||
        read_u16(f, 38) != 3 || read_u16(f, 40) != 4096) {
        return fail(QStringLiteral("file header: signature, size or version 3.1"), 0);
    }
    if (read_u16(f, 42) != chunks || read_u64(f, 8) != 0 ||
        read_u64(f, 16) != quint64(qMax<qsizetype>(chunks - 1, 0))) {
        return fail(QStringLiteral("file header: chunk count or oldest/newest chunk"), 8);
    }
    // The checksum covers bytes 0 to 119 only, so the flags at 120 need their own test.
    if (read_u32(f, 120) != 0 || read_u32(f, 124) != crc32(f, 0, 120) || !all_zero(f, 44, 120) ||
        !all_zero(f, 128, kEvtxHeader)) {
        return fail(QStringLiteral("file header: flags, checksum or reserved bytes"), 120);
    }
    QList<EvtxRecord> records;
    for (qsizetype c = 0; c < chunks; ++c) {
        const qsizetype base = kEvtxHeader + c * kEvtxChunk;
        const quint64 first = read_u64(f, base + 24), last = read_u64(f, base + 32);
        const quint32 lastRecord = read_u32(f, base + 44), free = read_u32(f, base + 48);
        // The record numbers at 8 and 16 must equal the ids at 24 and 32. The limits on `free`
        // protect the steps below, which use free - 512 as a length and `free` as the end of the
        // records.
        if (f.mid(base, 8) != QByteArray("ElfChnk\0", 8) || read_u32(f, base + 40) != 128 ||
            read_u64(f, base + 8) != first || read_u64(f, base + 16) != last || free > kEvtxChunk ||
            free < 512 || free % 8 != 0) {
            return fail(QStringLiteral("chunk header"), base);
        }
        if (read_u32(f, base + 52) != crc32(f, base + 512, free - 512)) {
            return fail(QStringLiteral("chunk data checksum"), base + 52);
        }
        // Covers bytes 0 to 119 and 128 to 511, leaving out the checksum itself and the four bytes
        // before it.
        if (read_u32(f, base + 124) != crc32(f, base + 128, 384, crc32(f, base, 120))) {
            return fail(QStringLiteral("chunk header checksum"), base + 124);
        }
        if (!all_zero(f, base + 56, base + 120) || !all_zero(f, base + free, base + kEvtxChunk)) {
            return fail(QStringLiteral("chunk: reserved bytes or slack not zero"), base);
        }
        qsizetype pos = 512;
        quint64 expected = first;
        qsizetype lastSeen = 0;
        while (pos < free) {
            const qsizetype at = base + pos;
            const quint32 size = read_u32(f, at + 4);
            // The order matters: `size` is held within `free` before it is used to find the copy
            // in the record's last four bytes. The minimum of 32 also makes the loop advance.
            if (read_u32(f, at) != 0x2A2A || size < 32 || size % 8 != 0 || pos + size > free ||
                read_u32(f, at + size - 4) != size) {
                return fail(QStringLiteral("record header, size or size copy"), at);
            }
            // The second test carries the sequence over from the previous chunk.
            if (read_u64(f, at + 8) != expected ||
                (!records.isEmpty() && records.last().id + 1 != expected)) {
                return fail(QStringLiteral("record ids do not rise by one"), at);
            }
            records.append({at, size, expected++});
            lastSeen = pos;
            pos += size;
        }
        // After ids 5 and 6 `expected` is 7, so `last` must be 6. A chunk without records passes
        // only when its first id is its last id plus one and its last record offset is 0.
        if (expected != last + 1 || lastSeen != lastRecord) {
            return fail(QStringLiteral("chunk: last record id or offset"), base);
        }
    }
    if (read_u64(f, 24) != (records.isEmpty() ? 1 : records.last().id + 1)) {
        return fail(QStringLiteral("file header: next record id"), 24);
    }
    return records;
}

// `p` stays put when the token does not match. An instance with no values also returns an empty
// list, but `p` has then moved past it.
QList<EvtxValue> read_instance(const QByteArray& f, qsizetype chunk_base, qsizetype& p) {
    if (f.mid(p, 2) != QByteArray("\x0c\x01", 2)) {
        return {};
    }
    const quint32 definition = read_u32(f, p + 6);
    p += 10;
    // An inline definition starts right behind the offset that names it. With an instance at chunk
    // offset 540, that is 550; a size field of 100 then puts the value count at 550 + 24 + 100 =
    // 674.
    if (definition == p - chunk_base) {
        p += 24 + read_u32(f, p + 20);
    }
    const quint32 count = read_u32(f, p);
    // Value data follows the table of four-byte descriptors without gaps. Two values of 2 and 8
    // bytes lie at p + 12 and p + 14.
    qsizetype at = p + 4 + 4 * qsizetype(count);
    QList<EvtxValue> values;
    for (quint32 i = 0; i < count; ++i) {
        const quint16 size = read_u16(f, p + 4 + 4 * i);
        values.append({quint8(f[p + 4 + 4 * i + 2]), at, size});
        at += size;
    }
    p = at;
    return values;
}

QString render_value(const QByteArray& f, const EvtxValue& v) {
    const auto hex = [](quint64 n) { return QStringLiteral("0x") + QString::number(n, 16); };
    switch (v.type) {
        case 0x01:
        case 0x81: {
            QString s = utf16_at(f, v.offset, v.size / 2);
            // Only one closing NUL is dropped before the rest become newlines, so the units a, 0,
            // b, 0 give two lines and no empty third.
            if (s.endsWith(QChar(0))) {
                s.chop(1);
            }
            return s.replace(QChar(0), QLatin1Char('\n'));
        }
        case 0x04:
            return QString::number(quint8(f[v.offset]));
        case 0x06:
            return QString::number(read_u16(f, v.offset));
        case 0x07:
            return QString::number(qint32(read_u32(f, v.offset)));
        case 0x08:
            return QString::number(read_u32(f, v.offset));
        case 0x0a:
            return QString::number(read_u64(f, v.offset));
        case 0x0d:
            return read_u32(f, v.offset) ? QStringLiteral("true") : QStringLiteral("false");
        case 0x0f:
            // The first three fields are little-endian numbers, while the last eight bytes are
            // printed in stored order. Bytes 78 56 34 12 at the start give 12345678.
            return QStringLiteral("{%1-%2-%3-%4-%5}")
                .arg(read_u32(f, v.offset), 8, 16, QLatin1Char('0'))
                .arg(read_u16(f, v.offset + 4), 4, 16, QLatin1Char('0'))
                .arg(read_u16(f, v.offset + 6), 4, 16, QLatin1Char('0'))
                .arg(QString::fromLatin1(f.mid(v.offset + 8, 2).toHex()),
                     QString::fromLatin1(f.mid(v.offset + 10, 6).toHex()));
        // Byte 0 is the revision, byte 1 the number of trailing 32-bit parts, which are
        // little-endian unlike the authority. Bytes 01 01, 00 00 00 00 00 05, 12 00 00 00 give
        // S-1-5-18.
        case 0x13: {
            quint64 authority = 0;  // 48 bits, big-endian
            for (int i = 0; i < 6; ++i) {
                authority = authority << 8 | quint8(f[v.offset + 2 + i]);
            }
            QString sid = QStringLiteral("S-%1-%2").arg(quint8(f[v.offset])).arg(authority);
            for (int i = 0; i < quint8(f[v.offset + 1]); ++i) {
                sid += QLatin1Char('-') + QString::number(read_u32(f, v.offset + 8 + 4 * i));
            }
            return sid;
        }
        case 0x14:
            return hex(read_u32(f, v.offset));
        case 0x15:
            return hex(read_u64(f, v.offset));
    }
    return QStringLiteral("<type %1>").arg(v.type);
}

}  // namespace ravelstone::test_support
