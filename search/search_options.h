#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

#include "results/row_export.h"
#include "search/search_request.h"

namespace ravelstone {

// What the command line asks for: one search request, built from options that mirror the
// filter panel, and how to answer it.
struct SearchOptions {
    SearchRequest request;
    QStringList stores;  // --store, each folder or log file as given; empty when not given
    // --now: the clock reading the range presets count from, instead of the logs' or the
    // machine's own.
    std::optional<QDateTime> now;
    bool quiet = false;  // --quiet: no warnings about the logs on standard error
    RowFormat format = RowFormat::Csv;
    ExtraColumns columns;  // --columns: appended to CSV lines
    bool list_channels = false;
    bool help = false;
};

// Either the options or the one-line reason they were refused, which names the option.
struct SearchOptionsParse {
    std::optional<SearchOptions> options;
    QString error;
};

// Parses the arguments after the program name. `now` is the local clock reading that --range
// ends at (and --from alone runs up to), as the window's clock is for its Range presets; a --now
// option takes its place. With --tz the request's zone is that zone, and --from, --to, --now and
// `now` are readings of its clock.
// Refused: unknown options, missing values, arguments that are not options, and values the
// option does not take; an inverted range is not refused here (the search itself rejects it).
SearchOptionsParse parse_search_options(const QStringList& arguments, const QDateTime& now);

// The --help text, ending with a line break.
QString search_options_help();

}  // namespace ravelstone
