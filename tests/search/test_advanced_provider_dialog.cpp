/*
 * Exercises the dialog for picking advanced event log channels: its layout and fonts, the text
 * filter, and what a pick returns. Each test builds its own dialog from the same four paths, so no
 * selection or filter carries over. Picks go in through the list, its filter and the buttons, and
 * come out through selected_provider() and choice(), while result() tells how the dialog closed.
 * The filter only hides rows, so a hidden row keeps its selection and still counts in the choice.
 */
#include <QBoxLayout>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

#include "search/advanced_provider_dialog.h"

using ravelstone::AdvancedProviderDialog;

namespace {

// The tests address these by row number, so reordering them changes what the tests expect. The
// last two are deliberately useful out of alphabetical order: a dialog that sorted its list would
// fail the comparison in lookAndOrder().
const QStringList kPaths = {
    QStringLiteral("Microsoft-Windows-PowerShell/Operational"),
    QStringLiteral("Microsoft-Windows-Sysmon/Operational"),
    QStringLiteral("Windows PowerShell"),
    QStringLiteral("Microsoft-Windows-TaskScheduler/Operational"),
};

// Texts of the rows not hidden, in list order. It reads the hidden flag of each item, not what is
// painted, so it works on a dialog that was never shown.
QStringList visible(const QListWidget* list) {
    QStringList shown;
    for (int i = 0; i < list->count(); ++i) {
        if (!list->item(i)->isHidden()) {
            shown << list->item(i)->text();
        }
    }
    return shown;
}

}  // namespace

class AdvancedProviderDialogTest final : public QObject {
    Q_OBJECT
private slots:
    void lookAndOrder() {
        AdvancedProviderDialog dlg(kPaths);
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Select Advanced Log"));
        QCOMPARE(dlg.size(), QSize(560, 520));
        QCOMPARE(dlg.txtFilter->placeholderText(), QStringLiteral("Type to filter providers…"));
        QCOMPARE(dlg.txtFilter->minimumWidth(), 220);
        QCOMPARE(dlg.btnOk->text(), QStringLiteral("Select"));
        QVERIFY(dlg.btnOk->font().bold());
        QCOMPARE(dlg.btnCancel->text(), QStringLiteral("Cancel"));
        QVERIFY(dlg.list->alternatingRowColors());
        QCOMPARE(visible(dlg.list), kPaths);
        // Both results are optionals and start empty: filling the list must not preselect a row.
        QVERIFY(!dlg.selected_provider());
        QVERIFY(!dlg.choice());

        // Top to bottom: the filter row, the list, the button row, then the check box to keep
        // copies of an event held in several files, unchecked.
        auto* layout = qobject_cast<QVBoxLayout*>(dlg.layout());
        // QVERIFY returns from the test on failure, so each cast is checked before its pointer is
        // used.
        QVERIFY(layout != nullptr);
        QCOMPARE(layout->count(), 4);
        QCOMPARE(layout->itemAt(3)->widget(), dlg.chkKeepCopies);
        QVERIFY(!dlg.chkKeepCopies->isChecked());
        QVERIFY(!dlg.keep_copies());
        auto* filter_row = qobject_cast<QHBoxLayout*>(layout->itemAt(0)->layout());
        QVERIFY(filter_row != nullptr);
        QCOMPARE(filter_row->count(), 2);
        auto* label = qobject_cast<QLabel*>(filter_row->itemAt(0)->widget());
        QVERIFY(label != nullptr);
        QCOMPARE(label->text(), QStringLiteral("Filter"));
        // Stretch 0 against 1 keeps the label at its own width and gives the extra width to the
        // filter field.
        QCOMPARE(filter_row->stretch(0), 0);
        QCOMPARE(filter_row->itemAt(1)->widget(), dlg.txtFilter);
        QCOMPARE(filter_row->stretch(1), 1);
        QCOMPARE(layout->itemAt(1)->widget(), dlg.list);
        // The choice of every channel at the left, then a stretch, "Select" and "Cancel".
        auto* button_row = qobject_cast<QHBoxLayout*>(layout->itemAt(2)->layout());
        QVERIFY(button_row != nullptr);
        QCOMPARE(button_row->count(), 4);
        QCOMPARE(button_row->itemAt(0)->widget(), dlg.btnEvery);
        QCOMPARE(dlg.btnEvery->text(), QStringLiteral("All channels of these logs"));
        QVERIFY(button_row->itemAt(1)->spacerItem() != nullptr);
        QCOMPARE(button_row->itemAt(2)->widget(), dlg.btnOk);
        QCOMPARE(button_row->itemAt(3)->widget(), dlg.btnCancel);

        const struct {
            QWidget* widget;
            bool bold;
        } fonts[] = {{label, false},
                     {dlg.txtFilter, false},
                     {dlg.btnOk, true},
                     {dlg.btnCancel, false},
                     {dlg.btnEvery, false}};
        for (const auto& f : fonts) {
            QCOMPARE(f.widget->font().family(), QStringLiteral("Segoe UI"));
            QCOMPARE(f.widget->font().pointSize(), 10);
            QCOMPARE(f.widget->font().bold(), f.bold);
        }
    }

    void filter_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("empty shows all") << QString() << kPaths;
        QTest::newRow("any mix of cases")
            << QStringLiteral("pOWer")
            << QStringList{kPaths[0], QStringLiteral("Windows PowerShell")};
        // The leading space matches "Windows PowerShell" but not
        // "Microsoft-Windows-PowerShell/Operational", where a hyphen stands before the word.
        // Trimming the text would bring back both.
        QTest::newRow("spaces count, untrimmed")
            << QStringLiteral(" power") << QStringList{QStringLiteral("Windows PowerShell")};
        QTest::newRow("no path holds it") << QStringLiteral("zzz") << QStringList{};
        // Matching is by plain substring across the slash: of the four paths only
        // "Sysmon/Operational" has an "n" right before "/O".
        QTest::newRow("slash") << QStringLiteral("n/o") << QStringList{kPaths[1]};
    }
    void filter() {
        QFETCH(QString, text);
        QFETCH(QStringList, shown);
        AdvancedProviderDialog dlg(kPaths);
        // setText() emits textChanged but not textEdited, so the filter has to listen to the
        // former for this to work. With the empty text nothing changes and no signal comes, so
        // that row checks the list as first filled.
        dlg.txtFilter->setText(text);  // typing drives the filter
        QCOMPARE(visible(dlg.list), shown);
    }

    void hiddenCurrentItemIsStillSelected() {
        AdvancedProviderDialog dlg(kPaths);
        dlg.list->setCurrentRow(1);
        // Called directly, without the filter field. "power" is not in the Sysmon path of row 1,
        // so the current row itself is hidden.
        dlg._apply_filter(QStringLiteral("power"));
        QVERIFY(dlg.list->item(1)->isHidden());
        QCOMPARE(dlg.selected_provider(), std::optional<QString>(kPaths[1]));
    }

    void doubleClickAccepts() {
        AdvancedProviderDialog dlg(kPaths);
        dlg.show();
        // Mouse events need a laid-out window, since the click position comes from the item's
        // rectangle in viewport coordinates.
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QListWidgetItem* item = dlg.list->item(3);
        const QPoint pos = dlg.list->visualItemRect(item).center();
        QTest::mouseClick(dlg.list->viewport(), Qt::LeftButton, {}, pos);
        QTest::mouseDClick(dlg.list->viewport(), Qt::LeftButton, {}, pos);
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(dlg.selected_provider(), std::optional<QString>(kPaths[3]));
    }

    // Which channels "Select" takes, set up through the list's selection.
    void choice_data() {
        QTest::addColumn<int>("current");        // -1: none
        QTest::addColumn<QList<int>>("select");  // rows added to the selection after that
        QTest::addColumn<QString>("filter");     // typed last
        QTest::addColumn<QStringList>("paths");  // empty: no choice

        QTest::newRow("nothing") << -1 << QList<int>{} << QString() << QStringList{};
        QTest::newRow("one, as always") << 1 << QList<int>{} << QString() << QStringList{kPaths[1]};
        // Row 3 is picked before row 0, yet the paths come back as 0, 3: list order, not picking
        // order.
        QTest::newRow("several, in list order")
            << 3 << QList<int>{0} << QString() << QStringList{kPaths[0], kPaths[3]};
        // "task" leaves only row 3 visible, while rows 1 and 2 stay in the result.
        QTest::newRow("picks hidden by a later filter still count")
            << 1 << QList<int>{2, 3} << QStringLiteral("task")
            << QStringList{kPaths[1], kPaths[2], kPaths[3]};
        QTest::newRow("one hidden by the filter, as always")
            << 1 << QList<int>{} << QStringLiteral("power") << QStringList{kPaths[1]};
    }
    void choice() {
        QFETCH(int, current);
        QFETCH(QList<int>, select);
        QFETCH(QString, filter);
        QFETCH(QStringList, paths);
        AdvancedProviderDialog dlg(kPaths);
        if (current >= 0) {
            // This comes before the extra rows because setting the current row replaces the
            // selection, whereas setSelected() below adds to it.
            dlg.list->setCurrentRow(current);
        }
        for (const int row : select) {
            dlg.list->item(row)->setSelected(true);
        }
        dlg.txtFilter->setText(filter);
        const std::optional<ravelstone::ChannelChoice> choice = dlg.choice();
        // An empty expected list stands for no choice at all, an empty optional rather than a
        // choice with no paths.
        QCOMPARE(choice.has_value(), !paths.isEmpty());
        if (choice) {
            QCOMPARE(choice->paths, paths);
            QVERIFY(!choice->every);
        }
    }

    // Ctrl+click adds a channel, Shift+click a run of them, a plain click starts over.
    void severalPickedWithTheMouse() {
        AdvancedProviderDialog dlg(kPaths);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        const auto click = [&](int row, Qt::KeyboardModifiers modifiers) {
            const QPoint at = dlg.list->visualItemRect(dlg.list->item(row)).center();
            QTest::mouseClick(dlg.list->viewport(), Qt::LeftButton, modifiers, at);
        };
        click(0, {});
        click(2, Qt::ControlModifier);
        QCOMPARE(dlg.choice()->paths, QStringList({kPaths[0], kPaths[2]}));
        // The plain click drops rows 0 and 2 and becomes the anchor of the Shift+click, which then
        // takes rows 1 to 3.
        click(1, {});
        click(3, Qt::ShiftModifier);
        QCOMPARE(dlg.choice()->paths, QStringList({kPaths[1], kPaths[2], kPaths[3]}));
        click(0, Qt::ControlModifier);
        QCOMPARE(dlg.choice()->paths.size(), 4);
        // A double-click takes its channel alone.
        const QPoint at = dlg.list->visualItemRect(dlg.list->item(0)).center();
        // All four rows are selected at this point. The double-click has no modifier, so its first
        // press reduces the selection to row 0 before the dialog accepts.
        QTest::mouseDClick(dlg.list->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(dlg.choice()->paths, QStringList{kPaths[0]});
    }

    void everyChannel() {
        AdvancedProviderDialog dlg(kPaths);
        dlg.list->setCurrentRow(2);  // a selection does not narrow "every channel"
        dlg.btnEvery->click();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QVERIFY(dlg.choice());
        // With every set, the path list is empty even though row 2 is selected. Code using the
        // choice has to look at every first, since empty paths here do not mean that nothing was
        // chosen.
        QVERIFY(dlg.choice()->every);
        QVERIFY(dlg.choice()->paths.isEmpty());
    }

    void buttons() {
        AdvancedProviderDialog dlg(kPaths);
        dlg.btnCancel->click();
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        // No row is selected, and the dialog still closes as accepted. Acceptance alone therefore
        // does not prove a pick; choice() can be empty after it.
        dlg.btnOk->click();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
    }
};

// Supplies main() with the application object that widgets need. The test class is declared in a
// .cpp file, so its moc output has to be included after it.
QTEST_MAIN(AdvancedProviderDialogTest)
#include "test_advanced_provider_dialog.moc"
