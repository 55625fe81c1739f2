// The standard-library text functions (platform/base/: UTF-8 coder, ASCII case, Unicode case,
// white space) held to the Qt of this build, which they stand in for: every code point against
// QChar and a one-character QString, every short string over the bytes where UTF-8 decoders
// differ, and random texts mixing case, space and ill-formed bytes against
// QString::fromUtf8(...).toLower(), toCaseFolded(), trimmed() and compare(Qt::CaseInsensitive).
// A Qt whose Unicode differs from the committed table fails here: regenerate it with
// tools/gen_unicode_case.cpp.
#include <QtTest>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/ascii.h"
#include "platform/base/unicode_case.h"
#include "platform/base/unicode_space.h"
#include "platform/base/utf8.h"

namespace base = ravelstone::platform;

namespace {

constexpr char32_t kLastCodePoint = 0x10FFFF;

bool is_surrogate(char32_t cp) {
    return cp >= 0xD800 && cp <= 0xDFFF;
}

// The one code point as a QString (QString::fromUcs4 would drop U+FEFF as a byte-order mark).
QString qt_text_of(char32_t cp) {
    if (cp < 0x10000) {
        return QString(QChar(static_cast<char16_t>(cp)));
    }
    const QChar pair[2] = {QChar(QChar::highSurrogate(cp)), QChar(QChar::lowSurrogate(cp))};
    return QString(pair, 2);
}

std::string std_of(const QByteArray& bytes) {
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

std::string utf8_of(char32_t cp) {
    std::string out;
    base::append_utf8(out, cp);
    return out;
}

// How Qt decodes the bytes, U+FEFF included where it opens them: an ASCII byte before them
// leaves QString::fromUtf8 nothing to drop and ends every sequence of its own.
QString qt_decoded(std::string_view bytes) {
    const QByteArray guarded = QByteArray("a") + QByteArray(bytes.data(), qsizetype(bytes.size()));
    return QString::fromUtf8(guarded).mid(1);
}

std::vector<char32_t> qt_code_points(const QString& text) {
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

std::vector<char32_t> decoded(std::string_view bytes) {
    std::vector<char32_t> out;
    for (std::size_t pos = 0; pos < bytes.size();) {
        out.push_back(base::next_code_point(bytes, pos));
    }
    return out;
}

QString hex(std::string_view bytes) {
    return QString::fromLatin1(QByteArray(bytes.data(), qsizetype(bytes.size())).toHex(' '));
}

QString on_bytes(const char* what, std::string_view bytes) {
    return QString::fromLatin1(what) + QStringLiteral(" of ") + hex(bytes);
}

QString code_point_name(char32_t cp) {
    return QStringLiteral("U+%1").arg(uint(cp), 4, 16, QLatin1Char('0')).toUpper();
}

// The first few disagreements, and how many there were, for one failure message.
class Mismatches final {
public:
    void add(const QString& what) {
        if (++count_ <= 12) {
            text_ += QStringLiteral("\n  ") + what;
        }
    }
    bool none() const { return count_ == 0; }
    QByteArray message() const {
        return QStringLiteral(
                   "%1 disagreements with Qt %2 (tables from Qt %3; regenerate them "
                   "with tools/gen_unicode_case.cpp):%4")
            .arg(count_)
            .arg(QString::fromLatin1(qVersion()),
                 QString::fromLatin1(base::case_tables_qt_version().data(),
                                     qsizetype(base::case_tables_qt_version().size())),
                 text_)
            .toUtf8();
    }

private:
    long count_ = 0;
    QString text_;
};

// One text decoded, lowered, folded and trimmed both ways; `bytes` is the text as Qt gets it
// from QString::fromUtf8, byte-order mark and all.
void compare_with_qt(std::string_view bytes, Mismatches& mismatches) {
    const QString qt = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    const std::string_view text = base::without_initial_byte_order_mark(bytes);
    if (qt_code_points(qt) != decoded(text)) {
        mismatches.add(on_bytes("decoded", bytes));
    }
    if (base::lowered(text) != std_of(qt.toLower().toUtf8())) {
        mismatches.add(on_bytes("lowered", bytes));
    }
    if (base::folded(text) != std_of(qt.toCaseFolded().toUtf8())) {
        mismatches.add(on_bytes("folded", bytes));
    }
    const std::string_view trimmed = base::trim_space(text);
    if (qt_decoded(trimmed) != qt.trimmed()) {
        mismatches.add(on_bytes("trimmed", bytes));
    }
    // Appending keeps what the string held.
    std::string appended = "Ab";
    base::append_lowered(appended, text);
    if (appended != "Ab" + base::lowered(text)) {
        mismatches.add(on_bytes("append_lowered", bytes));
    }
}

void compare_ignoring_case(std::string_view a, std::string_view b, Mismatches& mismatches) {
    const bool qt = qt_decoded(a).compare(qt_decoded(b), Qt::CaseInsensitive) == 0;
    if (base::equal_ignoring_case(a, b) != qt || base::equal_ignoring_case(b, a) != qt) {
        mismatches.add(
            QStringLiteral("equal_ignoring_case %1 | %2: Qt says %3")
                .arg(hex(a), hex(b), qt ? QStringLiteral("equal") : QStringLiteral("different")));
    }
}

// The pieces random texts are made of: what decoders, case tables and trimming get wrong.
struct Pieces {
    std::vector<char32_t> cased;          // every code point with a case variant
    std::vector<std::string> ill_formed;  // byte runs no decoder may read as one character
    std::vector<char32_t> spaces;
};

Pieces make_pieces() {
    Pieces pieces;
    for (char32_t cp = 0x80; cp <= kLastCodePoint; ++cp) {
        if (base::has_case_variant(cp)) {
            pieces.cased.push_back(cp);
        }
        if (QChar::isSpace(cp)) {
            pieces.spaces.push_back(cp);
        }
    }
    pieces.spaces.insert(pieces.spaces.end(), {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20});
    pieces.ill_formed = {
        "\x80",
        "\xBF",
        "\xC0\x80",
        "\xC1\xBF",
        "\xC2",
        "\xDF",
        "\xE0\x80\x80",
        "\xE0\x9F\xBF",
        "\xE2\x82",
        "\xE2\x80",
        "\xED\xA0\x80",
        "\xED\xBF\xBF",
        "\xED\xA0\x80\xED\xB0\x80",
        "\xEF\xBF",
        "\xF0\x80\x80\x80",
        "\xF0\x8F\xBF\xBF",
        "\xF0\x9F\x98",
        "\xF0\x9F",
        "\xF4\x90\x80\x80",
        "\xF5\x80\x80\x80",
        "\xF8\x88\x80\x80\x80",
        "\xFE",
        "\xFF",
        "\xC4",
        "\xC4\xC4\xB0",          // the lead of İ doubled
        "\xE2\x80\xE2\x80\xA8",  // a cut sequence, then a line separator
    };
    return pieces;
}

std::string random_text(std::mt19937& random, const Pieces& pieces) {
    const auto pick = [&](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
    };
    std::string out;
    const std::size_t count = pick(24);
    for (std::size_t i = 0; i < count; ++i) {
        switch (pick(12)) {
            case 0:
            case 1:
                out += "Hello World EventData";  // ASCII runs, longer than a word
                out.resize(out.size() - pick(14));
                break;
            case 2:
                out += static_cast<char>(0x20 + pick(0x5F));
                break;
            case 3:
            case 4:
                base::append_utf8(out, pieces.cased[pick(pieces.cased.size())]);
                break;
            case 5:
                base::append_utf8(out, pieces.spaces[pick(pieces.spaces.size())]);
                break;
            case 6:
                out += pieces.ill_formed[pick(pieces.ill_formed.size())];
                break;
            case 7: {
                const auto cp = static_cast<char32_t>(pick(kLastCodePoint + 1));
                base::append_utf8(out, is_surrogate(cp) ? 0xFFFD : cp);
                break;
            }
            case 8:
                out += std::string_view(pick(4) == 0 ? "\xEF\xBB\xBF" : "\xC4\xB0");  // BOM, İ
                break;
            case 9:
                out += static_cast<char>(pick(256));
                break;
            case 10:
                base::append_utf8(out, static_cast<char32_t>(0x80 + pick(0x780)));
                break;
            default:
                out += "\xE2\x84\xAA\xC5\xBF\xCE\xA3";  // Kelvin sign, long s, capital sigma
                break;
        }
    }
    return out;
}

// Another text equal to `text` ignoring case, by Qt's reading: each cased code point replaced
// by its lower, upper, title or folded form.
std::string case_variant_of(std::string_view text, std::mt19937& random) {
    std::string out;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        const char32_t cp = base::next_code_point(text, pos);
        if (cp == base::kReplacementCharacter) {
            out.append(text.substr(start, pos - start));
            continue;
        }
        switch (random() % 5) {
            case 0:
                base::append_utf8(out, QChar::toLower(cp));
                break;
            case 1:
                base::append_utf8(out, QChar::toUpper(cp));
                break;
            case 2:
                base::append_utf8(out, QChar::toTitleCase(cp));
                break;
            case 3:
                base::append_utf8(out, QChar::toCaseFolded(cp));
                break;
            default:
                out.append(text.substr(start, pos - start));
                break;
        }
    }
    return out;
}

}  // namespace

class UnicodeCaseTest final : public QObject {
    Q_OBJECT

private slots:
    void every_code_point_maps_as_qt();
    void every_code_point_compares_as_qt();
    void decoding_replaces_each_ill_formed_byte_data();
    void decoding_replaces_each_ill_formed_byte();
    void short_strings_over_boundary_bytes_read_as_qt();
    void random_texts_read_as_qt();
    void random_case_variants_compare_as_qt();
    void byte_order_mark_is_dropped_as_qt_drops_it();
    void trim_space_cuts_only_white_space_data();
    void trim_space_cuts_only_white_space();
    void growing_texts_keep_every_byte();
    void ascii_helpers();
};

// Lower-casing, folding, the case variant test, white space and the encoding of each code
// point, against QChar and the one-character QString.
void UnicodeCaseTest::every_code_point_maps_as_qt() {
    std::vector<bool> fold_target(kLastCodePoint + 1, false);
    for (char32_t cp = 0; cp <= kLastCodePoint; ++cp) {
        if (QChar::toCaseFolded(cp) != cp) {
            fold_target[QChar::toCaseFolded(cp)] = true;
        }
    }
    Mismatches mismatches;
    long lowered_changes = 0;
    for (char32_t cp = 0; cp <= kLastCodePoint; ++cp) {
        const auto name = [cp] { return code_point_name(cp); };
        if (base::folded_code_point(cp) != QChar::toCaseFolded(cp)) {
            mismatches.add(QStringLiteral("folded_code_point ") + name());
        }
        const bool variant = QChar::toLower(cp) != cp || QChar::toUpper(cp) != cp ||
                             QChar::toTitleCase(cp) != cp || QChar::toCaseFolded(cp) != cp ||
                             fold_target[cp];
        if (base::has_case_variant(cp) != variant) {
            mismatches.add(QStringLiteral("has_case_variant ") + name());
        }
        if (base::is_space(cp) != QChar::isSpace(cp)) {
            mismatches.add(QStringLiteral("is_space ") + name());
        }
        if (is_surrogate(cp)) {
            continue;
        }
        const QString qt = qt_text_of(cp);
        const std::string utf8 = utf8_of(cp);
        char put[4];
        const base::Utf8Sequence sequence = base::utf8_sequence_at(utf8, 0);
        if (utf8 != std_of(qt.toUtf8()) || base::utf8_length(cp) != utf8.size() ||
            std::string(put, base::put_utf8(put, cp)) != utf8 || sequence.code_point != cp ||
            sequence.length != utf8.size()) {
            mismatches.add(QStringLiteral("UTF-8 of ") + name());
        }
        const QString qt_lowered = qt.toLower();
        lowered_changes += qt_lowered != qt ? 1 : 0;
        if (base::lowered(utf8) != std_of(qt_lowered.toUtf8())) {
            mismatches.add(QStringLiteral("lowered ") + name());
        }
        if (base::folded(utf8) != std_of(qt.toCaseFolded().toUtf8())) {
            mismatches.add(QStringLiteral("folded ") + name());
        }
    }
    QVERIFY2(mismatches.none(), mismatches.message().constData());
    // Sanity of the oracle itself: Qt 6.4's Unicode changes this many by lowering.
    QVERIFY2(lowered_changes > 1400, QByteArray::number(qlonglong(lowered_changes)).constData());
    QCOMPARE(base::lowered("\xC4\xB0"), std::string("i\xCC\x87"));  // İ to i and a dot above
}

// Each code point against its neighbour and its case forms, as QString::compare sees them.
void UnicodeCaseTest::every_code_point_compares_as_qt() {
    Mismatches mismatches;
    for (char32_t cp = 0; cp <= kLastCodePoint; ++cp) {
        if (is_surrogate(cp)) {
            continue;
        }
        const std::string utf8 = utf8_of(cp);
        for (const char32_t other : {char32_t(cp + 1), QChar::toLower(cp), QChar::toUpper(cp),
                                     QChar::toTitleCase(cp), QChar::toCaseFolded(cp)}) {
            if (other <= kLastCodePoint && !is_surrogate(other)) {
                compare_ignoring_case(utf8, utf8_of(other), mismatches);
            }
        }
    }
    QVERIFY2(mismatches.none(), mismatches.message().constData());
}

void UnicodeCaseTest::decoding_replaces_each_ill_formed_byte_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<uint>>("code_points");
    const uint r = 0xFFFD;
    QTest::newRow("cut by an ASCII byte") << QByteArray("\xE2\x82\x41") << QList<uint>{r, r, 0x41};
    QTest::newRow("cut by the end") << QByteArray("\xF0\x9F\x98") << QList<uint>{r, r, r};
    QTest::newRow("broken by a lead byte") << QByteArray("\xE2\x28\xA1") << QList<uint>{r, 0x28, r};
    QTest::newRow("overlong two bytes") << QByteArray("\xC0\x80") << QList<uint>{r, r};
    QTest::newRow("overlong three bytes") << QByteArray("\xE0\x80\x80") << QList<uint>{r, r, r};
    QTest::newRow("overlong four bytes")
        << QByteArray("\xF0\x8F\xBF\xBF") << QList<uint>{r, r, r, r};
    QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80") << QList<uint>{r, r, r};
    QTest::newRow("surrogate pair, each in UTF-8")
        << QByteArray("\xED\xA0\xBD\xED\xB8\x80") << QList<uint>{r, r, r, r, r, r};
    QTest::newRow("above U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << QList<uint>{r, r, r, r};
    QTest::newRow("no lead byte at all") << QByteArray("\xF5\xFF\x80") << QList<uint>{r, r, r};
    QTest::newRow("noncharacters are characters")
        << QByteArray("\xEF\xBF\xBE\xF4\x8F\xBF\xBF") << QList<uint>{0xFFFE, 0x10FFFF};
    QTest::newRow("NUL is a character") << QByteArray("a\0b", 3) << QList<uint>{0x61, 0, 0x62};
    QTest::newRow("a byte-order mark inside")
        << QByteArray("a\xEF\xBB\xBF") << QList<uint>{0x61, 0xFEFF};
}

// Every byte of an ill-formed sequence is one U+FFFD, as QString::fromUtf8 has it.
void UnicodeCaseTest::decoding_replaces_each_ill_formed_byte() {
    QFETCH(QByteArray, bytes);
    QFETCH(QList<uint>, code_points);
    const std::string_view text(bytes.constData(), std::size_t(bytes.size()));
    std::vector<char32_t> expected(code_points.begin(), code_points.end());
    QCOMPARE(decoded(text), expected);
    QCOMPARE(qt_code_points(qt_decoded(text)), expected);
    for (std::size_t pos = 0; pos < text.size(); ++pos) {
        const base::Utf8Sequence sequence = base::utf8_sequence_at(text, pos);
        std::size_t next = pos;
        const char32_t cp = base::next_code_point(text, next);
        QCOMPARE(next - pos, std::max<std::size_t>(sequence.length, 1));
        QCOMPARE(cp, sequence.length == 0 ? base::kReplacementCharacter : sequence.code_point);
    }
}

// Every string of one or two bytes, and every one of three or four over the bytes where a
// decoder's ranges begin and end.
void UnicodeCaseTest::short_strings_over_boundary_bytes_read_as_qt() {
    Mismatches mismatches;
    for (int a = 0; a < 256; ++a) {
        compare_with_qt(std::string(1, char(a)), mismatches);
        for (int b = 0; b < 256; ++b) {
            compare_with_qt(std::string{char(a), char(b)}, mismatches);
        }
    }
    const unsigned char edges[] = {0x00, 0x09, 0x20, 0x41, 0x7F, 0x80, 0x85, 0x8F, 0x90, 0x9A, 0x9F,
                                   0xA0, 0xA8, 0xB0, 0xBF, 0xC0, 0xC1, 0xC2, 0xC4, 0xDF, 0xE0, 0xE1,
                                   0xE2, 0xE3, 0xED, 0xEF, 0xF0, 0xF1, 0xF4, 0xF5, 0xFF};
    std::string text;
    for (const unsigned char a : edges) {
        for (const unsigned char b : edges) {
            for (const unsigned char c : edges) {
                text.assign({char(a), char(b), char(c)});
                compare_with_qt(text, mismatches);
                for (const unsigned char d : edges) {
                    text.assign({char(a), char(b), char(c), char(d)});
                    compare_with_qt(text, mismatches);
                }
            }
        }
    }
    QVERIFY2(mismatches.none(), mismatches.message().constData());
}

void UnicodeCaseTest::random_texts_read_as_qt() {
    const Pieces pieces = make_pieces();
    std::mt19937 random(20240523);
    Mismatches mismatches;
    for (int i = 0; i < 30000; ++i) {
        const std::string text = random_text(random, pieces);
        compare_with_qt(text, mismatches);
        compare_ignoring_case(text, random_text(random, pieces), mismatches);
    }
    QVERIFY2(mismatches.none(), mismatches.message().constData());
}

// Texts that are equal ignoring case, and the same with one thing changed.
void UnicodeCaseTest::random_case_variants_compare_as_qt() {
    const Pieces pieces = make_pieces();
    std::mt19937 random(7);
    Mismatches mismatches;
    long equal = 0;
    for (int i = 0; i < 30000; ++i) {
        const std::string text = random_text(random, pieces);
        std::string variant = case_variant_of(text, random);
        compare_ignoring_case(text, variant, mismatches);
        equal += base::equal_ignoring_case(text, variant) ? 1 : 0;
        if (!variant.empty()) {
            switch (random() % 3) {
                case 0:
                    variant.pop_back();
                    break;
                case 1:
                    variant[random() % variant.size()] ^= 1;
                    break;
                default:
                    variant += "s";
                    break;
            }
            compare_ignoring_case(text, variant, mismatches);
        }
    }
    QVERIFY2(mismatches.none(), mismatches.message().constData());
    QVERIFY(equal > 20000);  // the variants mostly are equal: the comparison is tested both ways
}

// QString::fromUtf8 drops one U+FEFF where it opens the text; the functions here keep it, and
// without_initial_byte_order_mark() does what Qt does.
void UnicodeCaseTest::byte_order_mark_is_dropped_as_qt_drops_it() {
    const std::string bom(base::kUtf8ByteOrderMark);
    QCOMPARE(QString::fromUtf8(bom + "Ab"), QStringLiteral("Ab"));
    QCOMPARE(QString::fromUtf8(bom + bom), QString(QChar(0xFEFF)));
    QCOMPARE(base::without_initial_byte_order_mark(bom + "Ab"), std::string_view("Ab"));
    QCOMPARE(base::without_initial_byte_order_mark(bom + bom), std::string_view(bom));
    QCOMPARE(base::without_initial_byte_order_mark("\xEF\xBB"), std::string_view("\xEF\xBB"));
    QCOMPARE(base::lowered(bom + "Ab"), bom + "ab");
    QCOMPARE(base::trim_space(bom + " x "), std::string_view(bom + " x"));
    QVERIFY(!base::equal_ignoring_case(bom + "k", "K"));
}

void UnicodeCaseTest::trim_space_cuts_only_white_space_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("trimmed");
    QTest::newRow("nothing to cut") << QByteArray("a b") << QByteArray("a b");
    QTest::newRow("ASCII white space") << QByteArray(" \t\n\v\f\ra b\r\n ") << QByteArray("a b");
    QTest::newRow("Unicode separators") << QByteArray(
                                               "\xC2\xA0\xE3\x80\x80"
                                               "42\xE2\x80\xA8\xC2\x85\xE2\x80\xAF")
                                        << QByteArray("42");
    QTest::newRow("only white space") << QByteArray(" \xE1\x9A\x80\xE2\x81\x9F ") << QByteArray();
    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("a stray continuation byte stays")
        << QByteArray("\x85 x \xA0") << QByteArray("\x85 x \xA0");
    QTest::newRow("a cut sequence before a separator stays")
        << QByteArray("x\xF0\xE2\x80\xA8") << QByteArray("x\xF0");
    QTest::newRow("the lead of a separator alone stays")
        << QByteArray("\xE2\x80 x\xE2\x80") << QByteArray("\xE2\x80 x\xE2\x80");
    QTest::newRow("zero width space is no white space") << QByteArray(
                                                               "\xE2\x80\x8B"
                                                               "1\xE2\x80\x8B")
                                                        << QByteArray(
                                                               "\xE2\x80\x8B"
                                                               "1\xE2\x80\x8B");
    QTest::newRow("one character between")
        << QByteArray("\xC2\xA0\xC4\xB0\xC2\xA0") << QByteArray("\xC4\xB0");
}

void UnicodeCaseTest::trim_space_cuts_only_white_space() {
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, trimmed);
    const std::string_view view(text.constData(), std::size_t(text.size()));
    const std::string_view cut = base::trim_space(view);
    QCOMPARE(QByteArray(cut.data(), qsizetype(cut.size())), trimmed);
    QCOMPARE(qt_decoded(cut), qt_decoded(view).trimmed());
    // A view into the text, not a copy.
    QVERIFY(cut.empty() ||
            (cut.data() >= view.data() && cut.data() + cut.size() <= view.data() + view.size()));
}

// Outputs longer than their input: each stray byte becomes three, some letters lower to a
// longer encoding (Ⱥ, two bytes, to ⱥ, three), İ to two code points.
void UnicodeCaseTest::growing_texts_keep_every_byte() {
    for (const std::string piece : {"\x80", "\xC8\xBA", "\xC4\xB0", "A\x80", "\xE2\x84\xAA"}) {
        for (const int count : {1, 7, 8, 9, 1000, 30000}) {
            std::string text;
            for (int i = 0; i < count; ++i) {
                text += piece;
            }
            text += "TAIL";
            const QString qt = QString::fromUtf8(text);
            QCOMPARE(base::lowered(text), std_of(qt.toLower().toUtf8()));
            QCOMPARE(base::folded(text), std_of(qt.toCaseFolded().toUtf8()));
        }
    }
}

void UnicodeCaseTest::ascii_helpers() {
    for (int c = 0; c < 256; ++c) {
        const char byte = static_cast<char>(c);
        const char expected = c < 0x80 ? QChar(char16_t(c)).toLower().toLatin1() : byte;
        QCOMPARE(base::ascii_lower(byte), expected);
    }
    QCOMPARE(base::ascii_lowered("Security/ABC-z@[`{\xC3\x89"),
             std::string("security/abc-z@[`{\xC3\x89"));
    // A high byte at every place of texts up to 24 bytes long: the word loop and its tail.
    for (std::size_t size = 0; size <= 24; ++size) {
        std::string text(size, 'x');
        QVERIFY(base::is_ascii(text));
        for (std::size_t at = 0; at < size; ++at) {
            text[at] = '\x80';
            QVERIFY2(!base::is_ascii(text), QByteArray::number(qulonglong(at)).constData());
            text[at] = 'x';
        }
    }
}

QTEST_GUILESS_MAIN(UnicodeCaseTest)
#include "test_unicode_case.moc"
