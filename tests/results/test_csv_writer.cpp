/*
 * Checks the text rules of the CSV writer without a window or a file: how one field is quoted, how
 * fields are joined into a line of bytes, the header and the proposed file name. The data-driven
 * tests pair an input with its exact output.
 */
#include <QtTest>

#include "results/csv_writer.h"

using namespace ravelstone;

class CsvWriterTest final : public QObject {
    Q_OBJECT
private slots:
    void field_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("written");
        QTest::newRow("plain") << "Logon"
                               << "Logon";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("blanks kept bare") << "  padded  "
                                          << "  padded  ";
        QTest::newRow("comma") << "a, b"
                               << "\"a, b\"";
        QTest::newRow("quote doubled") << "say \"hi\""
                                       << "\"say \"\"hi\"\"\"";
        // One quote is doubled to two and then wrapped in two more, which gives four.
        QTest::newRow("only a quote") << "\""
                                      << "\"\"\"\"";
        QTest::newRow("CR LF gives two blanks") << "one\r\ntwo"
                                                << "one  two";
        QTest::newRow("lone LF and CR") << "a\nb\rc"
                                        << "a b c";
        // The comma calls for the quotes; the line break becomes a blank and, as the rows above
        // show, needs none.
        QTest::newRow("line break and comma") << "a,\nb"
                                              << "\"a, b\"";
        QTest::newRow("semicolon and tab stay bare") << "a;b\tc"
                                                     << "a;b\tc";
        QTest::newRow("non-ASCII") << "Benutzer Jürgen – ok"
                                   << "Benutzer Jürgen – ok";
    }
    void field() {
        QFETCH(QString, text);
        QFETCH(QString, written);
        QCOMPARE(csv_field(text), written);
    }

    void lineIsUtf8WithCrLf() {
        // Four fields give three commas. The last field is empty, so its comma stands right before
        // the line end; without it the line would be one column short.
        const QByteArray line =
            csv_line({QStringLiteral("ä"), QString(), QStringLiteral("x,y"), QString()});
        QCOMPARE(line, QByteArray("\xC3\xA4,,\"x,y\",\r\n"));
    }

    void header() {
        QCOMPARE(csv_line(csv_header()),
                 QByteArray("Time,Channel,Level,Event ID,User,Provider,Message\r\n"));
    }

    void proposedName_data() {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("name");
        QTest::newRow("afternoon")
            << QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)) << "events_20240305_140709.csv";
        // The time is cut, not rounded: 00:00:00.999 gives 000000, with the leading zeros kept.
        QTest::newRow("midnight, milliseconds dropped")
            << QDateTime(QDate(2023, 12, 31), QTime(0, 0, 0, 999)) << "events_20231231_000000.csv";
    }
    void proposedName() {
        QFETCH(QDateTime, now);
        QFETCH(QString, name);
        QCOMPARE(csv_proposed_name(now), name);
    }
};

// Nothing here needs a GUI, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(CsvWriterTest)
#include "test_csv_writer.moc"
