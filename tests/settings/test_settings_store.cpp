/*
 * Checks how settings are located, read and written as a file, and which API key is used, without
 * a window or a credential store. Bytes go in through load_settings() or settings_from_bytes(),
 * and level_colors_from() and max_records_from() then pick the usable values out of the JSON
 * object. In the other direction settings_file_bytes() turns a record into text and
 * save_settings() puts it on disk. sample_record() and kSampleBytes form a fixed pair shared by
 * the writing cases, so a change to one needs the matching change to the other.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

#include "settings/settings_record.h"
#include "settings/settings_store.h"

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#endif

using namespace ravelstone;

namespace {

// Has to return void, because QVERIFY and QCOMPARE leave the function with a bare return. A
// failure marks the running case as failed, but the caller carries on. Comparing the sizes catches
// a short write.
void write_file(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray read_file(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Differs from the five known levels on purpose: Verbose is absent and must be written as empty
// text, Unknown is extra and must not be written. The stored key must not appear in the file
// either. The texts cover quotes, a backslash, a tab, control characters and letters outside
// ASCII.
SettingsRecord sample_record() {
    SettingsRecord record;
    record.stored_key = QStringLiteral("sk-never-in-the-file");
    record.level_colors = {
        {QStringLiteral("Critical"), QStringLiteral("#B22222")},
        {QStringLiteral("Error"), QStringLiteral("r\u00f6tlich")},
        {QStringLiteral("Warning"), QStringLiteral("\U0001F600")},
        {QStringLiteral("Information"), QStringLiteral("a\"b\\c\td\u0001\u007f")},
        {QStringLiteral("Unknown"), QStringLiteral("#123456")}};
    return record;
}

// What sample_record() must produce, byte for byte.
const QByteArray kSampleBytes =
    "{\r\n"
    "  \"level_colors\": {\r\n"
    "    \"Critical\": \"#B22222\",\r\n"
    "    \"Error\": \"r\\u00f6tlich\",\r\n"
    "    \"Warning\": \"\\ud83d\\ude00\",\r\n"
    "    \"Information\": \"a\\\"b\\\\c\\td\\u0001\\u007f\",\r\n"
    "    \"Verbose\": \"\"\r\n"
    "  }\r\n"
    "}";

}  // namespace

class SettingsStoreTest final : public QObject {
    Q_OBJECT
private slots:
    void settingsPathHonoursAppdata_data();
    void settingsPathHonoursAppdata();
    void loadGivesMembersOrNothing_data();
    void loadGivesMembersOrNothing();
    void levelColorsIgnoreWrongTypes_data();
    void levelColorsIgnoreWrongTypes();
    void writtenFileHasExactBytes();
    void maxRecordsReadingRules_data();
    void maxRecordsReadingRules();
    void maxRecordsWrittenOnlyWhenChosen();
    void writtenFileReadsBack();
    void saveReplacesWholeFile();
    void failedWriteIsSilent_data();
    void failedWriteIsSilent();
    void fullDiskKeepsOldFile();
    void currentKeyRule_data();
    void currentKeyRule();

private:
    // Shared by all cases, so each one uses its own file name in it. Cases that list a folder's
    // content or spoil its permissions make a folder of their own.
    QTemporaryDir tmp_;
};

void SettingsStoreTest::settingsPathHonoursAppdata_data() {
    QTest::addColumn<bool>("appdata_set");
    QTest::addColumn<QString>("appdata_sub");  // below the temp folder; missing parents made
    QTest::newRow("APPDATA with missing parents") << true << QStringLiteral("a/b/Roaming");
    QTest::newRow("APPDATA folder exists") << true << QString();
    // An empty APPDATA counts as not set, and the home folder takes its place.
    QTest::newRow("APPDATA empty: home folder") << false << QStringLiteral("home");
}

void SettingsStoreTest::settingsPathHonoursAppdata() {
    QFETCH(bool, appdata_set);
    QFETCH(QString, appdata_sub);
    // An empty sub-path stands for the temporary folder itself, which exists already; the other
    // rows name folders still to be made.
    const QString base = appdata_sub.isEmpty() ? tmp_.path() : tmp_.filePath(appdata_sub);
    const QByteArray old_home = qgetenv("HOME");
    const QByteArray old_appdata = qgetenv("APPDATA");
    if (appdata_set) {
        qputenv("APPDATA", base.toUtf8());
    } else {
        qputenv("APPDATA", "");
        qputenv("HOME", base.toUtf8());
    }
    const QString path = get_settings_path();
    // Both variables are put back before the first check, because a failed check leaves the
    // function and would otherwise pass the changed environment on to later cases.
    qputenv("HOME", old_home);
    qputenv("APPDATA", old_appdata);

    QCOMPARE(path, base + QStringLiteral("/Ravelstone/settings.json"));
    QVERIFY(QFileInfo(base + QStringLiteral("/Ravelstone")).isDir());
    // Only the folder is made. The file appears with the first save, and until then loading gives
    // an empty object.
    QVERIFY(!QFileInfo::exists(path));
    QVERIFY(load_settings(path).isEmpty());
    // Asking again with the folder present is fine.
    if (appdata_set) {
        qputenv("APPDATA", base.toUtf8());
        QCOMPARE(get_settings_path(), path);
        qputenv("APPDATA", old_appdata);
    }
}

void SettingsStoreTest::loadGivesMembersOrNothing_data() {
    QTest::addColumn<QByteArray>("bytes");  // empty: no file at all
    QTest::addColumn<QStringList>("members");
    const QStringList none;
    QTest::newRow("missing file") << QByteArray() << none;
    QTest::newRow("object")
        << QByteArray("{\"level_colors\": {\"Error\": \"#B22222\"}, \"api_key\": \"k\", \"x\": 1}")
        << QStringList{"api_key", "level_colors", "x"};
    QTest::newRow("object with CR LF and escapes")
        << QByteArray("{\r\n  \"level_colors\": {\r\n    \"Error\": \"\\u00e9\"\r\n  }\r\n}")
        << QStringList{"level_colors"};
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF{\"api_key\": \"k\"}") << none;
    QTest::newRow("array") << QByteArray("[{\"api_key\": \"k\"}]") << none;
    QTest::newRow("string") << QByteArray("\"text\"") << none;
    QTest::newRow("not JSON") << QByteArray("level_colors = red") << none;
    QTest::newRow("cut JSON") << QByteArray("{\"level_colors\": {\"Error\": ") << none;
    // A single blank, since empty bytes in this table mean that no file is written.
    QTest::newRow("empty file") << QByteArray(" ") << none;
    QTest::newRow("not UTF-8") << QByteArray("{\"api_key\": \"\xff\xfe\"}") << none;
    // Text that is not JSON, although Qt's reader would take it.
    QTest::newRow("raw tab in a string") << QByteArray("{\"api_key\": \"k\tk\"}") << none;
    QTest::newRow("raw line feed in a string") << QByteArray("{\"api_key\": \"k\nk\"}") << none;
    QTest::newRow("raw control character in a key") << QByteArray("{\"\x01\": \"k\"}") << none;
    QTest::newRow("unknown escape") << QByteArray("{\"api_key\": \"\\x41\"}") << none;
    QTest::newRow("escaped digit") << QByteArray("{\"api_key\": \"\\0\"}") << none;
    QTest::newRow("number ending in a point")
        << QByteArray("{\"api_key\": \"k\", \"n\": 1.}") << none;
    // The bad number sits inside a list, so the strict check has to reach nested values and not
    // just the top-level members.
    QTest::newRow("number starting with a point")
        << QByteArray("{\"api_key\": \"k\", \"n\": [-.5]}") << none;
    QTest::newRow("point before an exponent")
        << QByteArray("{\"api_key\": \"k\", \"n\": 1.e5}") << none;
    // Valid JSON that looks close to the cases above still loads.
    QTest::newRow("every escape and number form")
        << QByteArray(
               "{\"api_key\": \"\\\"\\\\\\/\\b\\f\\n\\r\\t\\u00e9\\ud800\", "
               "\"n\": [0, -0, 12, -3.25, 1e5, 2E-3, 0.5e+10, true, false, null], "
               "\"s\": \"1. .5 \\u0041\"}")
        << QStringList{"api_key", "n", "s"};
}

void SettingsStoreTest::loadGivesMembersOrNothing() {
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, members);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.json"));
    if (!bytes.isEmpty()) {
        write_file(path, bytes);
    }
    // keys() is sorted, so `members` must be too: the "object" row lists api_key first although
    // the file starts with level_colors.
    QCOMPARE(load_settings(path).keys(), members);
}

void SettingsStoreTest::levelColorsIgnoreWrongTypes_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QStringList>("expected");  // "level=colour" pairs
    QTest::newRow("absent") << QByteArray("{}") << QStringList{};
    QTest::newRow("text") << QByteArray("{\"level_colors\": \"red\"}") << QStringList{};
    QTest::newRow("array") << QByteArray("{\"level_colors\": [\"#fff\"]}") << QStringList{};
    QTest::newRow("null") << QByteArray("{\"level_colors\": null}") << QStringList{};
    // Empty text is a valid colour value and stays, and so does the unknown level "4"; null, 5 and
    // the object are left out. "4" comes first because digits sort before letters.
    QTest::newRow("mixed entries")
        << QByteArray(
               "{\"level_colors\": {\"Critical\": null, \"Error\": 5, \"Warning\": \"#00ff00\", "
               "\"Information\": {\"a\": 1}, \"Verbose\": \"\", \"4\": \"blue\"}}")
        << QStringList{"4=blue", "Verbose=", "Warning=#00ff00"};
}

void SettingsStoreTest::levelColorsIgnoreWrongTypes() {
    QFETCH(QByteArray, json);
    QFETCH(QStringList, expected);
    // Parsed by Qt directly and not by load_settings(), so a failure here points to
    // level_colors_from() alone.
    const QMap<QString, QString> colors = level_colors_from(QJsonDocument::fromJson(json).object());
    QStringList pairs;
    for (auto it = colors.begin(); it != colors.end(); ++it) {
        pairs << it.key() + QLatin1Char('=') + it.value();
    }
    QCOMPARE(pairs, expected);
}

void SettingsStoreTest::writtenFileHasExactBytes() {
    // Checked first in memory and then through the disk, which tells a formatting error from a
    // writing error.
    QCOMPARE(settings_file_bytes(sample_record()), kSampleBytes);
    const QString path = tmp_.filePath(QStringLiteral("exact.json"));
    save_settings(path, sample_record());
    QCOMPARE(read_file(path), kSampleBytes);

    const QByteArray empty =
        "{\r\n  \"level_colors\": {\r\n    \"Critical\": \"\",\r\n    \"Error\": \"\",\r\n"
        "    \"Warning\": \"\",\r\n    \"Information\": \"\",\r\n    \"Verbose\": \"\"\r\n  }\r\n}";
    // A default record still lists all five levels, but writes no max_records member.
    QCOMPARE(settings_file_bytes(SettingsRecord{}), empty);
}

// A value the window could not start with falls back to the built-in 100, as a wrong-typed
// level colour is left out.
void SettingsStoreTest::maxRecordsReadingRules_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("expected");  // 0: none
    QTest::newRow("absent") << QByteArray("{}") << 0;
    QTest::newRow("a whole number") << QByteArray("{\"max_records\": 250}") << 250;
    QTest::newRow("the floor") << QByteArray("{\"max_records\": 10}") << 10;
    // JSON has one kind of number, so 1e3 is the whole number 1000 and is accepted.
    QTest::newRow("written with an exponent") << QByteArray("{\"max_records\": 1e3}") << 1000;
    // The largest 32-bit signed int is still accepted; the row with 2147483648 is one more and is
    // not.
    QTest::newRow("the top") << QByteArray("{\"max_records\": 2147483647}") << 2147483647;
    QTest::newRow("below the floor") << QByteArray("{\"max_records\": 9}") << 0;
    QTest::newRow("negative") << QByteArray("{\"max_records\": -100}") << 0;
    QTest::newRow("beyond the top") << QByteArray("{\"max_records\": 2147483648}") << 0;
    // Far outside the range of int, so the range has to be checked before converting: casting such
    // a double to int is undefined behaviour.
    QTest::newRow("huge") << QByteArray("{\"max_records\": 1e300}") << 0;
    QTest::newRow("a fraction") << QByteArray("{\"max_records\": 250.5}") << 0;
    QTest::newRow("a text") << QByteArray("{\"max_records\": \"250\"}") << 0;
    QTest::newRow("null") << QByteArray("{\"max_records\": null}") << 0;
    QTest::newRow("true") << QByteArray("{\"max_records\": true}") << 0;
    QTest::newRow("an object") << QByteArray("{\"max_records\": {\"n\": 250}}") << 0;
}

void SettingsStoreTest::maxRecordsReadingRules() {
    QFETCH(QByteArray, json);
    QFETCH(int, expected);
    // 0 can stand for "none" because it lies below the floor of 10 and so can never be a value
    // that was read.
    QCOMPARE(max_records_from(settings_from_bytes(json)).value_or(0), expected);
}

// The file keeps its nine lines unless a value other than the built-in 100 was chosen; that
// one follows the colours, before a legacy key.
void SettingsStoreTest::maxRecordsWrittenOnlyWhenChosen() {
    SettingsRecord record = sample_record();
    // Choosing 100 outright writes the same bytes as never choosing, so the file cannot tell the
    // two apart.
    record.max_records = 100;
    QCOMPARE(settings_file_bytes(record), kSampleBytes);

    record.max_records = 2500;
    QByteArray expected = kSampleBytes;
    // What is left ends with the closing brace of level_colors, so each expected text below can go
    // on with a comma and further members.
    expected.chop(3);  // "\r\n}"
    QCOMPARE(settings_file_bytes(record), expected + ",\r\n  \"max_records\": 2500\r\n}");
    // The second argument is a key to keep in the file, and it goes last.
    QCOMPARE(settings_file_bytes(record, QStringLiteral("sk-old")),
             expected + ",\r\n  \"max_records\": 2500,\r\n  \"api_key\": \"sk-old\"\r\n}");
    // A chosen time zone comes between the colours and max_records.
    record.time_zone = sources::DisplayZone::utc();
    QCOMPARE(settings_file_bytes(record),
             expected + ",\r\n  \"time_zone\": \"UTC\",\r\n  \"max_records\": 2500\r\n}");
    // Back to no zone, so that the saved file below has just the two members expected of it.
    record.time_zone = {};

    const QString path = tmp_.filePath(QStringLiteral("records.json"));
    save_settings(path, record);
    const QJsonObject file = load_settings(path);
    QCOMPARE(file.keys(), (QStringList{"level_colors", "max_records"}));
    QCOMPARE(max_records_from(file), std::optional<int>(2500));
}

void SettingsStoreTest::writtenFileReadsBack() {
    const QString path = tmp_.filePath(QStringLiteral("roundtrip.json"));
    const SettingsRecord record = sample_record();
    save_settings(path, record);
    const QJsonObject file = load_settings(path);
    QCOMPARE(file.keys(), QStringList{QStringLiteral("level_colors")});
    const QMap<QString, QString> colors = level_colors_from(file);
    QCOMPARE(colors.keys(),
             (QStringList{"Critical", "Error", "Information", "Verbose", "Warning"}));
    for (const QString& level : settings_level_order()) {
        // Verbose is missing from the record and comes back as empty text. The two are equal here,
        // because value() gives a null string for a missing key and QString compares null and
        // empty as equal.
        QCOMPARE(colors.value(level), record.level_colors.value(level));
    }
}

void SettingsStoreTest::saveReplacesWholeFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.json"));
    // The 4096 blanks make the old file much longer than the new one, so writing over it without
    // cutting it would leave old text at the end.
    write_file(path, QByteArray(4096, ' ') + "{\"api_key\": \"old\", \"theme\": \"dark\"}");
    save_settings(path, sample_record());
    QCOMPARE(read_file(path), kSampleBytes);
    // Nothing but the file itself is left in the folder.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
             QStringList{QStringLiteral("settings.json")});
}

void SettingsStoreTest::failedWriteIsSilent_data() {
    QTest::addColumn<QString>("obstacle");
    QTest::newRow("folder missing") << QStringLiteral("missing");
    QTest::newRow("folder is a file") << QStringLiteral("file");
    QTest::newRow("settings.json is a folder") << QStringLiteral("dir");
    QTest::newRow("folder read-only") << QStringLiteral("readonly");
}

void SettingsStoreTest::failedWriteIsSilent() {
    QFETCH(QString, obstacle);
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Ravelstone"));
    const QString path = folder + QStringLiteral("/settings.json");
    if (obstacle == QStringLiteral("file")) {
        write_file(folder, "not a folder");
    } else if (obstacle == QStringLiteral("dir")) {
        // Creates a folder named settings.json, so the final path is taken by something that
        // cannot be replaced with a file.
        QVERIFY(QDir().mkpath(path));
    } else if (obstacle == QStringLiteral("readonly")) {
#ifdef Q_OS_UNIX
        // Permissions do not hold root back, so the save would succeed and the row would prove
        // nothing.
        if (::geteuid() == 0) {
            QSKIP("root writes into read-only folders");
        }
#endif
        QVERIFY(QDir().mkpath(folder));
        write_file(path, "{\"level_colors\": {\"Error\": \"old\"}}");
        // The settings file itself stays writable and only its folder is closed. No new file can
        // be made beside it, and the save must then leave the old one alone instead of writing
        // into it.
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    }
    save_settings(path, sample_record());  // must return quietly
    if (obstacle == QStringLiteral("readonly")) {
        QCOMPARE(read_file(path), QByteArray("{\"level_colors\": {\"Error\": \"old\"}}"));
        // The folder must be writable again before `dir` goes out of scope, or QTemporaryDir could
        // not delete its content.
        QFile::setPermissions(
            folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    } else {
        // In the other rows there is no readable file at the path, so loading has to come back
        // empty.
        QVERIFY(load_settings(path).isEmpty());
    }
}

// A disk that fills up in mid-write must leave the previous file as it was. The file-size limit
// makes the write fail the way a full disk does, for root too.
void SettingsStoreTest::fullDiskKeepsOldFile() {
#ifdef Q_OS_UNIX
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.json"));
    const QByteArray old = "{\"level_colors\": {\"Error\": \"#B22222\"}}";
    write_file(path, old);

    rlimit saved{};
    QVERIFY(::getrlimit(RLIMIT_FSIZE, &saved) == 0);
    // Writing past the limit raises SIGXFSZ, which by default ends the process. When it is
    // ignored, the write returns an error instead, as on a full disk.
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Lower than the length of kSampleBytes, so the write can begin but not finish. Only the soft
    // limit changes, because a process without privileges may raise that again, up to the hard
    // limit.
    small.rlim_cur = 64;
    QVERIFY(::setrlimit(RLIMIT_FSIZE, &small) == 0);
    save_settings(path, sample_record());
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // The limit and the handler are both restored before the checks: a failed check leaves the
    // function, and the limit would then hit every later file this process writes.
    std::signal(SIGXFSZ, old_handler);

    QCOMPARE(read_file(path), old);
    // The half-written copy has to be gone as well, leaving just the old file.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
             QStringList{QStringLiteral("settings.json")});
    // And with room again, the new file goes in whole.
    save_settings(path, sample_record());
    QCOMPARE(read_file(path), kSampleBytes);
#else
    QSKIP("needs a file-size limit");
#endif
}

void SettingsStoreTest::currentKeyRule_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("env");
    QTest::addColumn<QString>("current");
    QTest::newRow("stored wins") << "sk-stored"
                                 << "sk-env"
                                 << "sk-stored";
    // Tabs and line feeds are trimmed as well as blanks.
    QTest::newRow("stored trimmed") << " \tsk-stored \n"
                                    << "sk-env"
                                    << "sk-stored";
    // A stored key of nothing but blanks counts as none, so the environment key is used, trimmed
    // in the same way.
    QTest::newRow("blank stored: env") << "   "
                                       << " sk-env "
                                       << "sk-env";
    // No key anywhere gives empty text and no error.
    QTest::newRow("nothing") << ""
                             << ""
                             << "";
}

void SettingsStoreTest::currentKeyRule() {
    QFETCH(QString, stored);
    QFETCH(QString, env);
    QFETCH(QString, current);
    QCOMPARE(current_ai_key(stored, env), current);
}

// No case here needs a widget, so a core application without a display is enough.
QTEST_GUILESS_MAIN(SettingsStoreTest)
#include "test_settings_store.moc"
