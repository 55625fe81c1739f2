// The list of logs opened last, in its own file beside the settings file: at most eight, most
// recent first, each once, and a damaged file gives none.

#include <QtTest>

#include "settings/recent_logs.h"

using namespace ravelstone;

// QTest keeps each cell of a data table in a QVariant, so RecentLogs has to be a known metatype
// before addColumn, QFETCH and QTEST can carry it.
Q_DECLARE_METATYPE(ravelstone::RecentLogs)

namespace {

// One entry is a list of paths, since several files may be opened together; here it holds a single
// path, so entry(4) is {"/cases/host4"}.
QStringList entry(int n) {
    return {QStringLiteral("/cases/host%1").arg(n)};
}

// Keeps the order given, and the front is the most recent: entries({3, 1, 2}) means host3 was
// opened last.
RecentLogs entries(std::initializer_list<int> ns) {
    RecentLogs out;
    for (const int n : ns) {
        out.push_back(entry(n));
    }
    return out;
}

}  // namespace

class RecentLogsTest final : public QObject {
    Q_OBJECT
private slots:
    void besideTheSettingsFile() {
        QCOMPARE(recent_logs_path(QStringLiteral("/home/u/Ravelstone/settings.json")),
                 QStringLiteral("/home/u/Ravelstone/recent.json"));
    }

    void withOpened_data() {
        QTest::addColumn<RecentLogs>("before");
        QTest::addColumn<QStringList>("opened");
        QTest::addColumn<RecentLogs>("after");
        const QStringList two_files{"/c/a.evtx", "/c/b.evtx"};
        QTest::newRow("first") << RecentLogs{} << entry(1) << entries({1});
        QTest::newRow("new on top") << entries({1, 2}) << entry(3) << entries({3, 1, 2});
        // The old place of host3 is given up when it moves to the front, so the list stays three
        // long instead of becoming 3, 1, 2, 3.
        QTest::newRow("again moves up, once")
            << entries({1, 2, 3}) << entry(3) << entries({3, 1, 2});
        QTest::newRow("already first") << entries({1, 2}) << entry(1) << entries({1, 2});
        QTest::newRow("ninth drops the oldest")
            << entries({1, 2, 3, 4, 5, 6, 7, 8}) << entry(9) << entries({9, 1, 2, 3, 4, 5, 6, 7});
        // Files opened together are compared and stored as one list, so two paths take one of the
        // eight places.
        QTest::newRow("files are one entry")
            << entries({1}) << two_files << RecentLogs{two_files, entry(1)};
        // Opening nothing must not put an empty entry on top.
        QTest::newRow("nothing opened") << entries({1}) << QStringList() << entries({1});
    }
    void withOpened() {
        QFETCH(RecentLogs, before);
        QFETCH(QStringList, opened);
        QTEST(with_opened(before, opened), "after");
    }

    void roundTripAcrossRestarts() {
        QTemporaryDir dir;
        const QString path =
            recent_logs_path(dir.filePath(QStringLiteral("Ravelstone/settings.json")));
        // Neither the file nor its folder exists yet, and loading has to give an empty list.
        QCOMPARE(load_recent_logs(path), RecentLogs{});
        RecentLogs recent;
        // Ten openings leave host10 down to host3, eight entries. The two-file entry below pushes
        // out host3, which is why host4 is expected last.
        for (int n = 1; n <= 10; ++n) {
            recent = with_opened(recent, entry(n));
            save_recent_logs(path, recent);  // the folder is made when missing
        }
        recent = with_opened(recent, {QStringLiteral("/c/ä & b.evtx"), QStringLiteral("/c/x.xml")});
        save_recent_logs(path, recent);
        const RecentLogs loaded = load_recent_logs(path);
        QCOMPARE(loaded.size(), kMaxRecentLogs);
        QCOMPARE(loaded, recent);
        QCOMPARE(loaded.front().front(), QStringLiteral("/c/ä & b.evtx"));
        QCOMPARE(loaded.back(), entry(4));
    }

    void unusableContent_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<RecentLogs>("recent");
        QTest::newRow("not JSON") << QByteArray("{rec") << RecentLogs{};
        QTest::newRow("array") << QByteArray(R"([["/a"]])") << RecentLogs{};
        QTest::newRow("wrong type") << QByteArray(R"({"recent":"/a"})") << RecentLogs{};
        // Only the first host1 and host2 survive: "/x" is no list, [] is empty, 1 is no text,
        // ["/y",""] holds an empty path, and the second host1 is a repeat.
        QTest::newRow("bad entries skipped, repeats once")
            << QByteArray(R"({"recent":[["/cases/host1"],"/x",[],[1],["/y",""],["/cases/host1"],
                          ["/cases/host2"]]})")
            << entries({1, 2});
        // The cut is made at the old end, so "/9" goes and the order of the rest stays.
        QTest::newRow("at most eight")
            << QByteArray(
                   R"({"recent":[["/1"],["/2"],["/3"],["/4"],["/5"],["/6"],["/7"],["/8"],["/9"]]})")
            << RecentLogs{{"/1"}, {"/2"}, {"/3"}, {"/4"}, {"/5"}, {"/6"}, {"/7"}, {"/8"}};
    }
    void unusableContent() {
        QFETCH(QByteArray, bytes);
        QTEST(recent_logs_from_bytes(bytes), "recent");
    }
};

QTEST_GUILESS_MAIN(RecentLogsTest)
#include "test_recent_logs.moc"
