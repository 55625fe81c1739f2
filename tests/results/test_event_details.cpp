/*
 * Checks the event details dialog and the text functions behind it. The first tests call the
 * functions that build the details, the full text, the AI prompt and the proposed file name; the
 * later ones click the dialog's buttons and look at the widgets, the clipboard or the exported
 * file. The insight and save functions are passed to the dialog as callables, so the tests put
 * their own in place and need neither a network nor a real save dialog. The AI answer shown in the
 * dialog becomes part of what Copy and Export deliver, so the order of clicks matters.
 */
#include <QtTest>

#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTextEdit>

#include "results/event_details_dialog.h"
#include "support/results_fixtures.h"

using namespace ravelstone;

namespace {

// The values stand in the order time, channel, level, event id, user, provider, message. They are
// all strings, so swapping two would still compile. The message holds a line break on purpose, to
// show that it survives into the details and the prompt.
EventTexts sample_texts() {
    return {"2024-03-05 14:07:09",
            "Microsoft-Windows-Sysmon/Operational",
            "Warning",
            "4625",
            "DOMAIN\\bob",
            "Microsoft-Windows-Security-Auditing",
            "An account failed to log on.\nReason: bad password"};
}

// Exactly what sample_texts() must turn into, so the two have to change together. A blank line
// sets off the message, and no line break follows it.
const QString kSampleDetails = QStringLiteral(
    "Time: 2024-03-05 14:07:09\nChannel: Microsoft-Windows-Sysmon/Operational\nLevel: Warning\n"
    "Event ID: 4625\nUser: DOMAIN\\bob\nProvider: Microsoft-Windows-Security-Auditing\n\n"
    "Message:\nAn account failed to log on.\nReason: bad password");

// Searches the dialog's children at any depth for a button with exactly this text. It gives null
// if there is none, and the tests use the result at once, so the text has to match the label on
// the button.
QPushButton* button(QDialog& dialog, const QString& text) {
    for (QPushButton* candidate : dialog.findChildren<QPushButton*>()) {
        if (candidate->text() == text) {
            return candidate;
        }
    }
    return nullptr;
}

// An insight function that records its prompts and answers with a numbered text.
struct CountingInsight {
    QStringList prompts;
    QStringList seen_while_waiting;
    // Optional: a text box whose content is recorded on each call, which shows what the user sees
    // while the answer is pending.
    QTextEdit* watched = nullptr;

    InsightFn fn() {
        // Captures this, so the object has to outlive the dialog that holds the function; the
        // tests declare it before the dialog for that reason. It also means that watched can still
        // be set after the function was handed over.
        return [this](const QString& prompt) {
            prompts.append(prompt);
            if (watched != nullptr) {
                seen_while_waiting.append(watched->toPlainText());
            }
            // The prompt was appended above, so the first call answers "answer 1" and the second
            // "answer 2".
            return QStringLiteral("answer %1").arg(prompts.size());
        };
    }
};

}  // namespace

class EventDetailsTest final : public QObject {
    Q_OBJECT
private slots:
    void detailsText_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("tail");
        QTest::newRow("empty user") << ""
                                    << "m"
                                    << "User: \nProvider: P\n\nMessage:\nm";
        QTest::newRow("empty message") << "u"
                                       << ""
                                       << "User: u\nProvider: P\n\nMessage:\n";
        // Event texts may contain what looks like a QString::arg() placeholder. Filling the fields
        // in by chained arg() calls would replace the %1 of the user with a later field; here it
        // has to come out unchanged.
        QTest::newRow("percent signs stay") << "%1"
                                            << "100% %2"
                                            << "User: %1\nProvider: P\n\nMessage:\n100% %2";
    }
    void detailsText() {
        QFETCH(QString, user);
        QFETCH(QString, message);
        QFETCH(QString, tail);
        const EventTexts texts{"2024-03-05 14:07:09", "System", "Error", "7", user, "P", message};
        const QString details = details_text(texts);
        // The first four lines are the same for each data row; the tail takes over from "User:"
        // on, so together the two checks cover the whole text.
        QVERIFY(details.startsWith(
            QStringLiteral("Time: 2024-03-05 14:07:09\nChannel: System\nLevel: Error\n"
                           "Event ID: 7\n")));
        QVERIFY2(details.endsWith(tail), qPrintable(details));
    }

    void sampleDetails() { QCOMPARE(details_text(sample_texts()), kSampleDetails); }

    void fullText_data() {
        QTest::addColumn<QString>("ai");
        QTest::addColumn<QString>("full");
        QTest::newRow("no AI text") << ""
                                    << "D";
        QTest::newRow("white space only") << " \n\t "
                                          << "D";
        // White space decides only whether there is an answer at all. Once there is one, it is
        // added as it stands, with its leading blanks and final line break.
        QTest::newRow("AI text kept untrimmed") << "  Answer\n"
                                                << "D\n\n--- AI Insight ---\n  Answer\n";
        // An error message is treated like any other answer and gets its section too.
        QTest::newRow("error text counts")
            << "OpenAI API key not set. Set OPENAI_API_KEY environment variable."
            << "D\n\n--- AI Insight ---\nOpenAI API key not set. Set OPENAI_API_KEY environment "
               "variable.";
    }
    void fullText() {
        QFETCH(QString, ai);
        QFETCH(QString, full);
        QCOMPARE(full_text(QStringLiteral("D"), ai), full);
    }

    void prompt() {
        // The prompt uses the provider as "Source" and leaves out the time and the channel, so a
        // change to the details text does not by itself change what is asked.
        QCOMPARE(ai_prompt(sample_texts()),
                 QStringLiteral("Explain this Windows Event:\nEvent ID: 4625\nSource: "
                                "Microsoft-Windows-Security-Auditing\nLevel: Warning\nUser: "
                                "DOMAIN\\bob\nMessage: An account failed to log on.\nReason: "
                                "bad password"));
    }

    // Event fields must not steer the save dialog into another folder.
    void proposedName_data() {
        QTest::addColumn<QString>("channel");
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("level");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain, spaces kept")
            << "Application"
            << "Windows Error Reporting"
            << "Information"
            << "event_4625_Application_Windows Error Reporting_Information.txt";
        QTest::newRow("channel path slash")
            << "Microsoft-Windows-Sysmon/Operational"
            << "Sysmon"
            << "Information"
            << "event_4625_Microsoft-Windows-Sysmon_Operational_Sysmon_Information.txt";
        // The dots stay; replacing the separators is enough, since ".._.._Windows" is a plain part
        // of a name and climbs nowhere.
        QTest::newRow("provider climbing with backslashes")
            << "System"
            << "..\\..\\Windows"
            << "Error"
            << "event_4625_System_.._.._Windows_Error.txt";
        QTest::newRow("provider climbing with slashes")
            << "System"
            << "../../etc/x"
            << "Error"
            << "event_4625_System_.._.._etc_x_Error.txt";
        // The colon becomes an underscore and the separator adds another, hence the two in C__P.
        QTest::newRow("drive letter") << "C:"
                                      << "P"
                                      << "0"
                                      << "event_4625_C__P_0.txt";
        QTest::newRow("every forbidden character") << "a<b>c:d\"e"
                                                   << "f/g\\h|i?j*k"
                                                   << "Error"
                                                   << "event_4625_a_b_c_d_e_f_g_h_i_j_k_Error.txt";
        // The NUL is added as a QChar because a string literal would end at it. Each control
        // character gives its own underscore, so CR LF leaves two.
        QTest::newRow("control characters")
            << QString("tab\there") << QString("nul") + QChar(0) + "x" << QString("l\r\n")
            << "event_4625_tab_here_nul_x_l__.txt";
        QTest::newRow("non-ASCII kept") << "Übersicht"
                                        << "Ünïcode–P"
                                        << "Warnung"
                                        << "event_4625_Übersicht_Ünïcode–P_Warnung.txt";
    }
    void proposedName() {
        QFETCH(QString, channel);
        QFETCH(QString, provider);
        QFETCH(QString, level);
        QFETCH(QString, name);
        EventTexts texts = sample_texts();
        texts.channel = channel;
        texts.provider = provider;
        texts.level = level;
        const QString proposed = proposed_txt_name(texts);
        QCOMPARE(proposed, name);
        QVERIFY(!proposed.contains(u'/'));
        QVERIFY(!proposed.contains(u'\\'));
        // fileName() drops any folder part, so equality means that the name has none.
        QCOMPARE(QFileInfo(proposed).fileName(), proposed);
    }

    void dialogLayout() {
        QTableWidget parent;
        // The parent is declared before the dialog and so destroyed after it. The other way round
        // the parent would delete a child that lives on the stack. The two empty functions show
        // that the dialog can be built without them.
        EventDetailsDialog dialog(sample_texts(), {}, {}, &parent);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Event ID: 4625"));
        QCOMPARE(dialog.size(), QSize(700, 600));
        QCOMPARE(dialog.parentWidget(), static_cast<QWidget*>(&parent));
        QVERIFY(dialog.text_edit->isReadOnly());
        QCOMPARE(dialog.text_edit->toPlainText(), kSampleDetails);
        QCOMPARE(dialog.text_edit->minimumHeight(), 180);
        QVERIFY(dialog.ai_output->isReadOnly());
        QVERIFY(dialog.ai_output->toPlainText().isEmpty());
        QCOMPARE(dialog.ai_output->placeholderText(),
                 QStringLiteral("Click 'AI Insight' to fetch analysis for this event."));
        QCOMPARE(dialog.ai_output->minimumHeight(), 180);
        QCOMPARE(dialog.ai_output->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
        QCOMPARE(dialog.ai_output->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);

        // findChildren() lists the children in the order they were added, so the label and button
        // checks below also pin down that order.
        const QList<QLabel*> labels = dialog.findChildren<QLabel*>();
        QCOMPARE(labels.size(), 2);
        QCOMPARE(labels.at(0)->text(), QStringLiteral("Event Details:"));
        QVERIFY(labels.at(0)->styleSheet().isEmpty());
        QCOMPARE(labels.at(1)->text(), QStringLiteral("AI Insight:"));
        QCOMPARE(labels.at(1)->styleSheet(),
                 QStringLiteral("font-weight: bold; margin-top: 12px;"));

        QStringList buttons;
        for (QPushButton* b : dialog.findChildren<QPushButton*>()) {
            buttons.append(b->text());
        }
        QCOMPARE(buttons, QStringList({"Copy", "Export to TXT", "AI Insight", "Close"}));
    }

    // The details go through QTextEdit::setText: the toolkit decides from the first line whether
    // it is mark-up, so a marked-up message further down stays literal.
    void detailsSetAsText() {
        EventTexts texts = sample_texts();
        texts.message = QStringLiteral("<b>bold</b>");
        // The first line, "Time: 2024-03-05 14:07:09", has no tag, so the whole text is taken as
        // plain and the tags in the message survive.
        EventDetailsDialog literal(texts, {}, {});
        QVERIFY(literal.get_full_text().endsWith(QStringLiteral("Message:\n<b>bold</b>")));

        texts.time = QStringLiteral("<b>T</b>");
        EventDetailsDialog rich(texts, {}, {});
        // Now the first line carries a tag, so the text is read as HTML: the bold tags vanish and
        // the line break after the time shrinks to a blank, hence "T " with a blank at the end.
        QVERIFY(rich.text_edit->toPlainText().startsWith(QStringLiteral("Time: T ")));
        // The full text is what the box displays, not the string it was given.
        QCOMPARE(rich.get_full_text(), rich.text_edit->toPlainText());
    }

    void copyPutsFullText() {
        CountingInsight insight;
        EventDetailsDialog dialog(sample_texts(), insight.fn(), {});
        button(dialog, "Copy")->click();
        // No answer has been fetched yet, so there is no AI section; the second copy further down
        // has one.
        QCOMPARE(QGuiApplication::clipboard()->text(), kSampleDetails);
        button(dialog, "AI Insight")->click();
        button(dialog, "Copy")->click();
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 kSampleDetails + QStringLiteral("\n\n--- AI Insight ---\nanswer 1"));
    }

    void aiInsightTwice() {
        CountingInsight insight;
        EventDetailsDialog dialog(sample_texts(), insight.fn(), {});
        // The box exists only once the dialog is built, so it is set here, after fn() was passed
        // on.
        insight.watched = dialog.ai_output;
        QPushButton* ask = button(dialog, "AI Insight");
        ask->click();
        QCOMPARE(dialog.ai_output->toPlainText(), QStringLiteral("answer 1"));
        ask->click();
        // The button has to be usable again after each answer, or the second question could not be
        // asked.
        QVERIFY(ask->isEnabled());
        QCOMPARE(insight.prompts.size(), 2);
        // Both prompts are built from the event alone; the first answer does not leak into the
        // second question.
        QCOMPARE(insight.prompts.at(0), ai_prompt(sample_texts()));
        QCOMPARE(insight.prompts.at(1), ai_prompt(sample_texts()));
        // The waiting text is in place before the insight function is called, and on the second
        // click it has replaced "answer 1".
        QCOMPARE(insight.seen_while_waiting,
                 QStringList({"Fetching AI insight…", "Fetching AI insight…"}));
        QCOMPARE(dialog.ai_output->toPlainText(), QStringLiteral("answer 2"));
    }

    void aiAnswerShownAsPlainText() {
        // Unlike the details, the answer is not checked for mark-up: the tags and the blank line
        // come back exactly as they were sent.
        EventDetailsDialog dialog(
            sample_texts(), [](const QString&) { return QStringLiteral("<i>x</i>\n\nnext"); }, {});
        button(dialog, "AI Insight")->click();
        QCOMPARE(dialog.ai_output->toPlainText(), QStringLiteral("<i>x</i>\n\nnext"));
    }

    void whiteSpaceAnswerLeftOut() {
        EventDetailsDialog dialog(sample_texts(),
                                  [](const QString&) { return QStringLiteral(" \n "); }, {});
        // The answer " \n " is not empty, but the full text treats it as no answer and adds no
        // heading.
        button(dialog, "AI Insight")->click();
        QCOMPARE(dialog.get_full_text(), kSampleDetails);
    }

    void exportWritesCrLfUtf8() {
        QTemporaryDir dir;
        const QString path = dir.filePath("chosen.txt");
        QStringList asked;
        QWidget* asked_parent = nullptr;
        EventTexts texts = sample_texts();
        // Mixes CR LF with a lone LF; both have to end up as exactly one CR LF in the file.
        texts.message = QStringLiteral("Grüße\r\nzweite\nLetzte");
        EventDetailsDialog dialog(
            texts, [](const QString&) { return QStringLiteral("Line A\nLine B"); },
            [&](QWidget* parent, const QString& caption, const QString& proposed,
                const QString& filter) {
                asked_parent = parent;
                asked = {caption, proposed, filter};
                return path;
            });
        // An existing longer file is emptied first.
        {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write(QByteArray(4096, 'x'));
        }
        // The answer is fetched before the export, so the file contains the AI section as well.
        button(dialog, "AI Insight")->click();
        button(dialog, "Export to TXT")->click();
        QCOMPARE(asked_parent, static_cast<QWidget*>(&dialog));
        QCOMPARE(asked, QStringList({"Export Event to TXT",
                                     "event_4625_Microsoft-Windows-Sysmon_Operational_Microsoft-"
                                     "Windows-Security-Auditing_Warning.txt",
                                     "Text Files (*.txt)"}));
        // The literal is split after \x9F because a hex escape takes in all hex digits that
        // follow, and the "e" of "Grüße" is one. The file ends with "Line B", without a final line
        // break.
        QCOMPARE(test::file_bytes(path),
                 QByteArray("Time: 2024-03-05 14:07:09\r\nChannel: "
                            "Microsoft-Windows-Sysmon/Operational\r\nLevel: Warning\r\nEvent ID: "
                            "4625\r\nUser: DOMAIN\\bob\r\nProvider: "
                            "Microsoft-Windows-Security-Auditing\r\n\r\nMessage:\r\nGr\xC3\xBC"
                            "\xC3\x9F"
                            "e\r\nzweite\r\nLetzte\r\n\r\n--- AI Insight ---\r\nLine A\r\nLine B"));
    }

    void exportCancelledWritesNothing() {
        QTemporaryDir dir;
        int asked = 0;
        EventDetailsDialog dialog(sample_texts(), {},
                                  [&](QWidget*, const QString&, const QString&, const QString&) {
                                      ++asked;
                                      return QString();
                                  });
        button(dialog, "Export to TXT")->click();
        QCOMPARE(asked, 1);
        QVERIFY(QDir(dir.path()).isEmpty());
    }

    void exportToUnwritablePathIsSilent() {
        QTemporaryDir dir;
        // Neither "missing" nor "folder" exists, so the file cannot be opened, and the export is
        // not expected to create them.
        const QString path = dir.filePath("missing/folder/x.txt");
        EventDetailsDialog dialog(
            sample_texts(), {},
            [&](QWidget*, const QString&, const QString&, const QString&) { return path; });
        button(dialog, "Export to TXT")->click();
        QVERIFY(!QFile::exists(path));
    }

    void closeAccepts() {
        EventDetailsDialog dialog(sample_texts(), {}, {});
        // exec() does not return until the dialog is closed, so the click has to be queued
        // beforehand; the timer fires once the dialog's event loop is running.
        QTimer::singleShot(0, &dialog, [&] { button(dialog, "Close")->click(); });
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    }

    void readsCellsOfTheRow() {
        QTableWidget table(2, 7);
        for (int column = 0; column < 7; ++column) {
            // Each cell holds its own column number, so a field tells which column it was read
            // from. Column 4, User, is left without an item, and row 0 has none at all; both must
            // read as empty texts.
            if (column != 4) {
                table.setItem(1, column, new QTableWidgetItem(QString::number(column)));
            }
        }
        const EventTexts texts = read_event_texts(table, 1);
        QCOMPARE(texts.time, QStringLiteral("0"));
        QCOMPARE(texts.event_id, QStringLiteral("3"));
        QCOMPARE(texts.user, QString());
        QCOMPARE(texts.message, QStringLiteral("6"));
        QCOMPARE(read_event_texts(table, 0).provider, QString());
    }
};

// The dialogs and the clipboard need the QApplication that QTEST_MAIN creates.
QTEST_MAIN(EventDetailsTest)
#include "test_event_details.moc"
