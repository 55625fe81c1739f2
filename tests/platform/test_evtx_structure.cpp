// How the .evtx reader finds and orders chunks: a real multi-chunk sample (clean header, six
// chunks, preallocated zero chunks after them) rearranged in memory as logs end up: wrapped,
// with a dirty header that undercounts its chunks, cut off mid-chunk, with a chunk whose
// signature is gone; and bytes that are no .evtx file at all.
#include <QtTest>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/offline/evtx/evtx_file.h"
#include "support/evtx_samples.h"
#include "support/test_prerequisite.h"

using ravelstone::platform::offline::evtx::Chunk;
using ravelstone::platform::offline::evtx::EvtxFile;
using ravelstone::platform::offline::evtx::kChunkBytes;
using ravelstone::platform::offline::evtx::OpenOptions;
using ravelstone::test::Bytes;

namespace {

constexpr std::size_t kHeaderBlock = 4096;
constexpr std::size_t kChunks = 6;  // chunks holding records in the sample

struct Read {
    std::vector<std::uint64_t> ids;  // every record id, in the file's order
    std::vector<std::string> load_errors;
    std::vector<std::string> warnings;
};

Read read_ids(const EvtxFile& file) {
    Read read;
    Chunk chunk;
    std::string error;
    for (std::size_t i = 0; i < file.chunk_count(); ++i) {
        if (!file.load_chunk(i, chunk, error)) {
            read.load_errors.push_back(error);
            continue;
        }
        if (!chunk.warning().empty()) {
            read.warnings.push_back(chunk.warning());
        }
        for (std::size_t k = 0; k < chunk.records().size(); ++k) {
            // Only records that render count, so comparing ids checks rendering too.
            std::string xml;
            if (chunk.render_xml(k, xml, error)) {
                read.ids.push_back(chunk.records()[k].id);
            }
        }
    }
    return read;
}

std::vector<std::uint64_t> one_to(std::uint64_t n) {
    std::vector<std::uint64_t> ids(n);
    for (std::uint64_t k = 0; k < n; ++k) {
        ids[k] = k + 1;
    }
    return ids;
}

void put_u64(Bytes& file, std::size_t at, std::uint64_t v) {
    for (int k = 0; k < 8; ++k) {
        file[at + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(v >> (8 * k));
    }
}

bool any_contains(const std::vector<std::string>& lines, const std::string& what) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find(what) != std::string::npos;
    });
}

}  // namespace

class EvtxStructureTest final : public QObject {
    Q_OBJECT

private:
    Bytes sample_;
    std::vector<std::uint64_t> chunk_records_;  // records per chunk of the sample

    // The sample's header block and its chunk `k`.
    Bytes header() const { return Bytes(sample_.begin(), sample_.begin() + kHeaderBlock); }
    Bytes chunk(std::size_t k) const {
        const auto at = static_cast<std::ptrdiff_t>(kHeaderBlock + k * kChunkBytes);
        return Bytes(sample_.begin() + at, sample_.begin() + at + kChunkBytes);
    }

private slots:
    void initTestCase() {
        const std::string folder = ravelstone::test::evtx_sample_folder();
        RAVELSTONE_NEED(!folder.empty(), "the shared .evtx samples are absent");
        sample_ = ravelstone::test::read_file(folder + "/Security_with_size_t.evtx");
        QVERIFY(!sample_.empty());
        const auto opened = EvtxFile::open_bytes(sample_);
        QVERIFY(opened.file);
        QVERIFY(opened.file->ordered_by_header());
        QCOMPARE(opened.file->chunk_count(), kChunks);
        Chunk c;
        std::string error;
        for (std::size_t i = 0; i < kChunks; ++i) {
            QVERIFY(opened.file->load_chunk(i, c, error));
            chunk_records_.push_back(c.records().size());
        }
        QCOMPARE(read_ids(*opened.file).ids, one_to(636));
    }

    // After the log wraps, the oldest chunk sits in the middle of the file: the header's
    // oldest and newest indexes give the order, without reading chunk headers to open.
    void wrapped_log_reads_in_record_order() {
        Bytes file = header();
        for (std::size_t physical = 0; physical < kChunks; ++physical) {
            const Bytes c = chunk((physical + kChunks - 3) % kChunks);  // chunk 0 at position 3
            file.insert(file.end(), c.begin(), c.end());
        }
        put_u64(file, 8, 3);   // oldest
        put_u64(file, 16, 2);  // newest
        ravelstone::test::fix_file_header_crc(file);

        const auto opened = EvtxFile::open_bytes(file);
        QVERIFY(opened.file);
        QVERIFY(opened.file->ordered_by_header());
        QCOMPARE(read_ids(*opened.file).ids, one_to(636));
        QVERIFY(!opened.file->order_contradicted());

        const auto scanned = EvtxFile::open_bytes(file, OpenOptions{true});
        QVERIFY(!scanned.file->ordered_by_header());
        QCOMPARE(read_ids(*scanned.file).ids, one_to(636));
    }

    // A clean header whose order the chunks contradict: every chunk is still read once, the
    // contradiction is reported, and reading every chunk header restores the order.
    void chunks_contradicting_a_clean_header() {
        Bytes file = header();
        for (std::size_t physical = 0; physical < kChunks; ++physical) {
            const Bytes c = chunk((physical + kChunks - 3) % kChunks);
            file.insert(file.end(), c.begin(), c.end());
        }
        const auto opened = EvtxFile::open_bytes(file);  // header still says 0 .. 5
        QVERIFY(opened.file->ordered_by_header());
        Read read = read_ids(*opened.file);
        QVERIFY(opened.file->order_contradicted());
        QVERIFY(any_contains(read.warnings, "does not follow the chunk before it"));
        std::sort(read.ids.begin(), read.ids.end());
        QCOMPARE(read.ids, one_to(636));

        const auto scanned = EvtxFile::open_bytes(file, OpenOptions{true});
        QCOMPARE(read_ids(*scanned.file).ids, one_to(636));
        QVERIFY(!scanned.file->order_contradicted());
    }

    // A dirty header that still counts two chunks and a low next record id: every chunk is
    // found by its own header, the preallocated zero chunks after them silently skipped.
    void dirty_header_undercounting_chunks() {
        Bytes file = sample_;
        file[42] = 2;
        put_u64(file, 16, 1);    // newest
        put_u64(file, 24, 200);  // next record id
        file[120] |= 1;          // dirty
        ravelstone::test::fix_file_header_crc(file);
        const auto opened = EvtxFile::open_bytes(file);
        QVERIFY(opened.file);
        QVERIFY(!opened.file->ordered_by_header());
        QCOMPARE(opened.warnings,
                 (std::vector<std::string>{"file marked dirty: every chunk header is read"}));
        QCOMPARE(read_ids(*opened.file).ids, one_to(636));
    }

    // A bad file header checksum is read past the same way.
    void bad_file_header_checksum() {
        Bytes file = sample_;
        file[124] ^= 0xFF;
        const auto opened = EvtxFile::open_bytes(file);
        QVERIFY(opened.file);
        QVERIFY(any_contains(opened.warnings, "file header checksum mismatch"));
        QCOMPARE(read_ids(*opened.file).ids, one_to(636));
    }

    // A file cut off inside its fourth chunk: the records wholly before the cut are read.
    void truncated_mid_chunk() {
        constexpr std::size_t kCut = 30000;  // bytes of chunk 3 kept
        Bytes file(sample_.begin(), sample_.begin() + kHeaderBlock + 3 * kChunkBytes + kCut);
        const auto full = EvtxFile::open_bytes(sample_);
        Chunk c;
        std::string error;
        QVERIFY(full.file->load_chunk(3, c, error));
        std::vector<std::uint64_t> expected =
            one_to(chunk_records_[0] + chunk_records_[1] + chunk_records_[2]);
        for (const auto& record : c.records()) {
            if (record.offset + record.size <= kCut) {
                expected.push_back(record.id);
            }
        }
        QVERIFY(expected.size() > chunk_records_[0] + chunk_records_[1] + chunk_records_[2]);

        const auto opened = EvtxFile::open_bytes(file);
        QVERIFY(opened.file);
        QVERIFY(!opened.file->ordered_by_header());  // the header counts chunks the file lacks
        const Read read = read_ids(*opened.file);
        QCOMPARE(read.ids, expected);
        QVERIFY(any_contains(read.warnings, "cut off at chunk offset 0x7530"));
    }

    // A chunk whose signature is gone cannot be read; the others are, in order.
    void bad_chunk_signature() {
        Bytes file = sample_;
        std::fill_n(file.begin() + static_cast<std::ptrdiff_t>(kHeaderBlock + 2 * kChunkBytes), 8,
                    0);
        std::vector<std::uint64_t> expected = one_to(636);
        expected.erase(
            expected.begin() + static_cast<std::ptrdiff_t>(chunk_records_[0] + chunk_records_[1]),
            expected.begin() + static_cast<std::ptrdiff_t>(chunk_records_[0] + chunk_records_[1] +
                                                           chunk_records_[2]));

        const auto clean = EvtxFile::open_bytes(file);
        QVERIFY(clean.file->ordered_by_header());
        const Read read = read_ids(*clean.file);
        QCOMPARE(read.ids, expected);
        QCOMPARE(read.load_errors,
                 (std::vector<std::string>{"chunk 2 at file offset 0x21000: no chunk signature"}));

        file[120] |= 1;  // the same when every chunk header is read: skipped with a warning
        ravelstone::test::fix_file_header_crc(file);
        const auto dirty = EvtxFile::open_bytes(file);
        QVERIFY(any_contains(dirty.warnings,
                             "chunk at file offset 0x21000 skipped: no chunk signature"));
        QCOMPARE(read_ids(*dirty.file).ids, expected);
    }

    // A chunk header checksum mismatch only warns: its records are checked one by one anyway.
    void bad_chunk_header_checksum_still_reads() {
        Bytes file = sample_;
        file[kHeaderBlock + kChunkBytes + 200] ^= 0x01;  // in the name hash table
        const auto opened = EvtxFile::open_bytes(file);
        const Read read = read_ids(*opened.file);
        QCOMPARE(read.ids, one_to(636));
        QCOMPARE(read.warnings,
                 (std::vector<std::string>{
                     "chunk 1 at file offset 0x11000: chunk header checksum mismatch"}));
    }

    // The record area's checksum is checked on demand: a changed byte inside a string value
    // still renders, and only that chunk's checksum fails.
    void data_checksum_on_demand() {
        Bytes file = sample_;
        const std::size_t at = kHeaderBlock + kChunkBytes;
        const auto opened = EvtxFile::open_bytes(file);
        Chunk c;
        std::string error;
        QVERIFY(opened.file->load_chunk(1, c, error));
        QVERIFY(c.data_checksum_matches());
        const auto& last = c.records().back();
        file[at + last.offset + last.size - 16] ^= 0x01;  // inside the last record

        const auto changed = EvtxFile::open_bytes(file);
        QVERIFY(changed.file->load_chunk(1, c, error));
        QVERIFY(!c.data_checksum_matches());
        QVERIFY(c.warning().empty());
        QCOMPARE(read_ids(*changed.file).ids, one_to(636));
        QVERIFY(changed.file->load_chunk(2, c, error));
        QVERIFY(c.data_checksum_matches());
    }

    void not_an_evtx_file() {
        const auto random = EvtxFile::open_bytes(Bytes(8192, 0x5A));
        QVERIFY(!random.file);
        QCOMPARE(random.error, std::string("not an .evtx file (no file signature)"));
        const auto short_one = EvtxFile::open_bytes(Bytes(sample_.begin(), sample_.begin() + 100));
        QVERIFY(!short_one.file);
        QCOMPARE(short_one.error, std::string("too short for an .evtx file (100 bytes)"));
        const auto missing = EvtxFile::open("/nonexistent/file.evtx");
        QVERIFY(!missing.file);
        QVERIFY(missing.error.find("/nonexistent/file.evtx") != std::string::npos);
    }

    // A log without chunks yet.
    void empty_log() {
        Bytes file = header();
        file[42] = 0;
        put_u64(file, 16, 0);
        ravelstone::test::fix_file_header_crc(file);
        const auto opened = EvtxFile::open_bytes(file);
        QVERIFY(opened.file);
        QVERIFY(opened.file->ordered_by_header());
        QCOMPARE(opened.file->chunk_count(), std::size_t{0});
    }
};

QTEST_GUILESS_MAIN(EvtxStructureTest)
#include "test_evtx_structure.moc"
