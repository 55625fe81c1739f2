#pragma once

// Reads .evtx files by hand, byte by byte, for tests that check the files the demo generator
// writes: independent of any reader of the format, so that a test never checks a writer with
// code that shares its mistakes.

#include <QByteArray>
#include <QList>
#include <QString>

namespace ravelstone::test_support {

inline constexpr qsizetype kEvtxHeader = 4096;
inline constexpr qsizetype kEvtxChunk = 65536;

// Little-endian integers at a byte offset.
quint64 read_le(const QByteArray& b, qsizetype at, int bytes);
quint16 read_u16(const QByteArray& b, qsizetype at);
quint32 read_u32(const QByteArray& b, qsizetype at);
quint64 read_u64(const QByteArray& b, qsizetype at);

// zlib's CRC-32 of `n` bytes at `at`, continuing `crc`.
quint32 crc32(const QByteArray& b, qsizetype at, qsizetype n, quint32 crc = 0);
// The format's name hash: h = h * 65599 + unit over UTF-16 code units.
quint32 utf16_hash(const QByteArray& b, qsizetype at, int units);
bool all_zero(const QByteArray& b, qsizetype from, qsizetype to);
QString utf16_at(const QByteArray& b, qsizetype at, int units);
QByteArray utf16le(const QString& s);

struct EvtxRecord {
    qsizetype offset;  // in the file
    quint32 size;
    quint64 id;
};

// Walks a file by its headers and checks every counter and checksum of the format (file
// header, chunk headers, record framing, rising ids, zero slack); the first violation goes to
// `problem` and ends the walk.
QList<EvtxRecord> walk_evtx(const QByteArray& f, QString* problem);

// One substitution value of a template instance.
struct EvtxValue {
    quint8 type;
    qsizetype offset;  // in the file
    quint16 size;
};

// Reads the template instance at file offset `p` in the chunk at `chunk_base` (skipping its
// definition when it is inline) and moves `p` past its values; empty when `p` holds no
// template instance.
QList<EvtxValue> read_instance(const QByteArray& f, qsizetype chunk_base, qsizetype& p);

// A value's text as Windows renders it (GUIDs lower-case); a string array as its items joined
// by newlines.
QString render_value(const QByteArray& f, const EvtxValue& v);

}  // namespace ravelstone::test_support
