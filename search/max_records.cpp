/*
 * Steps the record limit up or down within int's range, and parses a typed limit into either a
 * value or the reason it was refused.
 */
#include "search/max_records.h"

#include "app/number_text.h"

namespace ravelstone {

int records_after_increase(int value) {
    // Compares before adding, because value + kRecordsStep could itself overflow int near the top.
    return value > kMostRecords - kRecordsStep ? value : value + kRecordsStep;
}

int records_after_decrease(int value) {
    if (value <= kFewestRecords) {
        return value;
    }
    // A value between the steps stops at the floor: 15 gives 10, not 5.
    return value - kRecordsStep < kFewestRecords ? kFewestRecords : value - kRecordsStep;
}

RecordsParse parse_max_records(const QString& text) {
    QString digits = text.trimmed();
    // Commas are dropped wherever they stand, so "1,0,0" reads as 100.
    digits.remove(u',');
    const auto refuse = [](const QString& why) { return RecordsParse{std::nullopt, why}; };
    if (digits.isEmpty()) {
        return refuse(QStringLiteral("Type a number of records"));
    }
    // Any count of digits: a long one is still a number, only too large.
    bool too_large = false;
    qint64 value = 0;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9') {
            return refuse(QStringLiteral("'%1' is not a whole number").arg(text.trimmed()));
        }
        if (!too_large) {
            value = value * 10 + (c.unicode() - u'0');
            // Once past the limit the value stops growing, so no count of digits can overflow
            // qint64. The loop still runs on, to refuse a later character that is not a digit.
            too_large = value > kMostRecords;
        }
    }
    if (too_large) {
        return refuse(QStringLiteral("At most %1").arg(group_thousands(kMostRecords)));
    }
    if (value < kFewestRecords) {
        return refuse(QStringLiteral("At least %1").arg(kFewestRecords));
    }
    return {static_cast<int>(value), {}};
}

}  // namespace ravelstone
