/*
 * Turns a command line into search options, or into the text of the first refusal.
 * parse_search_options lets QCommandLineParser split the arguments and then reads the options in a
 * fixed order, because the zone decides the clock and the clock decides the range. The helpers
 * write into one shared SearchRequest and return a Refusal when a value cannot be used, which ends
 * the parse. Unreadable data terms are the exception: their error travels inside the request.
 */
#include "search/search_options.h"

#include <QCommandLineParser>

#include <algorithm>

#include "search/range_presets.h"
#include "search/search_stream.h"
#include "search/search_text.h"
#include "sources/channel_reader.h"
#include "sources/classic_reader.h"

namespace ravelstone {

namespace {

// The Levels list's names, in its order; all of them checked is the window's default.
const QStringList kLevelNames{QStringLiteral("Critical"), QStringLiteral("Error"),
                              QStringLiteral("Warning"), QStringLiteral("Information"),
                              QStringLiteral("Verbose")};

// As the result of the helpers below, an empty optional means the option was accepted, and a
// filled one carries the text to show.
struct Refusal {
    QString text;
};

// refuse("to", "needs --from") gives "--to: needs --from". Both parts go into one arg() call, so a
// "%1" that the user typed and that is quoted in `why` is not taken for a placeholder.
Refusal refuse(const QString& option, const QString& why) {
    return {QStringLiteral("--%1: %2").arg(option, why)};
}

// "yyyy-MM-dd HH:mm" or "yyyy-MM-dd HH:mm:ss" (a "T" may stand for the blank), read as a
// zone-less local wall-clock value like the window's From and To.
std::optional<QDateTime> local_time(const QString& text) {
    const QString trimmed = text.trimmed();
    // 16 is the length of "yyyy-MM-dd HH:mm", the shortest form accepted. The size test comes
    // first because it also makes index 10 valid.
    if (trimmed.size() < 16 || (trimmed[10] != u' ' && trimmed[10] != u'T')) {
        return std::nullopt;
    }
    const QDate date = QDate::fromString(trimmed.left(10), QStringLiteral("yyyy-MM-dd"));
    const QString clock = trimmed.mid(11);
    // Five characters mean hours and minutes; any other length must fit the form with seconds.
    // "2024-03-05 14:07" leaves "14:07" here, while "14:07:09.250" fits neither form and is
    // refused.
    const QTime time = QTime::fromString(
        clock, clock.size() == 5 ? QStringLiteral("HH:mm") : QStringLiteral("HH:mm:ss"));
    if (!date.isValid() || !time.isValid()) {
        return std::nullopt;
    }
    return naive_datetime(date, time);
}

// The channel-list text the window's request would carry: a bare path holding "/" is the
// advanced channel of that path; every other text goes as given ("" reads the three classic
// logs against one running total, an unknown name opens what the platform opens for it).
QString channel_text(const QString& value) {
    // A path that has the prefix already does not get it twice, so the bare and the prefixed
    // spelling of a channel path give the same request.
    if (value.contains(u'/') && !value.startsWith(sources::advanced_prefix)) {
        return sources::advanced_prefix + value;
    }
    return value;
}

// One --channel as the window's channel list has it; several, or "*", as one timeline of
// channels read by the channel reader.
std::optional<Refusal> apply_channels(const QStringList& values, SearchRequest& request) {
    // An option left out and an empty value differ: no --channel at all means All, while --channel
    // "" goes on below as an empty channel text.
    if (values.isEmpty()) {
        request.channel = QString(sources::all_channel_text);
        return std::nullopt;
    }
    // A single value other than "*" fills request.channel. Everything after this fills
    // request.channels instead and leaves request.channel as it was.
    if (values.size() == 1 && values.front() != u'*') {
        request.channel = channel_text(values.front());
        return std::nullopt;
    }
    for (const QString& value : values) {
        QString path = value.trimmed();
        // The list holds bare paths, unlike request.channel, where an advanced channel carries the
        // prefix. Removing it here also lets the two spellings of one channel be recognised as the
        // same.
        path.remove(sources::advanced_prefix);
        // An empty text and All have no place in a timeline of channels. "*" gets through when it
        // is the one value given, and is then the list's single entry.
        if (path.isEmpty() || path == sources::all_channel_text ||
            (path == u'*' && values.size() > 1)) {
            return refuse(QStringLiteral("channel"),
                          QStringLiteral("'%1' cannot be one of several channels (give channel "
                                         "names or paths, or '*' alone)")
                              .arg(value));
        }
        // A channel given again is dropped, so its events are not asked for twice; the first
        // spelling stays. The list is short enough for a linear search.
        const bool named = std::any_of(request.channels.cbegin(), request.channels.cend(),
                                       [&path](const QString& c) { return same_channel(c, path); });
        if (!named) {
            request.channels.append(path);
        }
    }
    return std::nullopt;
}

// Matches names in any case and stores them as kLevelNames spells them: "error, WARNING" gives
// Error and Warning. Empty parts are skipped, so "" gives an empty set and not a refusal. When the
// result is empty, `unknown` holds the trimmed name that did not match; otherwise it is left
// untouched.
std::optional<QSet<QString>> level_set(const QString& value, QString& unknown) {
    QSet<QString> levels;
    for (const QString& part : value.split(u',')) {
        const QString name = part.trimmed();
        if (name.isEmpty()) {
            continue;
        }
        const auto known = std::find_if(kLevelNames.begin(), kLevelNames.end(), [&](const auto& n) {
            return n.compare(name, Qt::CaseInsensitive) == 0;
        });
        if (known == kLevelNames.end()) {
            unknown = name;
            return std::nullopt;
        }
        levels.insert(*known);
    }
    return levels;
}

// The --columns list: keys of the table's optional columns, any case, comma separated; a field
// named again keeps its first place.
std::optional<Refusal> column_list(const QString& value, ExtraColumns& columns) {
    QStringList keys;
    // Collected for the refusal text. It uses the same `column` flag as the check below, so the
    // keys offered to the user follow the field table without a second list to maintain.
    for (const sources::EventFieldInfo& info : sources::event_fields()) {
        if (info.column) {
            keys.append(info.key);
        }
    }
    for (const QString& part : value.split(u',')) {
        const QString key = part.trimmed();
        if (key.isEmpty()) {
            continue;
        }
        const std::optional<sources::EventField> field = sources::field_by_key(key);
        // A field that exists but has no column is refused just like an unknown key. The test for
        // an empty `field` must come first, since field_info needs a value.
        if (!field || !sources::field_info(*field).column) {
            return refuse(QStringLiteral("columns"), QStringLiteral("'%1' is not a column (%2)")
                                                         .arg(key, keys.join(QStringLiteral(","))));
        }
        if (!columns.contains(*field)) {
            columns.append(*field);
        }
    }
    return std::nullopt;
}

// Sets both ends of the range, from a preset or from the explicit times. `now` must already be a
// reading of request.zone's clock, because preset_start counts back on that clock. A refusal can
// leave the request partly filled, for example with frm set and a bad --to, so the caller has to
// drop it.
std::optional<Refusal> apply_range(const QCommandLineParser& parser, const QDateTime& now,
                                   SearchRequest& request) {
    const bool range = parser.isSet(QStringLiteral("range"));
    const bool from = parser.isSet(QStringLiteral("from"));
    const bool to = parser.isSet(QStringLiteral("to"));
    if (range && (from || to)) {
        return refuse(QStringLiteral("range"),
                      QStringLiteral("cannot be combined with --from/--to"));
    }
    // An end without a start has no preset to lean on: the default of one hour counts back from
    // `now`, not from --to.
    if (to && !from) {
        return refuse(QStringLiteral("to"), QStringLiteral("needs --from"));
    }
    if (from) {
        const QString from_text = parser.value(QStringLiteral("from"));
        request.frm = local_time(from_text);
        if (!request.frm) {
            return refuse(QStringLiteral("from"),
                          QStringLiteral("'%1' is not a local time \"yyyy-MM-dd HH:mm[:ss]\"")
                              .arg(from_text));
        }
        // An open end takes the same clock reading that the presets end at.
        if (!to) {
            request.to = qdatetime_to_datetime(now);
            return std::nullopt;
        }
        const QString to_text = parser.value(QStringLiteral("to"));
        request.to = local_time(to_text);
        if (!request.to) {
            return refuse(
                QStringLiteral("to"),
                QStringLiteral("'%1' is not a local time \"yyyy-MM-dd HH:mm[:ss]\"").arg(to_text));
        }
        // The two ends are not compared here, so a From later than To is passed on with the
        // request.
        return std::nullopt;
    }
    const QString span = range ? parser.value(QStringLiteral("range")) : QStringLiteral("1h");
    // The option's value is the preset's name without "Last ": "24h" becomes "Last 24h". The match
    // is exact, so "24H" is refused, and "Custom" becomes "Last Custom", which is no preset.
    const QString preset = QStringLiteral("Last ") + span;
    const std::optional<QDateTime> start =
        range_presets().contains(preset) ? preset_start(preset, now, request.zone) : std::nullopt;
    if (!start) {
        return refuse(QStringLiteral("range"),
                      QStringLiteral("'%1' is not one of 1h, 24h, 7d, 30d").arg(span));
    }
    // As the filter panel does: From first, then To, both from one clock reading.
    request.frm = qdatetime_to_datetime(*start);
    request.to = qdatetime_to_datetime(now);
    return std::nullopt;
}

// Fills in all of the request but its range and zone. The channels, the event identifiers, the
// levels and the maximum can refuse; the query and the data terms cannot.
std::optional<Refusal> apply_filters(const QCommandLineParser& parser, SearchRequest& request) {
    if (const auto refused = apply_channels(parser.values(QStringLiteral("channel")), request)) {
        return refused;
    }
    // value() gives an empty string for an option that was not given, so the query, the event
    // identifiers and the data terms take the same path whether they are absent or empty.
    request.query = trimmed_or_absent(parser.value(QStringLiteral("query")));

    const EventIdFilterParse id = parse_event_id_filter(parser.value(QStringLiteral("event-id")));
    if (!id.error.isEmpty()) {
        return refuse(QStringLiteral("event-id"), id.error);
    }
    request.event_id = id.filter;

    // Terms that cannot be read are not refused here: the search reports them as the window's
    // status line does, and runs nothing.
    sources::DataFilterParse data =
        sources::parse_data_filter(parser.value(QStringLiteral("data")));
    // Stores either the filter or the error, so a request with data_error set has no terms from
    // this parse.
    if (data.filter) {
        request.data = std::move(*data.filter);
    } else {
        request.data_error = data.error;
    }

    // isSet is needed because value() cannot tell the two cases apart: --levels "" gives an empty
    // set, while leaving the option out gives all five names.
    if (parser.isSet(QStringLiteral("levels"))) {
        QString unknown;
        const auto levels = level_set(parser.value(QStringLiteral("levels")), unknown);
        if (!levels) {
            return refuse(QStringLiteral("levels"),
                          QStringLiteral("'%1' is not a level (%2)")
                              .arg(unknown, kLevelNames.join(QStringLiteral(", "))));
        }
        request.enabled_levels = *levels;
    } else {
        request.enabled_levels = QSet<QString>(kLevelNames.begin(), kLevelNames.end());
    }

    // Without the option, max_rows keeps the value that SearchRequest starts with.
    if (parser.isSet(QStringLiteral("max"))) {
        const QString text = parser.value(QStringLiteral("max"));
        bool ok = false;
        // toInt also fails on a number too large for an int, so "3000000000" is refused like
        // "abc". Base 10 is fixed, which refuses "0x10" as well. Zero converts, and is caught by
        // the lower bound.
        const int max_rows = text.trimmed().toInt(&ok, 10);
        if (!ok || max_rows < 1) {
            return refuse(QStringLiteral("max"),
                          QStringLiteral("'%1' is not a whole number from 1 up").arg(text));
        }
        request.max_rows = max_rows;
    }
    return std::nullopt;
}

}  // namespace

// A result holds either the options or a refusal text. --help and --list-channels are merely
// recorded here, so a bad value given beside them is still refused. `now` is used as it is for the
// local zone and is otherwise converted to the chosen zone; --now replaces it in both cases.
SearchOptionsParse parse_search_options(const QStringList& arguments, const QDateTime& now) {
    QCommandLineParser parser;
    // Reads "-from" as "--from". By default the parser would take it as the short options f, r, o
    // and m run together.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const char* name : {"range", "from", "to", "now", "channel", "query", "event-id", "data",
                             "levels", "max", "store", "format", "columns"}) {
        // The third argument names the value, and that is what makes an option expect one. The
        // options added without it further down are plain switches.
        parser.addOption(
            QCommandLineOption(QString::fromLatin1(name), QString(), QStringLiteral("value")));
    }
    parser.addOption(QCommandLineOption(QStringLiteral("tz"), QString(), QStringLiteral("value")));
    parser.addOption(QCommandLineOption(QStringLiteral("list-channels")));
    parser.addOption(QCommandLineOption(QStringLiteral("quiet")));
    parser.addOption(QCommandLineOption(QStringList{QStringLiteral("h"), QStringLiteral("help")}));

    // The parser skips the first argument as the program's name.
    if (!parser.parse(QStringList{QStringLiteral("ravelstone-search")} + arguments)) {
        return {std::nullopt, parser.errorText()};
    }
    // Catches a value that was not quoted: in --query disk full, "full" is left over and would
    // otherwise be lost without a word.
    if (!parser.positionalArguments().isEmpty()) {
        return {std::nullopt, QStringLiteral("unexpected argument '%1' (options start with --)")
                                  .arg(parser.positionalArguments().first())};
    }

    SearchOptions options;
    options.help = parser.isSet(QStringLiteral("help"));
    options.list_channels = parser.isSet(QStringLiteral("list-channels"));
    options.quiet = parser.isSet(QStringLiteral("quiet"));
    // values() keeps each repetition in the order given, while value(), used for the options that
    // count once, returns the last.
    options.stores = parser.values(QStringLiteral("store"));
    // A null QString compares equal to an empty one, so this finds --store "" anywhere in the
    // list.
    if (options.stores.contains(QString())) {
        return {std::nullopt,
                refuse(QStringLiteral("store"), QStringLiteral("no folder or file given")).text};
    }
    // Must come before --now and the range, which both depend on the zone. Without the option, the
    // request keeps its default zone.
    if (parser.isSet(QStringLiteral("tz"))) {
        const QString text = parser.value(QStringLiteral("tz"));
        const std::optional<sources::DisplayZone> zone = sources::DisplayZone::from_text(text);
        if (!zone) {
            return {std::nullopt,
                    refuse(QStringLiteral("tz"),
                           QStringLiteral("'%1' is not a time zone (UTC, local, or a zone name "
                                          "such as Europe/Berlin)")
                               .arg(text))
                        .text};
        }
        options.request.zone = *zone;
    }
    const sources::DisplayZone& zone = options.request.zone;
    // The times of the options and of the rows are readings of the zone's clock.
    QDateTime clock = zone.is_local() ? now : zone.reading(now);
    if (parser.isSet(QStringLiteral("now"))) {
        const QString text = parser.value(QStringLiteral("now"));
        // The reading is kept in the options for the caller as well; the range below uses `clock`.
        options.now = local_time(text);
        if (!options.now) {
            return {
                std::nullopt,
                refuse(
                    QStringLiteral("now"),
                    QStringLiteral("'%1' is not a local time \"yyyy-MM-dd HH:mm[:ss]\"").arg(text))
                    .text};
        }
        // The typed digits are taken as they stand and not converted: with --tz UTC, "2024-03-05
        // 14:07" stays 14:07. For a zone other than the local one, the UTC spec carries the
        // reading without the machine's own daylight-saving changes touching it.
        clock = QDateTime(options.now->date(), options.now->time(),
                          zone.is_local() ? Qt::LocalTime : Qt::UTC);
    }
    // Names must match exactly, so "CSV" is refused. Without the option, the default of
    // SearchOptions stands.
    if (parser.isSet(QStringLiteral("format"))) {
        const QString format = parser.value(QStringLiteral("format"));
        if (format == QLatin1String("csv")) {
            options.format = RowFormat::Csv;
        } else if (format == QLatin1String("jsonl")) {
            options.format = RowFormat::Jsonl;
        } else if (format == QLatin1String("xml")) {
            options.format = RowFormat::Xml;
        } else {
            return {std::nullopt,
                    refuse(QStringLiteral("format"),
                           QStringLiteral("'%1' is not csv, jsonl or xml").arg(format))
                        .text};
        }
    }
    // Comes after --format because the format decides whether columns are allowed. The order of
    // the two on the command line makes no difference.
    if (parser.isSet(QStringLiteral("columns"))) {
        // JSON lines and XML carry every field already: columns there would be silently unused.
        if (options.format != RowFormat::Csv) {
            return {std::nullopt,
                    refuse(QStringLiteral("columns"),
                           QStringLiteral("applies to --format csv only (jsonl and xml carry "
                                          "every field)"))
                        .text};
        }
        if (const auto refused =
                column_list(parser.value(QStringLiteral("columns")), options.columns)) {
            return {std::nullopt, refused->text};
        }
    }
    // Passes `clock` and not `now`, so that presets and open ends follow both --tz and --now.
    if (const auto refused = apply_range(parser, clock, options.request)) {
        return {std::nullopt, refused->text};
    }
    if (const auto refused = apply_filters(parser, options.request)) {
        return {std::nullopt, refused->text};
    }
    return {std::move(options), {}};
}

// This text is separate from the options registered in parse_search_options, so a new option has
// to be added in both places. The defaults it names, such as 1h and the five levels, are set in
// apply_range and apply_filters and must be kept in step by hand.
QString search_options_help() {
    return QStringLiteral(
        "Usage: ravelstone-search [options]\n"
        "\n"
        "Runs the viewer's search over the event logs and writes the rows, newest first, on\n"
        "standard output as they are found: CSV as the viewer's Export CSV writes it, JSON\n"
        "lines, or the events' XML.\n"
        "\n"
        "  --range 1h|24h|7d|30d   the last hour, day, 7 or 30 days up to now (default 1h)\n"
        "  --from TIME             start of the range, local time \"yyyy-MM-dd HH:mm[:ss]\";\n"
        "                          without --to the range runs up to now\n"
        "  --to TIME               end of the range (needs --from); both ends are included\n"
        "  --now TIME              the time \"now\" stands for (same form as --from); by\n"
        "                          default the newest event of collected logs, else the clock\n"
        "  --tz ZONE               the clock of --from, --to, --now and of the rows' times:\n"
        "                          local (default: this machine's, as TZ sets it), UTC, or a\n"
        "                          zone name such as Europe/Berlin\n"
        "  --channel TEXT          \"All\" (default: each classic log up to its share of --max),\n"
        "                          \"Application\", \"System\", \"Security\" (another name reads\n"
        "                          what the event log opens for it: Application), a channel path\n"
        "                          such as Microsoft-Windows-Sysmon/Operational (also written\n"
        "                          \"Advanced: <path>\"), or \"\" for the three classic logs\n"
        "                          read in turn against one running total. Given more than\n"
        "                          once, the channels read as one timeline, newest first, at\n"
        "                          most --max rows in all; '*' alone is every channel of the\n"
        "                          logs. A channel of a timeline that cannot be read is named\n"
        "                          on standard error and the others' rows stand\n"
        "  --query TEXT            keeps events whose message or provider contains TEXT\n"
        "                          (any case)\n"
        "  --event-id N            keeps events with this identifier (for a channel path,\n"
        "                          0 keeps every identifier); or a list as Windows' filter\n"
        "                          takes it: 4624,4625,4670-4680,-4634 (a minus leaves an\n"
        "                          identifier or range out, -4634 alone keeps all others;\n"
        "                          at most 20 items; identifiers run from 0 to 4294967295)\n"
        "  --data TERMS            keeps events whose data all the terms match (any case):\n"
        "                          Name=value (the whole value), Name~text (contains), or a\n"
        "                          bare word (any data value or System field contains it);\n"
        "                          names are data item names as written, or System fields\n"
        "                          (Computer, RecordID, ...); quote values with blanks:\n"
        "                          'CommandLine~\"shadowcopy delete\" LogonType=3'\n"
        "  --levels LIST           comma list of Critical, Error, Warning, Information,\n"
        "                          Verbose (default: all five, which leaves out levels\n"
        "                          without a name; \"\" keeps every level)\n"
        "  --max N                 the most rows to write (default 100)\n"
        "  --format csv|jsonl|xml  CSV (default); one JSON object per line with Time (ISO\n"
        "                          8601 on the --tz clock, to the millisecond, with its\n"
        "                          offset: 2024-03-05T14:07:09.250+01:00), Channel, Level,\n"
        "                          EventID, User, Provider, Message, the System fields\n"
        "                          (Computer, RecordID, Keywords, Task, Opcode, Version,\n"
        "                          Qualifiers, ProcessID, ThreadID, UserSID, ActivityID), File\n"
        "                          (the log file below the folder opened, for collected logs)\n"
        "                          and Data (the event's data by name); or the events' XML\n"
        "                          inside one Events element\n"
        "  --columns LIST          appends these fields to each CSV line: comma list of\n"
        "                          Computer, RecordID, Keywords, Task, Opcode, ProcessID,\n"
        "                          ThreadID, UserSID, EventData (without it the CSV is exactly\n"
        "                          the viewer's Export CSV; not with jsonl or xml)\n"
        "  --store PATH            a folder of collected logs (and its subfolders) or one .evtx\n"
        "                          or .xml log file; give it again for more files (default:\n"
        "                          RAVELSTONE_LOG_STORE, else demo-logs beside this program; on\n"
        "                          Windows the machine's own logs)\n"
        "  --quiet                 no warnings about damaged log files on standard error\n"
        "  --list-channels         writes the channels the store offers, one a line, and stops\n"
        "  -h, --help              writes this text and stops\n"
        "\n"
        "Rows are written as soon as their place is certain. With standard output going to a\n"
        "file, a search that takes longer than a second reports on standard error, counting\n"
        "the seconds when standard error is a terminal. Ctrl-C ends the search at the next\n"
        "row: the rows written are whole and the format is closed.\n"
        "\n"
        "Exit status: 0 with rows or none; 2 for a bad option or value (an inverted range\n"
        "and a --data term that cannot be read included); 1 when a log path is missing or\n"
        "unreadable or holds no event log, or the search fails; 130 after Ctrl-C.\n");
}

}  // namespace ravelstone
