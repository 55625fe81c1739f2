#include "sources/data_filter.h"

#include <QStringList>

#include <algorithm>
#include <string_view>
#include <vector>

#include "sources/event_fields.h"

namespace ravelstone::sources {

namespace {

bool is_blank(QChar c) {
    return c.isSpace();
}

// The term as the error shows it: long ones cut, so that the status line stays one line.
QString shown(QStringView term) {
    constexpr qsizetype kShown = 40;
    if (term.size() <= kShown) {
        return term.toString();
    }
    return term.left(kShown).toString() + QStringLiteral("…");
}

QString refusal(QStringView term, const QString& why) {
    return QStringLiteral("Event data term '%1': %2").arg(shown(term), why);
}

// Reads a quoted text starting at `pos` (on the opening quote) into `out`; `pos` ends after the
// closing quote. False when the quote is never closed.
bool read_quoted(const QString& text, qsizetype& pos, QString& out) {
    for (++pos; pos < text.size(); ++pos) {
        if (text[pos] != u'"') {
            out += text[pos];
        } else if (pos + 1 < text.size() && text[pos + 1] == u'"') {
            out += u'"';
            ++pos;
        } else {
            ++pos;
            return true;
        }
    }
    return false;
}

// The System fields a bare word looks at: every field of the table but the data line itself
// (whose names would match) and the files the event came from.
bool searched_by_words(EventField field) {
    return field != EventField::EventData && field != EventField::File &&
           field != EventField::Copies;
}

// The code points that another one case-folds to (ß, which ẞ folds to, among them). Qt folds
// one code point to one, so these are all a folded text can be reached by from another text.
const std::vector<char32_t>& fold_targets() {
    static const std::vector<char32_t> targets = [] {
        std::vector<char32_t> out;
        for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
            const char32_t folded = QChar::toCaseFolded(cp);
            if (folded != cp) {
                out.push_back(folded);
            }
        }
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
        return out;
    }();
    return targets;
}

// True when no other text equals `text` ignoring case: no character of it has a case variant,
// and none is what another character folds to.
bool caseless(const QString& text) {
    for (const char32_t cp : text.toUcs4()) {
        if (QChar::toLower(cp) != cp || QChar::toUpper(cp) != cp || QChar::toTitleCase(cp) != cp ||
            QChar::toCaseFolded(cp) != cp ||
            std::binary_search(fold_targets().begin(), fold_targets().end(), cp)) {
            return false;
        }
    }
    return true;
}

bool ascii_name(QStringView segment) {
    if (segment.isEmpty()) {
        return false;
    }
    for (qsizetype i = 0; i < segment.size(); ++i) {
        const char16_t c = segment[i].unicode();
        const bool letter = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
        const bool other = (c >= u'0' && c <= u'9') || c == u'-' || c == u'.';
        if (!letter && !(i > 0 && other)) {
            return false;
        }
    }
    return true;
}

// An XPath string literal of `value`, or nothing when it holds both kinds of quote (XPath 1.0
// has no escape) or a control character: outside text never changes the query's meaning.
std::optional<QString> xpath_literal(const QString& value) {
    if (std::any_of(value.begin(), value.end(),
                    [](QChar c) { return c.category() == QChar::Other_Control; })) {
        return std::nullopt;
    }
    if (!value.contains(u'\'')) {
        return u'\'' + value + u'\'';
    }
    if (!value.contains(u'"')) {
        return u'"' + value + u'"';
    }
    return std::nullopt;
}

// The pre-filter clause of one Name=value term, when it can be had soundly.
std::optional<QString> term_prefilter(const DataTerm& term) {
    if (term.kind != DataTerm::Kind::Equals || field_by_key(term.name) || term.name == u"Binary" ||
        !caseless(term.value) || term.value.trimmed() != term.value) {
        return std::nullopt;
    }
    // Unnamed items are numbered by position: no Name attribute to compare.
    if (std::all_of(term.name.begin(), term.name.end(), [](QChar c) { return c.isDigit(); })) {
        return std::nullopt;
    }
    const QStringList segments = term.name.split(u'/');
    if (!std::all_of(segments.begin(), segments.end(),
                     [](const QString& s) { return ascii_name(s); })) {
        return std::nullopt;
    }
    const std::optional<QString> value = xpath_literal(term.value);
    if (!value) {
        return std::nullopt;
    }
    // A UserData leaf lies below the payload element, whatever that element is called.
    QString leaf = segments.back() + u'=' + *value;
    for (qsizetype i = segments.size() - 2; i >= 0; --i) {
        leaf = segments[i] + u'[' + leaf + u']';
    }
    // The query compares an element's whole text, the term a Data item's own text, without its
    // children's: an item with child elements is passed on for the term to decide. (A UserData
    // item is a leaf, whose own text is its whole text.)
    return QStringLiteral(
               "(EventData[Data[@Name='%1']=%2 or Data[@Name='%1' and *]] or UserData[*[%3]])")
        .arg(term.name, *value, leaf);
}

bool is_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char lower_ascii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The term's test on an ASCII value against an ASCII folded text: folding ASCII is lowering it,
// so the bytes decide. Nothing when the value is not ASCII (Qt's case tables decide then).
std::optional<bool> ascii_satisfies(DataTerm::Kind kind, std::string_view value,
                                    std::string_view wanted) {
    if (!is_ascii(value)) {
        return std::nullopt;
    }
    const auto same = [](char a, char b) { return lower_ascii(a) == b; };
    if (kind == DataTerm::Kind::Equals) {
        return value.size() == wanted.size() &&
               std::equal(value.begin(), value.end(), wanted.begin(), same);
    }
    return std::search(value.begin(), value.end(), wanted.begin(), wanted.end(), same) !=
           value.end();
}

}  // namespace

DataFilter::DataFilter(QList<DataTerm> terms) : terms_(std::move(terms)) {
    folded_.reserve(terms_.size());
    prepared_.reserve(static_cast<std::size_t>(terms_.size()));
    for (const DataTerm& term : terms_) {
        folded_.append(term.value.toCaseFolded());
        Prepared prepared;
        prepared.name = term.name.toStdString();
        if (const std::optional<EventField> field = field_by_key(term.name)) {
            prepared.field = static_cast<int>(*field);
        }
        const std::string folded = folded_.back().toStdString();
        if (is_ascii(folded)) {
            prepared.ascii = folded;
        }
        prepared_.push_back(std::move(prepared));
    }
}

bool DataFilter::matches(const platform::EventContent* content) const {
    if (terms_.isEmpty()) {
        return true;
    }
    if (content == nullptr) {
        return false;
    }
    // Each value is converted and folded at most once per event, and only when it is not ASCII
    // or the term's value is not: an event whose values all are allocates nothing here.
    QList<std::optional<QString>> item_values;
    const auto item_value = [&](std::size_t i) -> const QString& {
        if (item_values.isEmpty()) {
            item_values.resize(static_cast<qsizetype>(content->data.size()));
        }
        auto& slot = item_values[static_cast<qsizetype>(i)];
        if (!slot) {
            slot = QString::fromStdString(content->data[i].value).toCaseFolded();
        }
        return *slot;
    };
    const auto satisfies = [](DataTerm::Kind kind, const QString& folded_value,
                              const QString& wanted) {
        return kind == DataTerm::Kind::Equals ? folded_value == wanted
                                              : folded_value.contains(wanted);
    };
    const auto item_satisfies = [&](std::size_t i, DataTerm::Kind kind, const Prepared& prepared,
                                    const QString& wanted) {
        if (prepared.ascii) {
            if (const std::optional<bool> fast =
                    ascii_satisfies(kind, content->data[i].value, *prepared.ascii)) {
                return *fast;
            }
        }
        return satisfies(kind, item_value(i), wanted);
    };

    for (qsizetype t = 0; t < terms_.size(); ++t) {
        const DataTerm& term = terms_[t];
        const QString& wanted = folded_[t];
        const Prepared& prepared = prepared_[static_cast<std::size_t>(t)];
        bool holds = false;
        if (term.kind == DataTerm::Kind::Anywhere) {
            for (std::size_t i = 0; !holds && i < content->data.size(); ++i) {
                holds = item_satisfies(i, DataTerm::Kind::Contains, prepared, wanted);
            }
            for (const EventFieldInfo& info : event_fields()) {
                if (holds) {
                    break;
                }
                holds = searched_by_words(info.field) &&
                        field_text(*content, info.field).toCaseFolded().contains(wanted);
            }
        } else {
            for (std::size_t i = 0; !holds && i < content->data.size(); ++i) {
                holds = content->data[i].name == prepared.name &&
                        item_satisfies(i, term.kind, prepared, wanted);
            }
            if (!holds && prepared.field >= 0) {
                holds = satisfies(
                    term.kind,
                    field_text(*content, static_cast<EventField>(prepared.field)).toCaseFolded(),
                    wanted);
            }
        }
        if (!holds) {
            return false;
        }
    }
    return true;
}

std::vector<std::string> DataFilter::needles() const {
    std::vector<std::string> out;
    for (qsizetype t = 0; t < terms_.size(); ++t) {
        const Prepared& prepared = prepared_[static_cast<std::size_t>(t)];
        // Line ends and other controls are what an XML reader may rewrite in a value.
        if (terms_[t].kind == DataTerm::Kind::Anywhere || prepared.field >= 0 || !prepared.ascii ||
            prepared.ascii->empty() ||
            std::any_of(prepared.ascii->begin(), prepared.ascii->end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20; })) {
            continue;
        }
        out.push_back(*prepared.ascii);
    }
    return out;
}

QString DataFilter::xpath_prefilter() const {
    QStringList clauses;
    for (const DataTerm& term : terms_) {
        if (const std::optional<QString> clause = term_prefilter(term)) {
            clauses.append(*clause);
        }
    }
    return clauses.join(QStringLiteral(" and "));
}

DataFilterParse parse_data_filter(const QString& text) {
    QList<DataTerm> terms;
    qsizetype pos = 0;
    while (pos < text.size()) {
        if (is_blank(text[pos])) {
            ++pos;
            continue;
        }
        const qsizetype start = pos;
        const auto term_text = [&] {
            qsizetype end = pos;
            while (end < text.size() && !is_blank(text[end])) {
                ++end;
            }
            return QStringView(text).mid(start, end - start);
        };
        const auto refuse = [&](const QString& why) {
            return DataFilterParse{std::nullopt, refusal(term_text(), why)};
        };

        DataTerm term;
        QString* value = &term.value;
        if (text[pos] != u'"') {
            // A name followed by = or ~, or a bare word.
            QString word;
            while (pos < text.size() && !is_blank(text[pos]) && text[pos] != u'=' &&
                   text[pos] != u'~' && text[pos] != u'"') {
                word += text[pos++];
            }
            if (pos < text.size() && text[pos] == u'"') {
                return refuse(QStringLiteral("a quote may only open a value"));
            }
            if (pos < text.size() && (text[pos] == u'=' || text[pos] == u'~')) {
                if (word.isEmpty()) {
                    return refuse(QStringLiteral("no name before '%1'").arg(text[pos]));
                }
                const QChar op = text[pos];
                term.kind = op == u'=' ? DataTerm::Kind::Equals : DataTerm::Kind::Contains;
                term.name = word;
                ++pos;
                if (pos == text.size() || is_blank(text[pos])) {
                    return refuse(QStringLiteral("no value (write \"\" for an empty one)"));
                }
                // "Name==x" reads like an operator of its own, not like the value "=x".
                if (text[pos] == u'=' || text[pos] == u'~') {
                    return refuse(QStringLiteral("'%1%2' is no operator (quote a value that "
                                                 "begins with '%2')")
                                      .arg(QString(op), QString(text[pos])));
                }
            } else {
                term.value = word;
                value = nullptr;
            }
        }
        if (value != nullptr) {
            if (text[pos] == u'"') {
                if (!read_quoted(text, pos, *value)) {
                    return {std::nullopt, refusal(QStringView(text).mid(start),
                                                  QStringLiteral("the quote is not closed"))};
                }
                if (pos < text.size() && !is_blank(text[pos])) {
                    return refuse(QStringLiteral("text after the closing quote"));
                }
                if (term.kind == DataTerm::Kind::Anywhere && value->isEmpty()) {
                    return refuse(QStringLiteral("an empty word, which every event holds"));
                }
            } else {
                while (pos < text.size() && !is_blank(text[pos])) {
                    if (text[pos] == u'"') {
                        return refuse(QStringLiteral("a quote may only open a value"));
                    }
                    *value += text[pos++];
                }
            }
        }
        if (pos - start > DataFilter::max_term_length) {
            return refuse(
                QStringLiteral("longer than %1 characters").arg(DataFilter::max_term_length));
        }
        if (terms.size() == DataFilter::max_terms) {
            return refuse(QStringLiteral("more than %1 terms").arg(DataFilter::max_terms));
        }
        terms.append(std::move(term));
    }
    return {DataFilter(std::move(terms)), {}};
}

}  // namespace ravelstone::sources
