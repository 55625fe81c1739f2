// The Max Records value's rules without a window: the +/- steps and a typed value.
#include <QtTest>

#include "search/max_records.h"

using namespace ravelstone;

// Checks the stepping and parsing functions of the Max Records value as plain calls, with no
// widget involved. Qt Test runs steps() and typed() once per row of the table built by the slot of
// the same name ending in _data. The columns are matched by name and type, so a QFETCH must agree
// with its addColumn. Rows share no state, and each one stands alone.
class MaxRecordsTest final : public QObject {
    Q_OBJECT
private slots:
    void steps_data() {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("up");
        QTest::addColumn<int>("down");
        QTest::newRow("the default") << 100 << 110 << 90;
        QTest::newRow("the floor: '-' does nothing") << 10 << 20 << 10;
        // A typed value need not be a multiple of ten; '-' still never goes below 10.
        QTest::newRow("typed, near the floor") << 15 << 25 << 10;
        QTest::newRow("typed") << 257 << 267 << 247;
        // kMostRecords is 2147483647, the largest 32-bit int, so adding 10 before checking the
        // bound would overflow.
        QTest::newRow("the top: '+' does nothing rather than wrap")
            << kMostRecords << kMostRecords << kMostRecords - 10;
        // The last full step: 2147483637 + 10 lands exactly on the top and must still be taken.
        QTest::newRow("just under the top")
            << kMostRecords - 10 << kMostRecords << kMostRecords - 20;
    }
    void steps() {
        QFETCH(int, value);
        QFETCH(int, up);
        QFETCH(int, down);
        QCOMPARE(records_after_increase(value), up);
        QCOMPARE(records_after_decrease(value), down);
    }

    void typed_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");  // 0: refused
        QTest::addColumn<QString>("error");
        QTest::newRow("plain") << "250" << 250 << "";
        QTest::newRow("blanks around") << "  1000 \t" << 1000 << "";
        QTest::newRow("grouped") << "1,000,000" << 1000000 << "";
        QTest::newRow("the floor") << "10" << 10 << "";
        QTest::newRow("the top") << "2147483647" << kMostRecords << "";
        QTest::newRow("leading zeros") << "0050" << 50 << "";
        QTest::newRow("below the floor") << "9" << 0 << "At least 10";
        QTest::newRow("zero") << "0" << 0 << "At least 10";
        QTest::newRow("beyond the top") << "2147483648" << 0 << "At most 2,147,483,647";
        // Too long for 64 bits as well, yet it must be reported as too large, not as something
        // other than a number.
        QTest::newRow("very many digits")
            << "99999999999999999999999999999" << 0 << "At most 2,147,483,647";
        QTest::newRow("empty") << "  " << 0 << "Type a number of records";
        QTest::newRow("negative") << "-50" << 0 << "'-50' is not a whole number";
        QTest::newRow("fraction") << "12.5" << 0 << "'12.5' is not a whole number";
        QTest::newRow("words") << "lots" << 0 << "'lots' is not a whole number";
        // Unicode counts these as digits, so a check such as QChar::isDigit would let them
        // through.
        QTest::newRow("digits of another script")
            << "\u0661\u0662\u0663" << 0 << "'\u0661\u0662\u0663' is not a whole number";
    }
    void typed() {
        QFETCH(QString, text);
        QFETCH(int, value);
        QFETCH(QString, error);
        const RecordsParse parsed = parse_max_records(text);
        // A refused text has no value and reads as 0, which no accepted text can give since the
        // floor is 10.
        QCOMPARE(parsed.value.value_or(0), value);
        QCOMPARE(parsed.error, error);
    }
};

QTEST_GUILESS_MAIN(MaxRecordsTest)
#include "test_max_records.moc"
