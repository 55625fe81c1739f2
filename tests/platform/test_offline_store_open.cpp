// Collected logs opened as a folder or as files: where they stand (missing, unreadable, no logs,
// ready with its files, damage and span), the file each event names, and a store of hundreds of
// files read with few file descriptors to spare.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/event_platform.h"
#include "platform/offline/file_pool.h"
#include "platform/offline/offline_store.h"
#include "support/event_xml.h"
#include "support/evtx_bytes.h"
#include "support/evtx_samples.h"
#include "support/store_reading.h"
#include "support/test_prerequisite.h"

using ravelstone::platform::EventPlatform;
using ravelstone::platform::LogsOverview;
using ravelstone::platform::NextOutcome;
using ravelstone::platform::open_collected_logs;
using ravelstone::platform::ReadOutcome;
using ravelstone::test::Bytes;
using ravelstone::test::ChunkWriter;
using ravelstone::test::EventXml;
using ravelstone::test::EvtxValue;
using State = LogsOverview::State;

namespace {

// 2021-01-01T00:00:00Z as a FILETIME, and in milliseconds since 1970.
constexpr std::uint64_t kFiletime2021 = 132539328000000000ull;
constexpr std::int64_t kMs2021 = 1609459200000;
constexpr std::uint64_t kFiletimeHour = 36000000000ull;
constexpr std::int64_t kMsHour = 3600000;

// <Event xmlns='…'><System><Provider Name='Test'/><EventID>%0</EventID>
// <TimeCreated SystemTime='%1'/><Channel>%2</Channel></System></Event>
void event_definition(ChunkWriter& w) {
    w.open_event();
    w.open_element(u"System", false);
    w.close_start_tag();
    w.open_element(u"Provider", true);
    w.attribute(u"Name");
    w.text(u"Test");
    w.close_empty_element();
    w.substituted_element(u"EventID", 0, 0x06);
    w.open_element(u"TimeCreated", true);
    w.attribute(u"SystemTime");
    w.substitution(1, 0x11, true);
    w.close_empty_element();
    w.substituted_element(u"Channel", 2, 0x01);
    w.end_element();
    w.end_element();
}

// An .evtx log of `channel` with one event per hour from 2021-01-01 00:00 + `first_hour`.
Bytes evtx_log(const std::u16string& channel, int first_hour, int events) {
    ChunkWriter w;
    for (int k = 0; k < events; ++k) {
        const auto id = static_cast<std::uint64_t>(k + 1);
        w.begin_record(id);
        w.fragment_header();
        const std::uint64_t time =
            kFiletime2021 + static_cast<std::uint64_t>(first_hour + k) * kFiletimeHour;
        w.instance("event", event_definition,
                   {EvtxValue::u16(static_cast<std::uint16_t>(4624 + k)), EvtxValue::filetime(time),
                    EvtxValue::string(channel)});
        w.end_of_fragment();
        w.end_record();
    }
    return ravelstone::test::evtx_file({w.finish()});
}

// An .evtx log of `channel` with one event at each FILETIME of `times`.
Bytes evtx_log_at(const std::u16string& channel, const std::vector<std::uint64_t>& times) {
    ChunkWriter w;
    for (std::size_t k = 0; k < times.size(); ++k) {
        w.begin_record(k + 1);
        w.fragment_header();
        w.instance("event", event_definition,
                   {EvtxValue::u16(static_cast<std::uint16_t>(4624 + k)),
                    EvtxValue::filetime(times[k]), EvtxValue::string(channel)});
        w.end_of_fragment();
        w.end_record();
    }
    return ravelstone::test::evtx_file({w.finish()});
}

// An .evtx log of `channel` in `chunks` chunks of `per_chunk` events, one an hour from
// 2021-01-01 00:00 + `first_hour`, their Event IDs counting from `first_id`.
Bytes evtx_chunks(const std::u16string& channel, int first_hour, int chunks, int per_chunk,
                  int first_id) {
    std::vector<Bytes> written;
    int k = 0;
    for (int c = 0; c < chunks; ++c) {
        ChunkWriter w(static_cast<std::uint64_t>(k + 1));
        for (int n = 0; n < per_chunk; ++n, ++k) {
            w.begin_record(static_cast<std::uint64_t>(k + 1));
            w.fragment_header();
            const std::uint64_t time =
                kFiletime2021 + static_cast<std::uint64_t>(first_hour + k) * kFiletimeHour;
            w.instance("event", event_definition,
                       {EvtxValue::u16(static_cast<std::uint16_t>(first_id + k)),
                        EvtxValue::filetime(time), EvtxValue::string(channel)});
            w.end_of_fragment();
            w.end_record();
        }
        written.push_back(w.finish());
    }
    return ravelstone::test::evtx_file(written);
}

bool write_bytes(const QString& path, const std::string& bytes) {
    if (!QDir().mkpath(QFileInfo(path).path())) {
        return false;
    }
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size());
}

bool write_bytes(const QString& path, const Bytes& bytes) {
    return write_bytes(path, std::string(bytes.begin(), bytes.end()));
}

// An XML export of `channel` with one event per hour from 2021-01-01 00:00 + `first_hour`.
std::string xml_log(const std::string& channel, int first_hour, int events) {
    std::string text;
    for (int k = 0; k < events; ++k) {
        const int hour = first_hour + k;
        const QString time = QDateTime(QDate(2021, 1, 1), QTime(0, 0), Qt::UTC)
                                 .addSecs(qint64(hour) * 3600)
                                 .toString("yyyy-MM-dd'T'HH:mm:ss");
        text += EventXml()
                    .channel(channel)
                    .record(static_cast<std::uint64_t>(k + 1))
                    .time(time.toStdString() + ".0000000Z")
                    .xml() +
                "\n";
    }
    return text;
}

std::string path_in(const QTemporaryDir& dir, const QString& relative) {
    return dir.filePath(relative).toStdString();
}

std::string folder_of(const QTemporaryDir& dir) {
    return dir.path().toStdString();
}

// Every event of a channel, as (file, EventRecordID) newest first; "failed" on failure.
QStringList events_of(EventPlatform& platform, const std::string& channel) {
    auto result = platform.query_channel(channel, "*");
    if (!result.query) {
        return {"failed: " + QString::fromStdString(result.message)};
    }
    QStringList events;
    for (;;) {
        auto batch = result.query->next(16);
        if (batch.outcome == NextOutcome::Failed) {
            return {"failed: " + QString::fromStdString(batch.error)};
        }
        if (batch.outcome == NextOutcome::End) {
            return events;
        }
        for (const auto& event : batch.events) {
            const std::string xml = event->render_xml().xml;
            const auto begin = xml.find("<EventID>") + 9;
            events << QString::fromStdString(event->file()) + " " +
                          QString::fromStdString(xml.substr(begin, xml.find("</EventID>") - begin));
        }
    }
}

// The Event IDs of a batch's events, in its order.
QStringList event_ids(const ravelstone::platform::NextBatch& batch) {
    QStringList ids;
    for (const auto& event : batch.events) {
        const std::string xml = event->render_xml().xml;
        const auto begin = xml.find("<EventID>") + 9;
        ids << QString::fromStdString(xml.substr(begin, xml.find("</EventID>") - begin));
    }
    return ids;
}

// The files of a classic log's records, in reading order.
QStringList classic_files(EventPlatform& platform, const std::string& name) {
    auto opened = platform.open_classic_log("localhost", name);
    QStringList files;
    while (opened.log) {
        auto batch = opened.log->read_next();
        if (batch.outcome != ReadOutcome::Records) {
            break;
        }
        for (const auto& record : batch.records) {
            files << (record.file ? QString::fromStdString(*record.file) : QString("none"));
        }
    }
    return files;
}

struct OverviewCase {
    const char* name;
    // Fills `dir` and gives the paths to open.
    std::function<std::vector<std::string>(const QTemporaryDir& dir)> setup;
    State state;
    std::size_t files;
    std::vector<std::pair<std::string, std::string>> damaged;  // file, part of what
    std::optional<std::int64_t> oldest_ms;
    std::optional<std::int64_t> newest_ms;
};

const std::vector<OverviewCase>& overview_cases() {
    static const std::vector<OverviewCase> cases = {
        {"missing path",
         [](const QTemporaryDir& dir) { return std::vector{path_in(dir, "absent")}; },
         State::Missing,
         0,
         {},
         {},
         {}},
        {"FIFO in a log file's place",
         [](const QTemporaryDir& dir) {
             const std::string path = path_in(dir, "pipe.evtx");
             ::mkfifo(path.c_str(), 0600);
             return std::vector{path};
         },
         State::Unreadable,
         0,
         {},
         {},
         {}},
        {"empty folder",
         [](const QTemporaryDir& dir) { return std::vector{folder_of(dir)}; },
         State::NoLogs,
         0,
         {},
         {},
         {}},
        {"folder of other files",
         [](const QTemporaryDir& dir) {
             write_bytes(dir.filePath("notes.txt"), std::string("not a log"));
             write_bytes(dir.filePath("sub/data.bin"), std::string("\x01\x02", 2));
             return std::vector{folder_of(dir)};
         },
         State::NoLogs,
         0,
         {},
         {},
         {}},
        {"file that is not an event log",
         [](const QTemporaryDir& dir) {
             write_bytes(dir.filePath("notes.evtx"), std::string(5000, 'x'));
             return std::vector{path_in(dir, "notes.evtx")};
         },
         State::NoLogs,
         0,
         {{"notes.evtx", "not an event log"}},
         {},
         {}},
        {"XML document that is not an event log",
         [](const QTemporaryDir& dir) {
             write_bytes(dir.filePath("notes.xml"),
                         std::string("<?xml version='1.0'?>\n<notes><note>milk</note></notes>\n"));
             write_bytes(dir.filePath("Fake.evtx"), std::string("This is not a log.\n"));
             return std::vector{folder_of(dir)};
         },
         State::NoLogs,
         0,
         {{"Fake.evtx", "not an event log"}, {"notes.xml", "not an event log"}},
         {},
         {}},
        {"one .evtx file",
         [](const QTemporaryDir& dir) {
             write_bytes(dir.filePath("Security.evtx"), evtx_log(u"Security", 0, 3));
             return std::vector{path_in(dir, "Security.evtx")};
         },
         State::Ready,
         1,
         {},
         kMs2021,
         kMs2021 + 2 * kMsHour},
        // The newest event's time is rounded up, the oldest's down: a range between them holds
        // both, whatever fraction of a millisecond (in 100-ns ticks) they carry.
        {"times a fraction past their millisecond",
         [](const QTemporaryDir& dir) {
             write_bytes(dir.filePath("Security.evtx"),
                         evtx_log_at(u"Security", {kFiletime2021 + 3,
                                                   kFiletime2021 + kFiletimeHour + 2 * 10000 + 1}));
             return std::vector{path_in(dir, "Security.evtx")};
         },
         State::Ready,
         1,
         {},
         kMs2021,
         kMs2021 + kMsHour + 3},
        {"several files in a folder",
         [](const QTemporaryDir& dir) {
             write_bytes(dir.filePath("host1/Security.evtx"), evtx_log(u"Security", 5, 2));
             write_bytes(dir.filePath("host2/System.xml"), xml_log("System", -3, 40));
             write_bytes(dir.filePath("host2/readme.txt"), std::string("collected"));
             return std::vector{folder_of(dir)};
         },
         State::Ready,
         2,
         {},
         kMs2021 - 3 * kMsHour,
         kMs2021 + 36 * kMsHour},
        {"truncated .evtx and broken .xml beside a good log",
         [](const QTemporaryDir& dir) {
             Bytes cut = evtx_log(u"System", 0, 40);
             cut.resize(4096 + 512 + 1000);
             write_bytes(dir.filePath("cut.evtx"), cut);
             std::string broken = xml_log("Application", 0, 40);
             broken.resize(broken.size() - 100);
             write_bytes(dir.filePath("broken.xml"), broken);
             write_bytes(dir.filePath("Security.evtx"), evtx_log(u"Security", 1, 1));
             return std::vector{folder_of(dir)};
         },
         State::Ready,
         3,
         {{"broken.xml", "truncated"}, {"cut.evtx", "truncated"}},
         kMs2021,
         kMs2021 + 38 * kMsHour},
    };
    return cases;
}

}  // namespace

class OfflineStoreOpenTest final : public QObject {
    Q_OBJECT

private slots:
    void overview_data() {
        QTest::addColumn<int>("row");
        for (std::size_t k = 0; k < overview_cases().size(); ++k) {
            QTest::newRow(overview_cases()[k].name) << static_cast<int>(k);
        }
    }

    void overview() {
        QFETCH(int, row);
        const OverviewCase& expected = overview_cases()[static_cast<std::size_t>(row)];
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const std::vector<std::string> paths = expected.setup(dir);
        const auto platform = open_collected_logs(paths);
        QVERIFY(platform);
        const auto overview = platform->logs_overview();
        QVERIFY(overview);
        QCOMPARE(overview->paths, paths);
        QCOMPARE(overview->state, expected.state);
        if (expected.state == State::Missing || expected.state == State::Unreadable) {
            QVERIFY2(overview->error.find(paths.front()) != std::string::npos,
                     overview->error.c_str());
        }
        QCOMPARE(overview->files, expected.files);
        QCOMPARE(overview->damaged.size(), expected.damaged.size());
        for (std::size_t k = 0; k < expected.damaged.size(); ++k) {
            const auto& damaged = overview->damaged[k];
            QVERIFY2(damaged.file.ends_with(expected.damaged[k].first), damaged.file.c_str());
            QVERIFY2(damaged.what.find(expected.damaged[k].second) != std::string::npos,
                     damaged.what.c_str());
        }
        QCOMPARE(overview->oldest_ms, expected.oldest_ms);
        QCOMPARE(overview->newest_ms, expected.newest_ms);
        // Asked again while nothing changed, it says the same.
        const auto again = platform->logs_overview();
        QCOMPARE(again->state, overview->state);
        QCOMPARE(again->damaged.size(), overview->damaged.size());
        QCOMPARE(again->newest_ms, overview->newest_ms);
    }

    // A shared sample with a chunk that lost its signature: the file is listed as damaged with
    // what was skipped, and still counts as a log.
    void damaged_sample_names_what_was_skipped() {
        const std::string folder = ravelstone::test::evtx_sample_folder();
        if (folder.empty()) {
            RAVELSTONE_NEED(false, "the shared .evtx samples are not there");
        }
        const std::string path = folder + "/sample_with_a_bad_chunk_magic.evtx";
        const auto overview = open_collected_logs({path})->logs_overview();
        QCOMPARE(overview->state, State::Ready);
        QCOMPARE(overview->files, std::size_t{1});
        QCOMPARE(overview->damaged.size(), std::size_t{1});
        QCOMPARE(overview->damaged.front().file, path);
        QVERIFY2(overview->damaged.front().what.find("chunks skipped") != std::string::npos,
                 overview->damaged.front().what.c_str());
        QVERIFY(overview->oldest_ms && overview->newest_ms);
        QVERIFY(*overview->oldest_ms < *overview->newest_ms);
    }

    // Each event names its file: below the folder opened, or as a file was opened; files of
    // both formats, opened one by one, read together; accounts.txt read at the folder's top only.
    void events_name_their_file() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(write_bytes(dir.filePath("host1/Logs/System.evtx"), evtx_log(u"System", 0, 2)));
        QVERIFY(write_bytes(dir.filePath("host2/System.XML"), xml_log("System", 10, 1)));
        QVERIFY(write_bytes(dir.filePath("host2/Security.evtx"), evtx_log(u"Security", 0, 1)));

        // Only the folder's own account map counts, not one found below it.
        QVERIFY(write_bytes(dir.filePath("accounts.txt"),
                            std::string("S-1-5-21-7-1001\tCORP\\alice\n")));
        QVERIFY(write_bytes(dir.filePath("host2/accounts.txt"),
                            std::string("S-1-5-21-7-1002\tCORP\\bob\n")));

        const auto folder = open_collected_logs({folder_of(dir)});
        QCOMPARE(folder->lookup_account_name("S-1-5-21-7-1001").value_or(""),
                 std::string("CORP\\alice"));
        QVERIFY(!folder->lookup_account_name("S-1-5-21-7-1002"));
        QCOMPARE(events_of(*folder, "System"),
                 QStringList({"host2/System.XML 7036", "host1/Logs/System.evtx 4625",
                              "host1/Logs/System.evtx 4624"}));
        QCOMPARE(
            classic_files(*folder, "System"),
            QStringList({"host2/System.XML", "host1/Logs/System.evtx", "host1/Logs/System.evtx"}));

        const std::string evtx = path_in(dir, "host1/Logs/System.evtx");
        const std::string xml = path_in(dir, "host2/System.XML");
        const std::string security = path_in(dir, "host2/Security.evtx");
        const auto files = open_collected_logs({xml, security, evtx});
        QCOMPARE(ravelstone::test::channel_names(*files), QStringList({"Security", "System"}));
        QVERIFY(!files->lookup_account_name("S-1-5-21-7-1001"));
        const QString evtx_name = QString::fromStdString(evtx);
        QCOMPARE(events_of(*files, "System"),
                 QStringList({QString::fromStdString(xml) + " 7036", evtx_name + " 4625",
                              evtx_name + " 4624"}));
        const auto overview = files->logs_overview();
        QCOMPARE(overview->state, State::Ready);
        QCOMPARE(overview->files, std::size_t{3});
    }

    // A store of more files than descriptors left: listed and searched whole, with the pool's
    // bound on open files, and a file replaced after its descriptor was closed read anew.
    void many_files_few_descriptors() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        constexpr int kFiles = 300;
        for (int k = 0; k < kFiles; ++k) {
            const QString host = QString("host%1/").arg(k, 3, 10, QChar('0'));
            if (k % 2 == 0) {
                QVERIFY(
                    write_bytes(dir.filePath(host + "Security.evtx"), evtx_log(u"Security", k, 2)));
            } else {
                QVERIFY(write_bytes(dir.filePath(host + "System.xml"), xml_log("System", k, 2)));
            }
        }
        rlimit saved{};
        QCOMPARE(::getrlimit(RLIMIT_NOFILE, &saved), 0);
        rlimit lowered = saved;
        lowered.rlim_cur = 128;
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
        const auto restore =
            std::shared_ptr<void>(nullptr, [&saved](void*) { ::setrlimit(RLIMIT_NOFILE, &saved); });

        const auto store = open_collected_logs({folder_of(dir)});
        QCOMPARE(ravelstone::test::channel_names(*store), QStringList({"Security", "System"}));
        QCOMPARE(events_of(*store, "Security").size(), kFiles);
        QCOMPARE(events_of(*store, "System").size(), kFiles);
        QCOMPARE(classic_files(*store, "Security").size(), kFiles);
        const auto overview = store->logs_overview();
        QCOMPARE(overview->files, std::size_t(kFiles));
        QVERIFY(ravelstone::platform::offline::PooledFile::open_in_pool() <=
                ravelstone::platform::offline::kPoolDescriptors);

        // host000's file was read first, so its descriptor is long closed.
        QVERIFY(write_bytes(dir.filePath("host000/Security.evtx"), evtx_log(u"Security", 0, 5)));
        QCOMPARE(events_of(*store, "Security").size(), kFiles + 3);
    }

    // A file rewritten while a search reads it: the search stops reading that file where it
    // notices, with a warning naming it, and goes on with the other files of its channel; no
    // event of the new version mixes in. Noticed on the open descriptor and when the file is
    // opened again, by its change time alone where a writer restores its size and modification
    // time. The next search reads the new version.
    void file_rewritten_during_a_search_data() {
        QTest::addColumn<bool>("same_size");  // the new version keeps the size and time
        QTest::addColumn<bool>("reopened");   // its descriptor was closed meanwhile
        QTest::newRow("grown, its descriptor open") << false << false;
        QTest::newRow("size and time kept, its descriptor open") << true << false;
        QTest::newRow("size and time kept, opened again") << true << true;
    }
    void file_rewritten_during_a_search() {
        QFETCH(bool, same_size);
        QFETCH(bool, reopened);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString changing = dir.filePath("a/Security.evtx");
        const QString other = dir.filePath("b/Security.evtx");
        QVERIFY(write_bytes(changing, evtx_chunks(u"Security", 100, 3, 4, 4000)));
        QVERIFY(write_bytes(other, evtx_chunks(u"Security", 0, 1, 3, 5000)));
        const auto store = open_collected_logs({folder_of(dir)});
        auto result = store->query_channel("Security", "*");
        QVERIFY(result.query);
        // The newest chunk of a/, and with its last event the chunk before it is loaded.
        QStringList read = event_ids(result.query->next(4));
        QCOMPARE(read, QStringList({"4011", "4010", "4009", "4008"}));

        struct stat before {};
        QCOMPARE(::stat(changing.toLocal8Bit().constData(), &before), 0);
        QVERIFY(write_bytes(changing, evtx_chunks(u"Security", 100, same_size ? 3 : 4, 4, 9000)));
        if (same_size) {
            const timespec times[2] = {before.st_atim, before.st_mtim};
            QCOMPARE(::utimensat(AT_FDCWD, changing.toLocal8Bit().constData(), times, 0), 0);
        }
        // Other files opened since push its descriptor out of the pool.
        std::vector<std::unique_ptr<ravelstone::platform::offline::PooledFile>> others;
        for (std::size_t k = 0; reopened && k <= ravelstone::platform::offline::kPoolDescriptors;
             ++k) {
            others.push_back(
                ravelstone::platform::offline::PooledFile::open(other.toStdString()).file);
        }

        for (int guard = 0; guard < 100; ++guard) {
            const auto batch = result.query->next(4);
            QVERIFY2(batch.outcome != NextOutcome::Failed, batch.error.c_str());
            if (batch.outcome == NextOutcome::End) {
                break;
            }
            read += event_ids(batch);
        }
        // What was loaded before the change, then the other file.
        QCOMPARE(read, QStringList({"4011", "4010", "4009", "4008", "4007", "4006", "4005", "4004",
                                    "5002", "5001", "5000"}));
        const std::vector<std::string> warnings = store->take_read_warnings();
        QCOMPARE(warnings.size(), std::size_t{1});
        QVERIFY2(warnings.front().find("a/Security.evtx: changed while it was read") !=
                     std::string::npos,
                 warnings.front().c_str());
        QVERIFY(store->take_read_warnings().empty());

        QCOMPARE(events_of(*store, "Security").size(), (same_size ? 12 : 16) + 3);
        QVERIFY(store->take_read_warnings().empty());
    }
};

QTEST_GUILESS_MAIN(OfflineStoreOpenTest)
#include "test_offline_store_open.moc"
