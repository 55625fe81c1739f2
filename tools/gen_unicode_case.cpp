// Writes platform/base/unicode_case_tables.inc from the Qt this program is built with, so that
// the standard-library case functions (platform/base/unicode_case.h) map text exactly as this
// Qt does. Built only when asked for, linked into nothing:
//   cmake --build build --target ravelstone-gen-unicode-case
//   build/tools/ravelstone-gen-unicode-case platform/base/unicode_case_tables.inc
// tests/platform/test_unicode_case.cpp fails when the committed table and Qt disagree.
#include <QChar>
#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

constexpr char32_t kLast = 0x10FFFF;

bool is_surrogate(char32_t cp) {
    return cp >= 0xD800 && cp <= 0xDFFF;
}

// The one code point as a QString. (QString::fromUcs4 would drop U+FEFF as a byte-order mark.)
QString text_of(char32_t cp) {
    if (cp < 0x10000) {
        return QString(QChar(static_cast<char16_t>(cp)));
    }
    const QChar pair[2] = {QChar(QChar::highSurrogate(cp)), QChar(QChar::lowSurrogate(cp))};
    return QString(pair, 2);
}

std::vector<char32_t> code_points(const QString& text) {
    std::vector<char32_t> out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        if (QChar::isHighSurrogate(unit) && i + 1 < text.size() &&
            QChar::isLowSurrogate(text[i + 1].unicode())) {
            out.push_back(QChar::surrogateToUcs4(unit, text[i + 1].unicode()));
            ++i;
        } else {
            out.push_back(unit);
        }
    }
    return out;
}

// One code point's mapping as the whole-string conversion gives it.
using Mapping = std::vector<char32_t>;

struct Range {
    char32_t first = 0;
    char32_t last = 0;
    std::int64_t delta = 0;  // index into the specials when stride is 0
    int stride = 0;
};

struct Table {
    std::vector<Range> ranges;
    std::vector<std::pair<char32_t, Mapping>> specials;
};

// Groups the code points a conversion changes into runs of one delta, every code point (stride
// 1) or every other one (stride 2, Latin Extended-A's pairs) with the ones between unchanged.
template <typename Convert>
Table table_of(Convert convert) {
    std::vector<Mapping> mapped(kLast + 1);
    for (char32_t cp = 0; cp <= kLast; ++cp) {
        if (!is_surrogate(cp)) {
            mapped[cp] = code_points(convert(text_of(cp)));
        }
    }
    const auto changed = [&](char32_t cp) {
        return !is_surrogate(cp) && !(mapped[cp].size() == 1 && mapped[cp][0] == cp);
    };
    Table table;
    for (char32_t cp = 0; cp <= kLast; ++cp) {
        if (!changed(cp)) {
            continue;
        }
        if (mapped[cp].size() != 1) {
            if (mapped[cp].empty() || mapped[cp].size() > 3) {
                std::fprintf(stderr, "U+%04X maps to %zu code points\n", unsigned(cp),
                             mapped[cp].size());
                std::exit(1);
            }
            table.ranges.push_back({cp, cp, std::int64_t(table.specials.size()), 0});
            table.specials.emplace_back(cp, mapped[cp]);
            continue;
        }
        const std::int64_t delta = std::int64_t(mapped[cp][0]) - std::int64_t(cp);
        if (!table.ranges.empty()) {
            Range& run = table.ranges.back();
            const bool same = run.stride != 0 && run.delta == delta;
            if (same && cp == run.last + 1 && (run.stride == 1 || run.first == run.last)) {
                run.stride = 1;
                run.last = cp;
                continue;
            }
            if (same && cp == run.last + 2 && !changed(cp - 1) &&
                (run.stride == 2 || run.first == run.last)) {
                run.stride = 2;
                run.last = cp;
                continue;
            }
        }
        table.ranges.push_back({cp, cp, delta, 1});
    }
    return table;
}

std::vector<std::pair<char32_t, char32_t>> runs_where(bool (*test)(char32_t)) {
    std::vector<std::pair<char32_t, char32_t>> runs;
    for (char32_t cp = 0; cp <= kLast; ++cp) {
        if (!test(cp)) {
            continue;
        }
        if (!runs.empty() && runs.back().second + 1 == cp) {
            runs.back().second = cp;
        } else {
            runs.emplace_back(cp, cp);
        }
    }
    return runs;
}

std::vector<bool> fold_targets;

// What sources/data_filter.cpp has always asked of a character before trusting a byte
// comparison: any case mapping changes it, or another character folds to it.
bool has_case_variant(char32_t cp) {
    return QChar::toLower(cp) != cp || QChar::toUpper(cp) != cp || QChar::toTitleCase(cp) != cp ||
           QChar::toCaseFolded(cp) != cp || fold_targets[cp];
}

void write_table(std::FILE* out, const char* name, const Table& table) {
    std::fprintf(out, "constexpr std::array<CaseRange, %zu> k%sRanges{{\n", table.ranges.size(),
                 name);
    for (const Range& r : table.ranges) {
        std::fprintf(out, "    {0x%04X, 0x%04X, %lld, %d},\n", unsigned(r.first), unsigned(r.last),
                     static_cast<long long>(r.delta), r.stride);
    }
    std::fprintf(out, "}};\n\n");
    // (An empty std::array takes no braces inside.)
    std::fprintf(out, "constexpr std::array<CaseSpecial, %zu> k%sSpecials{%s\n",
                 table.specials.size(), name, table.specials.empty() ? "" : "{");
    for (const auto& [cp, mapping] : table.specials) {
        std::fprintf(out, "    {0x%04X, %zu, {", unsigned(cp), mapping.size());
        for (std::size_t i = 0; i < 3; ++i) {
            std::fprintf(out, "%s0x%04X", i == 0 ? "" : ", ",
                         unsigned(i < mapping.size() ? mapping[i] : 0));
        }
        std::fprintf(out, "}},\n");
    }
    std::fprintf(out, "%s};\n\n", table.specials.empty() ? "" : "}");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.inc\n", argv[0]);
        return 2;
    }
    fold_targets.assign(kLast + 1, false);
    for (char32_t cp = 0; cp <= kLast; ++cp) {
        const char32_t folded = QChar::toCaseFolded(cp);
        if (folded != cp) {
            fold_targets[folded] = true;
        }
    }
    const Table lower = table_of([](const QString& s) { return s.toLower(); });
    const Table fold = table_of([](const QString& s) { return s.toCaseFolded(); });
    const auto variants = runs_where(&has_case_variant);

    std::FILE* out = std::fopen(argv[1], "w");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(out,
                 "// clang-format off\n"
                 "// Written by tools/gen_unicode_case.cpp from Qt %s: regenerate, never edit.\n"
                 "// Included by unicode_case.cpp, which declares the types.\n\n",
                 qVersion());
    std::fprintf(out, "constexpr std::string_view kTablesQtVersion = \"%s\";\n\n", qVersion());
    std::fprintf(out, "// QString::toLower, one code point at a time.\n");
    write_table(out, "Lower", lower);
    std::fprintf(out, "// QString::toCaseFolded, one code point at a time.\n");
    write_table(out, "Fold", fold);
    std::fprintf(out, "// has_case_variant(): the code points first..last.\n");
    std::fprintf(out, "constexpr std::array<CodeRange, %zu> kCaseVariantRanges{{\n",
                 variants.size());
    for (const auto& [first, last] : variants) {
        std::fprintf(out, "    {0x%04X, 0x%04X},\n", unsigned(first), unsigned(last));
    }
    std::fprintf(out, "}};\n// clang-format on\n");
    if (std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    std::printf("%s: lower %zu ranges, %zu special; fold %zu ranges, %zu special; variants %zu\n",
                argv[1], lower.ranges.size(), lower.specials.size(), fold.ranges.size(),
                fold.specials.size(), variants.size());
    return 0;
}
