// The merge under streamed searches, on scripted readers: the order it hands rows on in, and
// that it holds only what the order needs. Each reader counts the rows taken from it, so that the
// sink can see, as each row arrives, how many rows the merge holds back.
#include <QtTest>

#include <atomic>
#include <memory>
#include <vector>

#include "sources/newest_first_merge.h"
#include "support/time_zone.h"

using namespace ravelstone;
using sources::StreamRow;

namespace {

constexpr std::int64_t kBase = 1709632800;  // 2024-03-05 10:00:00 UTC

// Rows at the given instants (newest first), EventIDs as given, channel `name`.
class ScriptedInput final : public sources::RowInput {
public:
    ScriptedInput(QString name, std::vector<std::pair<std::int64_t, qint64>> rows)
        : _name(std::move(name)), _rows(std::move(rows)) {}

    std::optional<StreamRow> next() override {
        if (_given >= _rows.size()) {
            return std::nullopt;
        }
        const auto [instant, id] = _rows[_given];
        ++_given;
        StreamRow out;
        out.instant = instant;
        out.row.Time = QDateTime::fromSecsSinceEpoch(instant, Qt::LocalTime);
        out.row.Time = naive_datetime(out.row.Time.date(), out.row.Time.time());
        out.row.EventID = id;
        out.row.Channel = _name;
        out.row.Message = QString::number(_given);
        return out;
    }
    std::size_t given() const { return _given; }

private:
    QString _name;
    std::vector<std::pair<std::int64_t, qint64>> _rows;
    std::size_t _given = 0;
};

// `count` rows a second apart from `newest` down, every `step`-th second.
std::vector<std::pair<std::int64_t, qint64>> falling(std::int64_t newest, int count, int step,
                                                     qint64 id = 1) {
    std::vector<std::pair<std::int64_t, qint64>> rows;
    for (int i = 0; i < count; ++i) {
        rows.emplace_back(newest - std::int64_t(i) * step, id);
    }
    return rows;
}

QString key(const EventRow& row) {
    return row.Time.toString(QStringLiteral("HH:mm:ss")) + u'/' + QString::number(row.EventID) +
           u'/' + row.Channel + u'/' + row.Message;
}

}  // namespace

class NewestFirstMergeTest final : public QObject {
    Q_OBJECT
private slots:
    void orderOfTiesAndCap();
    void holdsOnlyWhatTheOrderNeeds();
    void rowOutOfItsOrderIsHandedOnAtOnce();
    void sinkAndCancelStopAtTheNextRow();
};

void NewestFirstMergeTest::orderOfTiesAndCap() {
    // b gives 10:00:05 with ID 2 after ID 1 (same second): the higher ID goes first; a and b both
    // have 10:00:05/ID 2: a, listed first, goes first.
    ScriptedInput a(QStringLiteral("a"), {{kBase + 5, 2}, {kBase + 3, 9}});
    ScriptedInput b(QStringLiteral("b"), {{kBase + 6, 1}, {kBase + 5, 1}, {kBase + 5, 2}});
    const std::atomic_bool cancelled{false};
    QStringList out;
    const sources::MergeResult merged =
        sources::merge_newest_first({&a, &b}, 100, cancelled, [&](EventRow&& row) {
            out << key(row);
            return true;
        });
    QCOMPARE(out, (QStringList{"11:00:06/1/b/1", "11:00:05/2/a/1", "11:00:05/2/b/3",
                               "11:00:05/1/b/2", "11:00:03/9/a/2"}));
    QCOMPARE(merged.rows, 5);

    ScriptedInput c(QStringLiteral("c"), falling(kBase, 50, 1));
    ScriptedInput d(QStringLiteral("d"), falling(kBase, 50, 1));
    qint64 handed = 0;
    QCOMPARE(sources::merge_newest_first({&c, &d}, 7, cancelled,
                                         [&](EventRow&&) { return ++handed > 0; })
                 .rows,
             7);
    QCOMPARE(handed, 7);
    QVERIFY(c.given() + d.given() <= 7 + 2 * 2);  // reading stops with the cap
}

// However many rows the readers have, the merge holds back no more than the rows of the second
// each reader has reached and the one it read next; the clock set back holds those of the
// repeated hour only.
void NewestFirstMergeTest::holdsOnlyWhatTheOrderNeeds() {
    const std::atomic_bool cancelled{false};
    {
        std::vector<std::unique_ptr<ScriptedInput>> readers;
        std::vector<sources::RowInput*> inputs;
        for (int i = 0; i < 4; ++i) {
            readers.push_back(std::make_unique<ScriptedInput>(QStringLiteral("r%1").arg(i),
                                                              falling(kBase - i, 20000, 3 + i)));
            inputs.push_back(readers.back().get());
        }
        std::size_t most_held = 0;
        qint64 handed = 0;
        sources::merge_newest_first(inputs, 1000000, cancelled, [&](EventRow&&) {
            ++handed;
            std::size_t given = 0;
            for (const auto& reader : readers) {
                given += reader->given();
            }
            most_held = std::max(most_held, given - std::size_t(handed - 1));
            return true;
        });
        QCOMPARE(handed, 80000);
        QVERIFY2(most_held <= 2 * readers.size(), qPrintable(QString::number(most_held)));
    }
    {
        // Berlin's clock went back at 2023-10-29 01:00 UTC: rows every minute across it.
        const std::int64_t change = 1698541200;
        ScriptedInput night(QStringLiteral("n"), falling(change + 3 * 3600, 6 * 60, 60));
        std::size_t most_held = 0;
        qint64 handed = 0;
        QDateTime previous;
        sources::merge_newest_first({&night}, 1000000, cancelled, [&](EventRow&& row) {
            ++handed;
            most_held = std::max(most_held, night.given() - std::size_t(handed - 1));
            if (previous.isValid()) {
                [&] { QVERIFY(row.Time <= previous); }();
            }
            previous = row.Time;
            return true;
        });
        QCOMPARE(handed, 360);
        // The hour shown twice and the hour after the change, at most.
        QVERIFY2(most_held <= 2 * 60 + 2, qPrintable(QString::number(most_held)));
    }
}

void NewestFirstMergeTest::rowOutOfItsOrderIsHandedOnAtOnce() {
    // 11:00:10 has gone when 11:00:20 comes; the rows still held keep their order.
    ScriptedInput a(QStringLiteral("a"),
                    {{kBase + 10, 1}, {kBase + 5, 2}, {kBase + 20, 3}, {kBase + 3, 4}});
    const std::atomic_bool cancelled{false};
    QStringList out;
    sources::merge_newest_first({&a}, 100, cancelled, [&](EventRow&& row) {
        out << key(row);
        return true;
    });
    QCOMPARE(out,
             (QStringList{"11:00:10/1/a/1", "11:00:20/3/a/3", "11:00:05/2/a/2", "11:00:03/4/a/4"}));
}

void NewestFirstMergeTest::sinkAndCancelStopAtTheNextRow() {
    ScriptedInput a(QStringLiteral("a"), falling(kBase, 100, 1));
    std::atomic_bool cancelled{false};
    qint64 handed = 0;
    sources::MergeResult merged =
        sources::merge_newest_first({&a}, 100, cancelled, [&](EventRow&&) {
            if (++handed == 3) {
                cancelled = true;
            }
            return true;
        });
    QVERIFY(merged.cancelled);
    QCOMPARE(merged.rows, 3);
    QVERIFY(a.given() <= 5);

    ScriptedInput b(QStringLiteral("b"), falling(kBase, 100, 1));
    cancelled = false;
    merged = sources::merge_newest_first({&b}, 100, cancelled, [&](EventRow&&) { return false; });
    QVERIFY(merged.sink_stopped);
    QCOMPARE(merged.rows, 1);
}

int main(int argc, char** argv) {
    ravelstone::test_support::use_time_zone("Europe/Berlin");
    QCoreApplication app(argc, argv);
    NewestFirstMergeTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_newest_first_merge.moc"
