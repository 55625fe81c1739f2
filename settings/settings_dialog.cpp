#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/debouncer.h"
#include "app/event_log_viewer.h"
#include "search/max_records.h"
#include "settings/credential_store.h"
#include "settings/settings_store.h"
#include "settings/time_zone_box.h"

namespace ravelstone {

namespace {

CredentialStore credential_store(const ViewerEnvironment& env) {
    return CredentialStore(env.credential_service, env.credential_key, env.credential_timeout);
}

}  // namespace

void EventLogViewer::_load_startup_settings() {
    const QJsonObject file = load_settings(env.settings_file);
    // The credential store wins; a key still held in the file (older versions kept it there)
    // serves until the next save moves it into the store.
    const CredentialRead stored = credential_store(env).lookup();
    _stored_key_unknown = stored.outcome == CredentialRead::Outcome::NoAnswer;
    _legacy_file_key.clear();
    if (stored.outcome == CredentialRead::Outcome::Found) {
        settings.stored_key = stored.secret;
    } else {
        const QJsonValue legacy = file.value(QStringLiteral("api_key"));
        settings.stored_key = legacy.isString() ? legacy.toString() : QString();
        _legacy_file_key = settings.stored_key;
    }
    settings.level_colors = level_colors_from(file);
    settings.max_records = max_records_from(file);
    OPENAI_API_KEY = current_ai_key(settings.stored_key, env.env_api_key);
    level_colors = settings.level_colors;
    settings.time_zone = time_zone_from(file);
    _follow_time_zone(sources::DisplayZone());  // the panel was built on the local clock
    // Before the first search, with nothing connected that could start one.
    if (settings.max_records && lblMaxRecords != nullptr) {
        max_records = *settings.max_records;
        lblMaxRecords->setText(QString::number(max_records));
    }
}

void EventLogViewer::show_settings_dialog() {
    QDialog dlg(this);
    dlg.setWindowTitle(QStringLiteral("Settings"));
    dlg.resize(420, 300);
    auto* layout = new QVBoxLayout(&dlg);

    layout->addWidget(new QLabel(QStringLiteral("OpenAI API Key:")));
    txtApiKey = new QLineEdit;
    txtApiKey->setEchoMode(QLineEdit::Password);
    txtApiKey->setText(settings.stored_key);
    layout->addWidget(txtApiKey);

    layout->addWidget(new QLabel(QStringLiteral("Event Level Colors:")));
    auto* colors_row = new QHBoxLayout;
    colorEdits.clear();
    for (const QString& level : settings_level_order()) {
        auto* column = new QVBoxLayout;
        column->addWidget(new QLabel(level));
        auto* edit = new QLineEdit;
        edit->setPlaceholderText(QStringLiteral("e.g. #B22222"));
        edit->setText(settings.level_colors.value(level));
        column->addWidget(edit);
        colors_row->addLayout(column);
        colorEdits.insert(level, edit);
    }
    layout->addLayout(colors_row);

    // Where the window starts; Reset still goes back to 100.
    auto* records_row = new QHBoxLayout;
    records_row->addWidget(new QLabel(QStringLiteral("Max Records at start:")));
    spnMaxRecords = new QSpinBox;
    spnMaxRecords->setRange(kFewestRecords, kMostRecords);
    spnMaxRecords->setSingleStep(kRecordsStep);
    spnMaxRecords->setValue(settings.max_records.value_or(kDefaultRecords));
    records_row->addWidget(spnMaxRecords);
    records_row->addStretch(1);
    layout->addLayout(records_row);

    auto* zone_row = new QHBoxLayout;
    zone_row->addWidget(new QLabel(QStringLiteral("Show times in")));
    cboTimeZone = make_time_zone_box(settings.time_zone);
    zone_row->addWidget(cboTimeZone, 1);
    layout->addLayout(zone_row);

    auto* btn_save = new QPushButton(QStringLiteral("Save"));
    btn_save->setFont(font_button_bold);
    btn_save->setDefault(true);
    connect(btn_save, &QPushButton::clicked, this, [this, &dlg] { _save_settings(&dlg); });
    layout->addWidget(btn_save);

    dlg.exec();
    // The editors die with the dialog.
    txtApiKey = nullptr;
    colorEdits.clear();
    cboTimeZone = nullptr;
    spnMaxRecords = nullptr;
}

void EventLogViewer::_save_settings(QDialog* dlg) {
    const QString new_key = txtApiKey != nullptr ? txtApiKey->text().trimmed() : QString();
    QMap<QString, QString> new_colors;
    for (const QString& level : settings_level_order()) {
        const QLineEdit* edit = colorEdits.value(level);
        new_colors.insert(level, edit != nullptr ? edit->text().trimmed() : QString());
    }
    std::optional<int> new_records = settings.max_records;
    if (spnMaxRecords != nullptr) {
        // The built-in value is no choice to keep: the file then stays as it always was.
        new_records = spnMaxRecords->value() == kDefaultRecords
                          ? std::nullopt
                          : std::optional<int>(spnMaxRecords->value());
    }
    const sources::DisplayZone previous_zone = settings.time_zone;
    settings = SettingsRecord{new_key, new_colors};
    settings.time_zone = cboTimeZone != nullptr ? chosen_time_zone(*cboTimeZone) : previous_zone;
    settings.max_records = new_records;

    // Failures of either write are deliberately ignored: the new values hold until the program
    // ends all the same.
    const CredentialStore store = credential_store(env);
    if (!new_key.isEmpty()) {
        if (store.write(new_key)) {
            _stored_key_unknown = false;
            _legacy_file_key.clear();  // the store holds a key now
        }
    } else {
        _legacy_file_key.clear();  // no key is wanted any more
        if (!_stored_key_unknown) {
            store.remove();
        }
    }
    // A key from the file stays in it until the store holds one: a write that failed must not
    // lose it at the next start.
    save_settings(env.settings_file, settings, _legacy_file_key);

    OPENAI_API_KEY = current_ai_key(settings.stored_key, env.env_api_key);
    level_colors = settings.level_colors;
    if (settings.time_zone != previous_zone) {
        // The rows shown are readings of the old clock: the range follows and is searched again.
        _follow_time_zone(previous_zone);
        _debounce_search->call();
    }
    if (dlg != nullptr) {
        dlg->accept();
    }
    if (status_label != nullptr) {
        status_label->setText(QStringLiteral("Settings saved."));
    }
}

}  // namespace ravelstone
