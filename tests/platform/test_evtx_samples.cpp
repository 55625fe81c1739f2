// The .evtx reader on the shared real sample files, read in place: which records each file
// yields (damaged files included), that every rendering is an event the store's parser reads,
// that the event time read without rendering agrees with the rendered one, and that chunks load
// the same from several threads.
#include <QtTest>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/offline/event_time.h"
#include "platform/offline/event_tree.h"
#include "platform/offline/evtx/evtx_file.h"
#include "support/evtx_samples.h"
#include "support/test_prerequisite.h"

using namespace ravelstone::platform::offline;
using evtx::Chunk;
using evtx::EvtxFile;

namespace {

struct Expected {
    std::size_t records;
    const char* ids;  // header record ids, as ranges
    const char* why;
};

// What each sample holds, as found by reading it (and checked against an independent reader
// in test_evtx_oracle where that reader gets them).
const std::map<std::string, Expected> kExpected = {
    {"Application_no_crc32.evtx", {17, "426-442", "no checksums at all (flag 0x4)"}},
    {"E_Windows_system32_winevt_logs_Microsoft-Windows-CAPI2%4Operational.evtx",
     {340, "1-340", "entity references in attribute values"}},
    {"ID1-LSASS_dump_with_LSASSY_SYSMON_.evtx", {14, "1-14", ""}},
    {"ID1116-1117-Defender_threat_detected.evtx", {6, "1-6", "template-less Binary XML values"}},
    {"ID3-59-60-BITS_job_created.evtx", {5, "1-5", ""}},
    {"ID4-OpenSSH_server_listening.evtx", {6, "1-6", ""}},
    {"ID4625-OpenSSH_brutforce_with_valid_users.evtx", {11, "1-11", ""}},
    {"ID4768-4771-Kerberos_user_enumeration_Kerbrute_.evtx", {42, "1-42", ""}},
    {"ID7045-Random_service_installation.evtx", {2, "1-2", ""}},
    {"ID800-4103-4104-Service_abuse_with_malicious_path.evtx", {10, "1-10", ""}},
    {"MSExchange_Management_wec.evtx", {1, "1", "a forwarded, template-less event"}},
    {"Microsoft-Windows-LanguagePackSetup%4Operational.evtx",
     {16, "1-16", "dirty; the chunk header announces 20 records, 17-20 are torn"}},
    {"Powershell-Invoke-Obfuscation-string-menu.evtx", {4, "1-4", ""}},
    {"Security_with_size_t.evtx", {636, "1-636", "SizeT values"}},
    {"sample-with-irregular-bool-values.evtx", {3028, "1-3028", "dirty, header undercounts"}},
    {"sample-with-zero-data-size-event.evtx",
     {449, "1-2 4-450", "record 3 has size 0: the walk resumes at record 4"}},
    {"sample_with_a_bad_chunk_magic.evtx",
     {298, "45691-45932 46728-46740 47628-47639 47675-47705",
      "wrapped and dirty; two chunks without signature, zeroed pages inside three others"}},
    {"security.evtx", {2261, "1-2261", "dirty"}},
    {"security_bad_string_cache.evtx", {2261, "1-2261", "a chunk header checksum mismatch"}},
    {"sysmon.evtx", {358, "1742-2099", "eight chunks of foreign bytes"}},
    {"system.evtx", {1881, "1-1881", "dirty, header undercounts"}},
};

std::string ranges(const std::vector<std::uint64_t>& ids) {
    std::string text;
    for (std::size_t i = 0; i < ids.size();) {
        std::size_t j = i;
        while (j + 1 < ids.size() && ids[j + 1] == ids[j] + 1) {
            ++j;
        }
        text += (text.empty() ? "" : " ") + std::to_string(ids[i]);
        if (j > i) {
            text += "-" + std::to_string(ids[j]);
        }
        i = j + 1;
    }
    return text;
}

std::string file_name(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

// Every record of the file rendered, in the file's order.
struct Read {
    std::vector<std::uint64_t> ids;
    std::vector<std::string> xml;
    std::vector<std::string> errors;
};

Read read_all(const EvtxFile& file) {
    Read read;
    Chunk chunk;
    std::string error;
    for (std::size_t i = 0; i < file.chunk_count(); ++i) {
        if (!file.load_chunk(i, chunk, error)) {
            continue;
        }
        for (std::size_t k = 0; k < chunk.records().size(); ++k) {
            std::string xml;
            if (chunk.render_xml(k, xml, error)) {
                read.ids.push_back(chunk.records()[k].id);
                read.xml.push_back(std::move(xml));
            } else {
                read.errors.push_back(error);
            }
        }
    }
    return read;
}

}  // namespace

class EvtxSamplesTest final : public QObject {
    Q_OBJECT

private slots:
    void init() {
        RAVELSTONE_NEED(!ravelstone::test::evtx_sample_files().empty(),
                        "the shared .evtx samples are absent");
    }

    // Every record each file holds, damaged files included, and each one renders to an event
    // that the store's parser reads.
    void every_good_record_of_every_sample() {
        for (const std::string& path : ravelstone::test::evtx_sample_files()) {
            const std::string name = file_name(path);
            const auto opened = EvtxFile::open(path);
            QVERIFY2(opened.file, opened.error.c_str());
            const Read read = read_all(*opened.file);
            qInfo("%-72s %5zu records: %s", name.c_str(), read.ids.size(),
                  ranges(read.ids).c_str());
            QVERIFY2(read.errors.empty(), read.errors.empty() ? "" : read.errors.front().c_str());
            const auto expected = kExpected.find(name);
            QVERIFY2(expected != kExpected.end(), name.c_str());
            QCOMPARE(read.ids.size(), expected->second.records);
            QCOMPARE(ranges(read.ids), std::string(expected->second.ids));

            EventTree tree;
            std::string error;
            for (const std::string& xml : read.xml) {
                QVERIFY2(parse_event_xml(xml, tree, error),
                         (name + ": " + error + "\n" + xml).c_str());
            }
        }
    }

    // The time read from the substitution values is the one the rendering shows, and it is
    // there for every template-built record whose template shows it as a plain value.
    void time_created_agrees_with_the_rendering() {
        std::size_t told = 0;
        std::size_t total = 0;
        for (const std::string& path : ravelstone::test::evtx_sample_files()) {
            const auto opened = EvtxFile::open(path);
            QVERIFY(opened.file);
            Chunk chunk;
            std::string error;
            EventTree tree;
            for (std::size_t i = 0; i < opened.file->chunk_count(); ++i) {
                if (!opened.file->load_chunk(i, chunk, error)) {
                    continue;
                }
                // Newest first, as the views read, so the per-chunk caches start from the end.
                for (std::size_t k = chunk.records().size(); k-- > 0;) {
                    const auto fast = chunk.time_created(k);
                    std::string xml;
                    QVERIFY(chunk.render_xml(k, xml, error));
                    QVERIFY(parse_event_xml(xml, tree, error));
                    const auto system = tree.child(tree.root(), "System");
                    const auto created = tree.child(system, "TimeCreated");
                    const auto text = created == EventTree::kNone
                                          ? std::nullopt
                                          : tree.attribute(created, "SystemTime");
                    ++total;
                    if (fast) {
                        ++told;
                        QVERIFY2(text, xml.c_str());
                        QCOMPARE(*fast, parse_system_time(*text).value_or(-1));
                    }
                }
            }
        }
        qInfo("time read without rendering for %zu of %zu records", told, total);
        // Only the two template-less samples leave it to rendering.
        QCOMPARE(total - told, std::size_t{7});
    }

    // Threads loading chunks of one file at once, each into its own Chunk, read what one
    // thread reads.
    void chunks_load_from_several_threads() {
        const std::string path = ravelstone::test::evtx_sample_folder() + "/security.evtx";
        const auto opened = EvtxFile::open(path);
        QVERIFY(opened.file);
        const Read alone = read_all(*opened.file);
        const std::size_t chunks = opened.file->chunk_count();
        std::vector<std::vector<std::string>> per_chunk(chunks);
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&, t] {
                Chunk chunk;
                std::string error;
                for (std::size_t i = static_cast<std::size_t>(t); i < chunks; i += 4) {
                    if (opened.file->load_chunk(i, chunk, error)) {
                        for (std::size_t k = 0; k < chunk.records().size(); ++k) {
                            std::string xml;
                            chunk.render_xml(k, xml, error);
                            per_chunk[i].push_back(xml);
                        }
                    }
                }
            });
        }
        for (auto& thread : threads) {
            thread.join();
        }
        std::vector<std::string> together;
        for (const auto& xml : per_chunk) {
            together.insert(together.end(), xml.begin(), xml.end());
        }
        QVERIFY(together == alone.xml);
    }
};

QTEST_GUILESS_MAIN(EvtxSamplesTest)
#include "test_evtx_samples.moc"
