/*
 * Builds the viewer's filter panel and query bar, and holds the handlers that turn changes in them
 * into a new search. The filters' state lives in the widgets themselves, except for max_records, a
 * member that the label mirrors. Handlers update that state where needed and then call
 * _debounce_search; changes to the range call _debounce_charts as well. Both builders assign the
 * widget members the handlers use, so they must run before any handler or reset_view().
 */
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QModelIndex>
#include <QPushButton>
#include <QStandardItemModel>
#include <QVBoxLayout>
#include <QWidget>

#include "app/debouncer.h"
#include "app/event_log_viewer.h"
#include "search/date_time_typing.h"
#include "search/max_records.h"
#include "search/max_records_editor.h"
#include "search/range_presets.h"

namespace ravelstone {

namespace {

constexpr int kFieldWidth = 190;
// Every section is shown in digits, with no month or day names. typing_replaces_section() depends
// on that, since it looks for a digit at the cursor.
const QString kDateTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm");

QDateTimeEdit* make_datetime_edit(const QDateTime& value, const QFont& font) {
    auto* edit = new QDateTimeEdit(value);
    edit->setDisplayFormat(kDateTimeFormat);
    edit->setCalendarPopup(true);
    edit->setFont(font);
    edit->setFixedWidth(kFieldWidth);
    let_sections_take_typing(*edit);
    return edit;
}

QPushButton* make_button(const QString& text, const QFont& font) {
    auto* button = new QPushButton(text);
    button->setFont(font);
    return button;
}

}  // namespace

// Returns a panel without a parent, which the caller has to place; the panel owns the controls
// through its layout. The fonts, max_records and whatever _logs_now() reads must be ready before
// the call, as they are used while building.
QWidget* EventLogViewer::_build_left_panel() {
    const auto L = [this](const QString& text) {
        auto* label = new QLabel(text);
        label->setFont(font_label_compact);
        return label;
    };

    auto* panel = new QWidget;
    panel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);

    layout->addWidget(L(QStringLiteral("Range")));
    cboRange = new QComboBox;
    cboRange->addItems(range_presets());
    cboRange->addItem(whole_span_entry());  // after "Custom": the presets keep their places
    cboRange->setFont(font_input_compact);
    cboRange->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    cboRange->setMinimumContentsLength(8);
    cboRange->setFixedWidth(kFieldWidth);
    layout->addWidget(cboRange);

    // Each editor reads the clock on its own, From first.
    layout->addWidget(L(QStringLiteral("From")));
    dtFrom = make_datetime_edit(one_hour_before(_logs_now()), font_input_compact);
    layout->addWidget(dtFrom);
    layout->addWidget(L(QStringLiteral("To")));
    dtTo = make_datetime_edit(_logs_now(), font_input_compact);
    layout->addWidget(dtTo);

    layout->addWidget(L(QStringLiteral("Channel")));
    cboChannel = new QComboBox;
    // Index 0 is where reset_view() and a cancelled advanced pick return to, so "All" must stay
    // first. An accepted advanced pick inserts its own entry at index 1, ahead of the fixed names,
    // and choosing ADV_ITEM opens the dialog instead of searching.
    cboChannel->addItems({QStringLiteral("All"), QStringLiteral("Application"),
                          QStringLiteral("System"), QStringLiteral("Security"), ADV_ITEM});
    cboChannel->setFont(font_input_compact);
    cboChannel->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    cboChannel->setMinimumContentsLength(10);
    cboChannel->setFixedWidth(kFieldWidth);
    layout->addWidget(cboChannel);

    layout->addWidget(L(QStringLiteral("Max Records")));
    auto* records_row = new QHBoxLayout;
    records_row->setSpacing(6);
    btnDecRecords = make_button(QStringLiteral("-"), font_button_bold_compact);
    btnDecRecords->setFixedSize(24, 24);
    lblMaxRecords = new QLabel(QString::number(max_records));
    lblMaxRecords->setFont(font_input_compact);
    lblMaxRecords->setFixedWidth(44);
    lblMaxRecords->setAlignment(Qt::AlignCenter);
    // The editor refers to the label, which must therefore exist first. It reads and writes the
    // limit through the two callbacks, so a typed value takes the same path through
    // _set_max_records() as a button step.
    txtMaxRecords = (new MaxRecordsEditor(
                         *lblMaxRecords, [this] { return max_records; },
                         [this](int value) { _set_max_records(value); }))
                        ->editor();
    btnIncRecords = make_button(QStringLiteral("+"), font_button_bold_compact);
    btnIncRecords->setFixedSize(24, 24);
    records_row->addWidget(btnDecRecords);
    records_row->addWidget(lblMaxRecords);
    records_row->addWidget(btnIncRecords);
    records_row->addStretch(1);
    layout->addLayout(records_row);

    layout->addWidget(L(QStringLiteral("Levels")));
    // Row i of the list stands for level_items[i]. _get_enabled_levels() pairs the two by index,
    // so the rows below must be built from this list and in its order.
    level_items = {QStringLiteral("Critical"), QStringLiteral("Error"), QStringLiteral("Warning"),
                   QStringLiteral("Information"), QStringLiteral("Verbose")};
    cboLevels = new QComboBox;
    cboLevels->setEditable(false);
    cboLevels->setFont(font_input_compact);
    cboLevels->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    cboLevels->setFixedWidth(kFieldWidth);
    // The combo box is made the parent because setModel() does not take ownership of the model.
    auto* level_model = new QStandardItemModel(cboLevels);
    for (const QString& name : level_items) {
        auto* item = new QStandardItem(name);
        // Not user-checkable: the view must never flip a state itself, only the press handler.
        item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
        // The role needs a value for the view to draw a check box at all; every level starts
        // checked.
        item->setData(Qt::Checked, Qt::CheckStateRole);
        level_model->appendRow(item);
    }
    cboLevels->setModel(level_model);
    layout->addWidget(cboLevels);
    // In a row of its own, under the list it overrides.
    chkEveryLevel = new QCheckBox(QStringLiteral("Every level"));
    chkEveryLevel->setFont(font_label_compact);
    chkEveryLevel->setToolTip(
        QStringLiteral("Every event whatever its level, also those whose level has no name\n"
                       "(Security's audit events carry level 0). The Levels list does not apply\n"
                       "while this is checked."));
    auto* every_level_row = new QHBoxLayout;
    every_level_row->addWidget(chkEveryLevel);
    every_level_row->addStretch(1);
    layout->addLayout(every_level_row);

    auto* buttons_row = new QHBoxLayout;
    buttons_row->setSpacing(6);
    btnReset = make_button(QStringLiteral("Reset"), font_button_bold_compact);
    btnReset->setFixedHeight(26);
    btnSettings = make_button(QStringLiteral("Settings"), font_button_bold_compact);
    btnSettings->setFixedHeight(26);
    buttons_row->addWidget(btnReset);
    buttons_row->addWidget(btnSettings);
    buttons_row->addStretch(1);
    layout->addLayout(buttons_row);
    layout->addStretch(1);

    // Connected only now, with every value in place, so that building runs no handler.
    connect(cboRange, &QComboBox::currentIndexChanged, this, [this] { _on_range_change(); });
    // dateTimeChanged also fires for changes made in code, so a new preset and reset_view() reach
    // _on_range_inputs() too, not only the operator's typing.
    connect(dtFrom, &QDateTimeEdit::dateTimeChanged, this, [this] { _on_range_inputs(); });
    connect(dtTo, &QDateTimeEdit::dateTimeChanged, this, [this] { _on_range_inputs(); });
    connect(cboChannel, &QComboBox::currentIndexChanged, this,
            &EventLogViewer::_on_channel_changed);
    connect(btnDecRecords, &QPushButton::clicked, this, [this] { _dec_max_records(); });
    connect(btnIncRecords, &QPushButton::clicked, this, [this] { _inc_max_records(); });
    // Pressing a row toggles its check. Which row is the combo box's current one plays no part in
    // the search: only the check states are read.
    connect(cboLevels->view(), &QAbstractItemView::pressed, this,
            &EventLogViewer::_toggle_level_check);
    connect(chkEveryLevel, &QCheckBox::toggled, this, &EventLogViewer::_on_every_level);
    connect(btnReset, &QPushButton::clicked, this, [this] { reset_view(); });
    connect(btnSettings, &QPushButton::clicked, this, [this] { show_settings_dialog(); });
    return panel;
}

QWidget* EventLogViewer::_build_query_bar() {
    auto* bar = new QWidget;
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    txtSearch = new QLineEdit;
    txtSearch->setPlaceholderText(QStringLiteral("Search text or Event ID pattern (e.g., 4625)"));
    txtSearch->setFont(font_input);
    txtEventId = new QLineEdit;
    txtEventId->setPlaceholderText(QStringLiteral("Event ID"));
    txtEventId->setFont(font_input);
    txtEventId->setFixedWidth(100);
    txtData = new QLineEdit;
    txtData->setPlaceholderText(
        QStringLiteral("Event data: TargetUserName=admin LogonType=3 CommandLine~wmic"));
    txtData->setToolTip(QStringLiteral(
        "All terms must hold, in any case: Name=value (the whole value), Name~text (contains),\n"
        "or a word found in any data value or System field. Quote values with blanks:\n"
        "CommandLine~\"shadowcopy delete\". Names: data items as the event writes them,\n"
        "or System fields such as Computer or RecordID."));
    txtData->setFont(font_input);
    btnSearch = make_button(QStringLiteral("Search"), font_button_bold);
    btnSearch->setEnabled(true);
    btnCancel = make_button(QStringLiteral("Cancel"), font_button_bold);
    btnCancel->setEnabled(false);
    btnExport = make_button(QStringLiteral("Export CSV"), font_button_bold);
    btnExportView = make_button(QStringLiteral("Export view…"), font_button_bold);
    btnExportView->setToolTip(
        QStringLiteral("Every column shown, the rows in their order shown: CSV, or JSON lines "
                       "for a .jsonl file"));

    layout->addWidget(txtSearch, 1);
    layout->addWidget(txtEventId, 0);
    layout->addWidget(txtData, 1);
    layout->addWidget(btnSearch, 0);
    layout->addWidget(btnCancel, 0);
    layout->addWidget(btnExport, 0);
    layout->addWidget(btnExportView, 0);

    // Typing goes through the debouncer, while the Search button below calls run_search()
    // directly. _debounce_search is the receiver of these connections and must exist before the
    // bar is built.
    connect(txtSearch, &QLineEdit::textChanged, _debounce_search, &Debouncer::call);
    connect(txtEventId, &QLineEdit::textChanged, _debounce_search, &Debouncer::call);
    connect(txtData, &QLineEdit::textChanged, _debounce_search, &Debouncer::call);
    connect(btnSearch, &QPushButton::clicked, this, [this] { run_search(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { cancel_search(); });
    connect(btnExport, &QPushButton::clicked, this, [this] { export_csv(); });
    connect(btnExportView, &QPushButton::clicked, this, [this] { export_view(); });
    return bar;
}

// Writes the chosen entry's ends into From and To. When entry_range() returns none, both editors
// keep what they show.
void EventLogViewer::_on_range_change() {
    const QDateTime now = _logs_now();
    if (const auto ends =
            entry_range(cboRange->currentText(), now, _logs_span(), settings.time_zone)) {
        dtFrom->setDateTime(ends->from);
        dtTo->setDateTime(ends->to);
    }
    // Called even though the setters above may already have led here through _on_range_inputs():
    // they notify only when a value really changes, and an entry may move neither end.
    _debounce_search->call();
    _debounce_charts->call();
}

void EventLogViewer::_on_range_inputs() {
    _debounce_search->call();
    _debounce_charts->call();
}

// From 100 the limit goes to 110. At the top of the range the same value comes back, and then no
// search is scheduled.
void EventLogViewer::_inc_max_records() {
    const int value = records_after_increase(max_records);
    if (value != max_records) {
        _set_max_records(value);
    }
}

// From 15 the limit goes to 10. At 10 the value comes back unchanged, so a further press does not
// start the same search again.
void EventLogViewer::_dec_max_records() {
    const int value = records_after_decrease(max_records);
    if (value != max_records) {
        _set_max_records(value);
    }
}

// Stores the value as given, without a range check, so callers must pass one within the limits;
// the buttons get theirs from records_after_increase() and records_after_decrease(). The label is
// updated here to keep it equal to max_records.
void EventLogViewer::_set_max_records(int value) {
    max_records = value;
    lblMaxRecords->setText(QString::number(max_records));
    _debounce_search->call();
}

// Flips the check of the pressed row. The items are not user-checkable, so the view leaves the
// state alone and one press means one flip; if the view toggled it too, the two changes would
// cancel out. A missing or partial state counts as unchecked, so the press checks it.
void EventLogViewer::_toggle_level_check(const QModelIndex& idx) {
    QAbstractItemModel* model = cboLevels->model();
    const QModelIndex item = model->index(idx.row(), 0);
    const QVariant state = model->data(item, Qt::CheckStateRole);
    const bool checked = state.isValid() && state.toInt() == Qt::Checked;
    model->setData(item, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    _debounce_search->call();
}

void EventLogViewer::_on_every_level(bool on) {
    // Greyed while it has no say; its checks stay for when Every level goes off again.
    cboLevels->setEnabled(!on);
    _debounce_search->call();
}

// Collects the names of the checked rows; the set is empty when none is checked. chkEveryLevel is
// not consulted here, so a caller has to look at that box itself before applying the result.
QSet<QString> EventLogViewer::_get_enabled_levels() const {
    QSet<QString> enabled;
    const QAbstractItemModel* model = cboLevels->model();
    for (int i = 0; i < level_items.size(); ++i) {
        const QVariant state = model->data(model->index(i, 0), Qt::CheckStateRole);
        if (state.isValid() && state.toInt() == Qt::Checked) {
            enabled.insert(level_items[i]);
        }
    }
    return enabled;
}

// Puts the filters back to their defaults. The limit and the level checks are written directly,
// without their handlers, so the debounced call at the end is what makes sure a search follows.
void EventLogViewer::reset_view() {
    // The range goes first: a changed index runs _on_range_change(), which may write both editors,
    // and the dates set next must win. They are set in any case, because an index already at 0
    // sends no signal.
    cboRange->setCurrentIndex(0);
    const QDateTime now = _logs_now();
    dtFrom->setDateTime(one_hour_before(now, settings.time_zone));
    dtTo->setDateTime(now);
    // Only the selection goes back. An advanced entry at index 1 stays in the list and can be
    // chosen again.
    cboChannel->setCurrentIndex(0);
    max_records = kDefaultRecords;
    lblMaxRecords->setText(QString::number(max_records));
    QAbstractItemModel* model = cboLevels->model();
    // Works on the model, so the checks are restored even while Every level has the list disabled.
    for (int i = 0; i < model->rowCount(); ++i) {
        model->setData(model->index(i, 0), Qt::Checked, Qt::CheckStateRole);
    }
    chkEveryLevel->setChecked(false);  // its own default, as the list's checks are theirs
    // Unlike the search text and the Event ID, the data terms are part of what Reset restores.
    txtData->clear();
    _debounce_search->call();
}

}  // namespace ravelstone
