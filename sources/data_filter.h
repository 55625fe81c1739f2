#pragma once

// The event-data criterion of a search: terms over what an event says (EventContent), all of
// which must hold. Qt Core only.
//
//   Name=value   an item called Name has exactly this value (any case)
//   Name~text    an item called Name contains text (any case)
//   word         some data value or System field contains the word (any case)
//
// Terms are separated by blanks. A value (or a bare word) may be put in double quotes to hold
// blanks; inside quotes "" stands for one quote: CommandLine~"shadowcopy delete". Name="" asks
// for an item with an empty value, Name~"" for an item of that name whatever its value.
//
// Names: a data item's name as the event writes it (case-sensitive, as Windows compares it):
// EventData/Data names, "1", "2", … for unnamed items and insertion strings, "Binary", paths
// below the UserData payload element ("Outer/Inner"), and attributes after '@' ("Outer/@Attr",
// "@Attr" of the payload element; see content_from_event_xml). Besides, the key of a System field
// in any case ("Computer", "RecordID", … : sources::field_by_key), whose text is field_text. A term
// holds when any item of that name, or that field, satisfies it.

#include <QList>
#include <QString>

#include <optional>
#include <string>
#include <vector>

#include "platform/event_content.h"

namespace ravelstone::sources {

struct DataTerm {
    enum class Kind { Equals, Contains, Anywhere };
    Kind kind = Kind::Anywhere;
    QString name;   // empty for Anywhere
    QString value;  // as written, quotes removed

    bool operator==(const DataTerm&) const = default;
};

class DataFilter {
public:
    // Bounds on outside input: a text with more terms, or a longer term, is refused.
    static constexpr int max_terms = 32;
    static constexpr int max_term_length = 1024;

    DataFilter() = default;  // keeps every event
    explicit DataFilter(QList<DataTerm> terms);

    bool is_none() const { return terms_.isEmpty(); }
    const QList<DataTerm>& terms() const { return terms_; }

    // True when every term holds for the event; an event without content holds only when
    // there are no terms. The readers test content as decoded, before a row packs it: the data
    // items are read from `content->data`.
    bool matches(const platform::EventContent* content) const;

    // A clause for a channel query's event predicate that every event the terms keep satisfies
    // (so it never drops one of them); empty when no term can be put so. Only Name=value terms
    // whose value has no case variants (digits, punctuation…) over a name that can only be a
    // named data item qualify: the event service compares names and values case-sensitively.
    // Every term is still tested after rendering.
    QString xpath_prefilter() const;

    // Texts (ASCII, lower-case) that every event the terms keep holds, each inside the text of
    // one of its data items, in any case: the values of Name=value and Name~text terms over
    // names that can only be data items. A platform may pass over an event none of whose values
    // holds one of them. Empty when no term tells.
    std::vector<std::string> needles() const;

    bool operator==(const DataFilter&) const = default;

private:
    // What matching needs of a term, worked out once rather than per event.
    struct Prepared {
        std::string name;                  // the term's name as UTF-8, as data items carry names
        int field = -1;                    // the System field the name is the key of, else -1
        std::optional<std::string> ascii;  // the folded value when it is ASCII

        bool operator==(const Prepared&) const = default;
    };

    QList<DataTerm> terms_;
    QList<QString> folded_;  // each term's value, case-folded once
    std::vector<Prepared> prepared_;
};

struct DataFilterParse {
    std::optional<DataFilter> filter;
    QString error;  // non-empty exactly when refused: names the term and why
};

// Reads the terms. Refused: a term without a name before its = or ~ ("=x"), a name followed by
// = or ~ and nothing ("Name=": write Name="" for an empty value), an unquoted value that begins
// with = or ~ ("Name==x", "Name~=x": write Name="=x"), an empty quoted word ("", which every
// event holds), an unclosed quote, a quote inside a name or a word, text right after a closing
// quote, more than max_terms terms, and a term longer than max_term_length.
DataFilterParse parse_data_filter(const QString& text);

}  // namespace ravelstone::sources
