// The command line's options: what request each builds, what is refused and why, and that the
// request equals the window's snapshot for the same filter values.
#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <functional>

#include "app/event_log_viewer.h"
#include "search/search_options.h"
#include "support/time_zone.h"
#include "support/window_fixture.h"

using namespace ravelstone;

// The data tables keep whole requests in a column, and Qt Test carries column values through the
// metatype system. The macro specialises a template at global scope, so it stands outside any
// namespace and names the type in full.
Q_DECLARE_METATYPE(ravelstone::SearchRequest)

namespace {

// The clock of every case: local time in Europe/Berlin, with fractions of a second.
const QDateTime kNow(QDate(2024, 4, 2), QTime(12, 0, 15, 250), Qt::LocalTime);

// Expected times go through naive_datetime like the parser's results have to compare. Seconds and
// milliseconds default to zero, which is what a time typed as "13:07" must give: 13:07:00.000.
QDateTime naive(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0) {
    return naive_datetime(QDate(y, mo, d), QTime(h, mi, s, ms));
}

// All five names checked is the start-up state; it is a different request from an empty set, which
// the "empty levels" row expects for no level filter.
const QSet<QString> kAllLevels{"Critical", "Error", "Warning", "Information", "Verbose"};

// The request of a command line without options: the window's start-up values.
SearchRequest defaults() {
    // The range is kNow minus one hour up to kNow, and the 250 ms stay in both ends. max_rows is
    // not set here, so the value a new SearchRequest carries is itself compared with the parser's.
    SearchRequest r;
    r.frm = naive(2024, 4, 2, 11, 0, 15, 250);
    r.to = naive(2024, 4, 2, 12, 0, 15, 250);
    r.channel = QStringLiteral("All");
    r.enabled_levels = kAllLevels;
    return r;
}

// Applies one change to the start-up request, so a row states just what its options alter, and the
// comparison also shows that the other described fields kept their defaults.
SearchRequest with(const std::function<void(SearchRequest&)>& change) {
    SearchRequest r = defaults();
    change(r);
    return r;
}

// Flattens a request to one line, so that a failed QCOMPARE prints both requests readably. Fields
// left out of this text are not compared: keep_copies has its own check in outputAndStore, and a
// new field must be added here to count.
QString describe(const SearchRequest& r) {
    // Printed to the millisecond, so a lost or invented fraction shows up; "-" marks an end that
    // is not set.
    const auto time = [](const std::optional<QDateTime>& t) {
        return t ? t->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) : QStringLiteral("-");
    };
    // A QSet has no dependable iteration order. Sorting the names makes equal sets give equal
    // text.
    QStringList levels(r.enabled_levels.begin(), r.enabled_levels.end());
    levels.sort();
    // Three forms: "-" for no filter, the bare number for one ID, and the XPath clause for lists,
    // ranges and exclusions. A lone 4625 and a filter that leaves out 4625 thus read differently.
    const std::optional<qint64> one_id = r.event_id.single();
    const QString ids = r.event_id.is_none() ? QStringLiteral("-")
                        : one_id             ? QString::number(*one_id)
                                             : r.event_id.xpath_clause();
    QStringList terms;
    // Terms are listed in filter order, so order counts in the comparison. The kind goes in as a
    // number to keep an Equals and a Contains term with the same name and value apart.
    for (const sources::DataTerm& term : r.data.terms()) {
        terms.append(QStringLiteral("%1|%2|%3").arg(int(term.kind)).arg(term.name, term.value));
    }
    // The texts are handed to arg() in one call, which fills the markers in a single pass: a "%1"
    // inside a query is not taken for a marker. "<absent>" keeps an unset channel or query apart
    // from an empty one.
    return QStringLiteral(
               "%1..%2 channel=[%3] query=[%4] max=%5 levels=[%6] id=%7 data=[%8]%9 channels=[%10]")
        .arg(time(r.frm), time(r.to), r.channel.value_or(QStringLiteral("<absent>")),
             r.query.value_or(QStringLiteral("<absent>")), QString::number(r.max_rows),
             levels.join(u','), ids, terms.join(u';'), r.data_error, r.channels.join(u'|'));
}

}  // namespace

// Qt Test pairs a slot with the slot of the same name plus "_data" and runs it once per row of
// that table; slots without such a partner run once.
class SearchOptionsTest final : public QObject {
    Q_OBJECT
private slots:
    void requests_data();
    void requests();
    void outputAndStore();
    void refused_data();
    void refused();
    void sameRequestAsTheWindow_data();
    void sameRequestAsTheWindow();
    void helpNamesEveryOption();
};

// The argument lists hold the options alone, without a program name. Column types must match those
// fetched in requests().
void SearchOptionsTest::requests_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<SearchRequest>("expected");

    QTest::newRow("nothing: the last hour, All, all five levels, 100")
        << QStringList{} << defaults();
    // No clock change lies between 1 and 2 April, so a day back is the same clock time, fraction
    // included.
    QTest::newRow("--range 24h") << QStringList{"--range", "24h"} << with([](SearchRequest& r) {
        r.frm = naive(2024, 4, 1, 12, 0, 15, 250);
    });
    // Berlin moved its clocks forward on 2024-03-31: seven days back is the same clock time.
    QTest::newRow("--range 7d across a daylight-saving change")
        << QStringList{"--range=7d"}
        << with([](SearchRequest& r) { r.frm = naive(2024, 3, 26, 12, 0, 15, 250); });
    // 2 April less 30 days is 3 March. This span also crosses the change of 31 March, and the
    // clock time again stays 12:00:15.250.
    QTest::newRow("--range 30d") << QStringList{"--range", "30d"} << with([](SearchRequest& r) {
        r.frm = naive(2024, 3, 3, 12, 0, 15, 250);
    });
    // Seconds may be left out and then count as zero. Typed times bring no fraction, so the 250 ms
    // of the clock must not leak into either end.
    QTest::newRow("--from and --to, minutes and seconds")
        << QStringList{"--from", "2024-03-05 13:07", "--to", "2024-03-05 14:07:09"}
        << with([](SearchRequest& r) {
               r.frm = naive(2024, 3, 5, 13, 7);
               r.to = naive(2024, 3, 5, 14, 7, 9);
           });
    // A "T" between date and time is read like a blank. The end stays kNow with its fraction,
    // since nothing replaced it.
    QTest::newRow("--from alone runs up to now")
        << QStringList{"--from", "2024-03-05T13:07:09"}
        << with([](SearchRequest& r) { r.frm = naive(2024, 3, 5, 13, 7, 9); });
    // The parser does not compare the two ends. The search pipeline answers such a request with
    // InvalidRange before it asks its source.
    QTest::newRow("inverted range is left to the search")
        << QStringList{"--from", "2024-03-05 14:00", "--to", "2024-03-05 13:00"}
        << with([](SearchRequest& r) {
               r.frm = naive(2024, 3, 5, 14, 0);
               r.to = naive(2024, 3, 5, 13, 0);
           });
    QTest::newRow("classic log") << QStringList{"--channel", "Security"}
                                 << with([](SearchRequest& r) { r.channel = "Security"; });
    QTest::newRow("unknown classic name goes as given")
        << QStringList{"--channel", "Setup"} << with([](SearchRequest& r) { r.channel = "Setup"; });
    // A bare path gets the "Advanced: " prefix and the next row's prefixed text stays as it is, so
    // both spellings build the same request.
    QTest::newRow("bare channel path")
        << QStringList{"--channel", "Microsoft-Windows-Sysmon/Operational"}
        << with([](SearchRequest& r) {
               r.channel = "Advanced: Microsoft-Windows-Sysmon/Operational";
           });
    QTest::newRow("advanced channel text")
        << QStringList{"--channel", "Advanced: Microsoft-Windows-Sysmon/Operational"}
        << with([](SearchRequest& r) {
               r.channel = "Advanced: Microsoft-Windows-Sysmon/Operational";
           });
    // The empty text is kept as a value: channel is set to "" and not reset, which describe()
    // shows as [] instead of [<absent>].
    QTest::newRow("empty channel: one running total")
        << QStringList{"--channel", ""} << with([](SearchRequest& r) { r.channel = ""; });
    // Several channels, or "*", are one timeline of the channel reader: names and paths as
    // given, "Advanced: " taken off, each once.
    QTest::newRow("several channels: one timeline")
        << QStringList{"--channel", "Security",
                       "--channel", "Microsoft-Windows-Sysmon/Operational",
                       "--channel", "Advanced: Microsoft-Windows-Sysmon/Operational"}
        << with([](SearchRequest& r) {
               // A timeline leaves channel unset and fills channels instead. The third argument
               // equals the second once its prefix is off, so two entries remain.
               r.channel.reset();
               r.channels = {"Security", "Microsoft-Windows-Sysmon/Operational"};
           });
    // Repeats are found without regard to case, and the first spelling wins: "Security" stays as
    // typed first, and so does the lower-case Sysmon path although a capitalised one follows.
    QTest::newRow("a channel named again in another case: once")
        << QStringList{"--channel", "Security",
                       "--channel", "security",
                       "--channel", "Advanced: SECURITY",
                       "--channel", "microsoft-windows-sysmon/operational",
                       "--channel", "Microsoft-Windows-Sysmon/Operational"}
        << with([](SearchRequest& r) {
               r.channel.reset();
               r.channels = {"Security", "microsoft-windows-sysmon/operational"};
           });
    // A single "*" goes to the channels list too, unlike any other single name, and is passed on
    // as the literal star.
    QTest::newRow("every channel") << QStringList{"--channel", "*"} << with([](SearchRequest& r) {
        r.channel.reset();
        r.channels = {"*"};
    });
    // The given time replaces kNow altogether: 24 hours before 5 March 13:07:09 is 4 March
    // 13:07:09, with no milliseconds at either end.
    QTest::newRow("--now moves what the range counts from")
        << QStringList{"--now", "2024-03-05 13:07:09", "--range", "24h"}
        << with([](SearchRequest& r) {
               r.frm = naive(2024, 3, 4, 13, 7, 9);
               r.to = naive(2024, 3, 5, 13, 7, 9);
           });
    // Without --to, the end of the range is the --now value and not the clock handed to the
    // parser.
    QTest::newRow("--now ends a --from alone")
        << QStringList{"--from", "2024-03-05 12:00", "--now", "2024-03-05T13:07"}
        << with([](SearchRequest& r) {
               r.frm = naive(2024, 3, 5, 12, 0);
               r.to = naive(2024, 3, 5, 13, 7);
           });
    // The no-break space and the tab go along with the plain blank, while the blank between the
    // two words stays.
    QTest::newRow("query trimmed") << QStringList{"--query", " \u00a0logon failure\t"}
                                   << with([](SearchRequest& r) { r.query = "logon failure"; });
    // What is empty after trimming leaves query unset, so the request equals the one without
    // options.
    QTest::newRow("query of blanks is no query") << QStringList{"--query", "   "} << defaults();
    QTest::newRow("event id with blanks and sign")
        << QStringList{"--event-id", " +4625 "}
        << with([](SearchRequest& r) { r.event_id = 4625; });
    // The value begins with a dash and is still taken as the value of --event-id, not as another
    // option. The minus means exclusion: no included spans, and one excluded span from 1 to 1.
    QTest::newRow("negative event id leaves that one out")
        << QStringList{"--event-id", "-1"} << with([](SearchRequest& r) {
               r.event_id = sources::EventIdFilter::from_spans({}, {{1, 1}});
           });
    QTest::newRow("lone exclusion as one argument")
        << QStringList{"--event-id=-4624"} << with([](SearchRequest& r) {
               r.event_id = sources::EventIdFilter::from_spans({}, {{4624, 4624}});
           });
    // A leading minus excludes and a later one joins the ends of a range, so "-4670-4680" leaves
    // out 4670 to 4680, both ends included.
    QTest::newRow("exclusions alone")
        << QStringList{"--event-id", "-4624,-4670-4680"} << with([](SearchRequest& r) {
               r.event_id = sources::EventIdFilter::from_spans({}, {{4624, 4624}, {4670, 4680}});
           });
    QTest::newRow("empty event id is no filter") << QStringList{"--event-id", ""} << defaults();
    // Blanks around the commas are ignored. A single ID becomes a span whose ends are equal, and
    // the excluded 4634 goes into the second list.
    QTest::newRow("event id list and ranges")
        << QStringList{"--event-id", "4624, 4625,4670-4680 ,-4634"} << with([](SearchRequest& r) {
               r.event_id = sources::EventIdFilter::from_spans(
                   {{4624, 4624}, {4625, 4625}, {4670, 4680}}, {{4634, 4634}});
           });
    // "=" asks for equality, "~" for a part of the value, and a bare word matches anywhere and so
    // has no name. The quotes hold the blank inside one term and are not part of its value.
    QTest::newRow("data terms")
        << QStringList{"--data", "LogonType=3 CommandLine~\"shadowcopy delete\" wmic"}
        << with([](SearchRequest& r) {
               r.data = sources::DataFilter(
                   {{sources::DataTerm::Kind::Equals, "LogonType", "3"},
                    {sources::DataTerm::Kind::Contains, "CommandLine", "shadowcopy delete"},
                    {sources::DataTerm::Kind::Anywhere, {}, "wmic"}});
           });
    // Left to the search, which reports it as the window's status line does.
    QTest::newRow("unreadable data term")
        << QStringList{"--data", "LogonType=3 =x"} << with([](SearchRequest& r) {
               r.data_error = "Event data term '=x': no name before '='";
           });
    // Names are stored in their standard spelling, so "error" and "ERROR" fall together in the
    // set. The empty item after the last comma is skipped.
    QTest::newRow("levels, any case, blanks and repeats")
        << QStringList{"--levels", "error, Warning,ERROR,"} << with([](SearchRequest& r) {
               r.enabled_levels = {"Error", "Warning"};
           });
    // An empty value clears the set. It does not fall back to the five levels that leaving the
    // option out would give.
    QTest::newRow("empty levels: no level filter")
        << QStringList{"--levels", ""} << with([](SearchRequest& r) { r.enabled_levels = {}; });
    QTest::newRow("max") << QStringList{"--max", "25"}
                         << with([](SearchRequest& r) { r.max_rows = 25; });
    // Options with different targets must not disturb one another. --range comes last here, so its
    // effect does not hang on standing first.
    QTest::newRow("everything at once")
        << QStringList{"--channel", "System",         "--query", "disk",    "--event-id", "7",
                       "--levels",  "Critical,Error", "--max",   "1000000", "--range",    "30d"}
        << with([](SearchRequest& r) {
               r.frm = naive(2024, 3, 3, 12, 0, 15, 250);
               r.channel = "System";
               r.query = "disk";
               r.event_id = 7;
               r.enabled_levels = {"Critical", "Error"};
               r.max_rows = 1000000;
           });
}

// The clock is an argument, so the ranges are counted from kNow and the outcome does not depend on
// when the test runs.
void SearchOptionsTest::requests() {
    QFETCH(QStringList, arguments);
    QFETCH(SearchRequest, expected);
    const SearchOptionsParse parsed = parse_search_options(arguments, kNow);
    // A refusal stops the test here with the parser's own text, before the next line dereferences
    // the optional.
    QVERIFY2(parsed.options, qPrintable(parsed.error));
    QCOMPARE(describe(parsed.options->request), describe(expected));
}

// Covers the settings outside the filter values: output format, extra columns, stores and
// switches.
void SearchOptionsTest::outputAndStore() {
    // For accepted arguments only, as the optional is dereferenced without a check.
    const auto parse = [](const QStringList& arguments) {
        return *parse_search_options(arguments, kNow).options;
    };
    const SearchOptions plain = parse({});
    QCOMPARE(plain.format, RowFormat::Csv);
    QCOMPARE(plain.stores, QStringList());
    // now stays empty unless --now was given, even though the parser was handed kNow; a caller can
    // tell the two apart.
    QVERIFY(!plain.list_channels && !plain.help && !plain.quiet && !plain.now);

    // A repeated --store adds to the list in the order given, with other options in between.
    // --list-channels and --quiet take no value, so the option after each is still read as an
    // option.
    const SearchOptions chosen =
        parse({"--format", "jsonl", "--store", "/cases/host1/Logs", "--list-channels", "--quiet",
               "--store", "/cases/host2/Security.evtx", "--now", "2024-03-05 13:07:09"});
    QCOMPARE(chosen.format, RowFormat::Jsonl);
    // The outer parentheses keep the preprocessor from splitting the braced list at its comma into
    // further macro arguments.
    QCOMPARE(chosen.stores, (QStringList{"/cases/host1/Logs", "/cases/host2/Security.evtx"}));
    QVERIFY(chosen.list_channels && chosen.quiet);
    QCOMPARE(chosen.now, std::optional(naive(2024, 3, 5, 13, 7, 9)));
    QCOMPARE(parse({"--format", "csv"}).format, RowFormat::Csv);
    QCOMPARE(parse({"--format", "xml"}).format, RowFormat::Xml);
    QVERIFY(plain.columns.isEmpty());
    // Columns keep the order given, names match in any case, blanks around them are dropped, and
    // the empty item between the two commas is skipped.
    QCOMPARE(parse({"--columns", "eventdata, Computer,,RecordID"}).columns,
             (ExtraColumns{sources::EventField::EventData, sources::EventField::Computer,
                           sources::EventField::RecordID}));
    // A field named again, in any case, keeps its first place.
    QCOMPARE(parse({"--columns", "Computer,computer,RecordID,COMPUTER"}).columns,
             (ExtraColumns{sources::EventField::Computer, sources::EventField::RecordID}));
    QVERIFY(parse({"--help"}).help);
    QVERIFY(parse({"-h"}).help);
    // An event several collected files hold is one row unless --keep-copies.
    QVERIFY(!plain.request.keep_copies);
    QVERIFY(parse({"--keep-copies"}).request.keep_copies);
}

// The error texts are compared in full, so rewording a message in the parser means changing its
// row here.
void SearchOptionsTest::refused_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");
    // A near miss such as "channels" is refused and not read as --channel. This text and the next
    // have the wording of Qt's QCommandLineParser, with a capital and a full stop.
    QTest::newRow("unknown option")
        << QStringList{"--channels", "All"} << "Unknown option 'channels'.";
    QTest::newRow("missing value") << QStringList{"--max"} << "Missing value after '--max'.";
    QTest::newRow("positional argument")
        << QStringList{"Security"} << "unexpected argument 'Security' (options start with --)";
    QTest::newRow("range preset") << QStringList{"--range", "2h"}
                                  << "--range: '2h' is not one of 1h, 24h, 7d, 30d";
    // Free ranges are given with --from and --to, so "Custom" is no preset.
    QTest::newRow("range Custom") << QStringList{"--range", "Custom"}
                                  << "--range: 'Custom' is not one of 1h, 24h, 7d, 30d";
    // The preset and --from would both set the start of the range; neither silently wins.
    QTest::newRow("range with from") << QStringList{"--range", "1h", "--from", "2024-03-05 13:07"}
                                     << "--range: cannot be combined with --from/--to";
    // An end alone has no start to go with, whereas a --from alone can end at the current time.
    QTest::newRow("to without from")
        << QStringList{"--to", "2024-03-05 13:07"} << "--to: needs --from";
    QTest::newRow("from not a time")
        << QStringList{"--from", "yesterday"}
        << "--from: 'yesterday' is not a local time \"yyyy-MM-dd HH:mm[:ss]\"";
    // A date alone is not taken as midnight.
    QTest::newRow("from without a clock time")
        << QStringList{"--from", "2024-03-05"}
        << "--from: '2024-03-05' is not a local time \"yyyy-MM-dd HH:mm[:ss]\"";
    // The form is right but February has no 30th. --from is valid here, so the message must name
    // --to.
    QTest::newRow("to out of range")
        << QStringList{"--from", "2024-03-05 13:07", "--to", "2024-02-30 13:07"}
        << "--to: '2024-02-30 13:07' is not a local time \"yyyy-MM-dd HH:mm[:ss]\"";
    QTest::newRow("event id") << QStringList{"--event-id", "46x"}
                              << "--event-id: invalid literal for an Event ID: '46x'";
    // All digits, yet above the largest signed 64-bit number (about 9.2e18). It must get the range
    // message and not the one for text such as "46x".
    QTest::newRow("event id beyond 64 bits")
        << QStringList{"--event-id", "99999999999999999999"}
        << "--event-id: '99999999999999999999' is not an Event ID (0 to 4294967295) or a range "
           "of them";
    // 4294967296 is 2 to the power 32, one above the largest ID accepted.
    QTest::newRow("event id beyond 32 bits")
        << QStringList{"--event-id", "4294967296"}
        << "--event-id: '4294967296' is not an Event ID (0 to 4294967295) or a range of them";
    // Excluded IDs have the same upper bound as included ones, and the message quotes the text
    // with its minus.
    QTest::newRow("lone exclusion beyond 32 bits")
        << QStringList{"--event-id=-4294967296"}
        << "--event-id: '-4294967296' is not an Event ID (0 to 4294967295) or a range of them";
    // One unknown name refuses the whole list; the valid "Error" beside it is not used alone.
    QTest::newRow("level") << QStringList{"--levels", "Error,Loud"}
                           << "--levels: 'Loud' is not a level (Critical, Error, Warning, "
                              "Information, Verbose)";
    QTest::newRow("max zero") << QStringList{"--max", "0"}
                              << "--max: '0' is not a whole number from 1 up";
    // "-10" is taken as the value of --max, so the complaint is about the number and not about an
    // unknown option.
    QTest::newRow("max negative") << QStringList{"--max", "-10"}
                                  << "--max: '-10' is not a whole number from 1 up";
    // Above 2147483647, the largest 32-bit int: refused instead of wrapping round or being cut
    // down.
    QTest::newRow("max beyond int") << QStringList{"--max", "3000000000"}
                                    << "--max: '3000000000' is not a whole number from 1 up";
    QTest::newRow("format") << QStringList{"--format", "yaml"}
                            << "--format: 'yaml' is not csv, jsonl or xml";
    QTest::newRow("column") << QStringList{"--columns", "Computer,Level"}
                            << "--columns: 'Level' is not a column (Computer,RecordID,Keywords,"
                               "Task,Opcode,ProcessID,ThreadID,UserSID,EventData)";
    // This row and the next give the two options in opposite order and expect the same refusal, so
    // the check must hold whichever comes first.
    QTest::newRow("columns with JSON lines")
        << QStringList{"--format", "jsonl", "--columns", "Computer"}
        << "--columns: applies to --format csv only (jsonl and xml carry every field)";
    QTest::newRow("columns with XML")
        << QStringList{"--columns", "Computer", "--format", "xml"}
        << "--columns: applies to --format csv only (jsonl and xml carry every field)";
    // One empty path refuses the command line even though the other store is named.
    QTest::newRow("empty store") << QStringList{"--store", "/cases/host1", "--store", ""}
                                 << "--store: no folder or file given";
    QTest::newRow("now not a time")
        << QStringList{"--now", "newest"}
        << "--now: 'newest' is not a local time \"yyyy-MM-dd HH:mm[:ss]\"";
    // %1 is filled in by each row with the entry that may not stand in a timeline.
    const QString not_in_timeline =
        "--channel: '%1' cannot be one of several channels (give channel names or paths, or '*' "
        "alone)";
    // "All" is accepted as a single channel and refused as one of several; the same goes for "*"
    // and the empty text in the rows below.
    QTest::newRow("All in a timeline")
        << QStringList{"--channel", "Security", "--channel", "All"} << not_in_timeline.arg("All");
    QTest::newRow("every channel and one more")
        << QStringList{"--channel", "*", "--channel", "Security"} << not_in_timeline.arg("*");
    QTest::newRow("empty channel in a timeline")
        << QStringList{"--channel", "", "--channel", "Security"} << not_in_timeline.arg("");
}

void SearchOptionsTest::refused() {
    QFETCH(QStringList, arguments);
    const SearchOptionsParse parsed = parse_search_options(arguments, kNow);
    QVERIFY(!parsed.options);
    // QTEST compares with the "error" column of the current row, so no QFETCH is needed for it.
    QTEST(parsed.error, "error");
    // A message must fit on one output line.
    QVERIFY(!parsed.error.contains(u'\n'));
}

// The same filter values through the filter panel and through the options give one request.
void SearchOptionsTest::sameRequestAsTheWindow_data() {
    QTest::addColumn<QStringList>("arguments");
    // Rows wrap their lambda in Panel because the << of a row takes the type of its argument as it
    // is, and that must be the column's type, not a closure type.
    QTest::addColumn<std::function<void(EventLogViewer&)>>("set_panel");
    using Panel = std::function<void(EventLogViewer&)>;
    QTest::newRow("start-up values") << QStringList{} << Panel([](EventLogViewer&) {});
    QTest::newRow("Last 7d, System, text, Event ID, two levels, Max 30")
        << QStringList{"--range",    "7d",  "--channel", "System",        "--query", "  Disk ",
                       "--event-id", " 7 ", "--levels",  "Error,Warning", "--max",   "30"}
        << Panel([](EventLogViewer& w) {
               // Entry 2 is the 7-day preset that --range 7d stands for. The entry's position
               // matters here, so reordering the combo box would select another range.
               w.cboRange->setCurrentIndex(2);
               w.cboChannel->setCurrentIndex(w.cboChannel->findText("System"));
               w.txtSearch->setText("  Disk ");
               w.txtEventId->setText(" 7 ");
               // All five levels start out checked, so toggling switches these three off and
               // leaves Error and Warning.
               for (const int level : {0, 3, 4}) {  // Critical, Information, Verbose off
                   w._toggle_level_check(w.cboLevels->model()->index(level, 0));
               }
               // Clicks down from the start-up maximum of 100. A step that jumped past 30 would
               // leave another number and fail the comparison.
               while (w.max_records > 30) {
                   w.btnDecRecords->click();
               }
           });
    QTest::newRow("From and To by hand, no level checked")
        << QStringList{"--from", "2024-03-05 13:07:09", "--to", "2024-03-05 14:07", "--levels", ""}
        << Panel([](EventLogViewer& w) {
               w.dtFrom->setDateTime(QDateTime(QDate(2024, 3, 5), QTime(13, 7, 9)));
               w.dtTo->setDateTime(QDateTime(QDate(2024, 3, 5), QTime(14, 7)));
               // Toggling each of the five once leaves none checked, which must equal the empty
               // --levels.
               for (int level = 0; level < 5; ++level) {
                   w._toggle_level_check(w.cboLevels->model()->index(level, 0));
               }
           });
}

void SearchOptionsTest::sameRequestAsTheWindow() {
    QFETCH(QStringList, arguments);
    QFETCH(std::function<void(EventLogViewer&)>, set_panel);
    testing::WindowFactory factory;
    // The window and the parser count from the same instant, so their ranges can agree to the
    // millisecond. The clock has to be in the factory before make().
    testing::ManualClock clock(kNow);
    factory.now = clock.function();
    const auto window = factory.make();
    set_panel(*window);
    const SearchOptionsParse parsed = parse_search_options(arguments, kNow);
    QVERIFY2(parsed.options, qPrintable(parsed.error));
    // The snapshot is read directly from the panel, without waiting for a search to carry it.
    QCOMPARE(describe(parsed.options->request), describe(window->_take_request()));
    // Creating the window and changing its panel start searches; they are left to finish before
    // the window and the factory go out of scope.
    QVERIFY(testing::wait_until_idle(*window));
}

void SearchOptionsTest::helpNamesEveryOption() {
    const QString help = search_options_help();
    // The list is kept by hand: a new option has to be added here for its help text to be checked.
    for (const char* option :
         {"--range", "--from", "--to", "--now", "--channel", "--query", "--event-id", "--levels",
          "--max", "--format", "--columns", "--store", "--quiet", "--list-channels", "--help",
          "RAVELSTONE_LOG_STORE"}) {
        // The name is also the failure message, which tells which entry the help lacks.
        QVERIFY2(help.contains(QString::fromLatin1(option)), option);
    }
    QVERIFY(help.contains(QStringLiteral("--keep-copies")));
    QVERIFY(help.endsWith(u'\n'));
}

// Written out because the time zone has to be set before the application and the window exist,
// which QTEST_MAIN leaves no place for. The window comparison needs a QApplication, not just a
// core application.
int main(int argc, char** argv) {
    ravelstone::test_support::use_time_zone("Europe/Berlin");
    QApplication app(argc, argv);
    SearchOptionsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_search_options.moc"
