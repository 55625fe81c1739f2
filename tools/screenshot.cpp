// ravelstone-screenshot OUT.png [STORE] [--from "yyyy-MM-dd HH:mm"] [--to "yyyy-MM-dd HH:mm"]
//                       [--channel TEXT] [--channels PATH,PATH…] [--columns KEY,KEY…]
//                       [--every-level] [--event-id TEXT] [--select ROW] [--size WxH]
// Builds the window exactly as the program does, on the log store named by STORE (else
// RAVELSTONE_LOG_STORE), lets the start-up run until its second search has reported, and saves a
// picture of the window. From and To replace the start-up range before the first search, for
// logs collected long ago; --channel picks a channel-list entry ("All", "Security", …, or
// "Advanced: <path>", put in the list as the advanced selection puts it); --channels picks
// several channels (or "*", every channel) as one timeline, as the advanced dialog does;
// --columns shows optional table columns by their keys (Computer, RecordID, …); --every-level
// unchecks the five Levels, so that events whose level has no name show too; --event-id fills the
// Event ID field; --select selects a table row (from 0), so that the event pane shows it;
// --size sets the window's size in pixels.
#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QThread>

#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>

#include <cstdio>
#include <cstring>
#include <string>

#include "app/debouncer.h"
#include "app/event_log_viewer.h"
#include "app/startup.h"
#include "platform/event_platform.h"
#include "search/channel_choice.h"
#include "sources/event_fields.h"

namespace {

constexpr qint64 kMinimumRunMs = 300;
constexpr qint64 kGiveUpMs = 60000;

struct Options {
    QString out;
    std::string store;
    QString from, to, channel, channels, columns, event_id, select, size;
    bool every_level = false;
};

bool parse(int argc, char* argv[], Options& options) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        QString* value = std::strcmp(arg, "--from") == 0       ? &options.from
                         : std::strcmp(arg, "--to") == 0       ? &options.to
                         : std::strcmp(arg, "--channel") == 0  ? &options.channel
                         : std::strcmp(arg, "--channels") == 0 ? &options.channels
                         : std::strcmp(arg, "--columns") == 0  ? &options.columns
                         : std::strcmp(arg, "--event-id") == 0 ? &options.event_id
                         : std::strcmp(arg, "--select") == 0   ? &options.select
                         : std::strcmp(arg, "--size") == 0     ? &options.size
                                                               : nullptr;
        if (std::strcmp(arg, "--every-level") == 0) {
            options.every_level = true;
        } else if (value) {
            if (++i == argc) {
                return false;
            }
            *value = QString::fromLocal8Bit(argv[i]);
        } else if (arg[0] == '-') {
            return false;
        } else if (options.out.isEmpty()) {
            options.out = QFileInfo(QString::fromLocal8Bit(arg)).absoluteFilePath();
        } else if (options.store.empty()) {
            options.store = arg;
        } else {
            return false;
        }
    }
    return !options.out.isEmpty();
}

bool set_time(QDateTimeEdit* editor, const QString& text) {
    if (text.isEmpty()) {
        return true;
    }
    const QDateTime value = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm"));
    if (!value.isValid()) {
        std::fprintf(stderr, "ravelstone-screenshot: not a time: %s\n", qPrintable(text));
        return false;
    }
    // The fields as given, on whatever clock the viewer shows times (its settings).
    editor->setDateTime(QDateTime(value.date(), value.time(), editor->timeSpec()));
    return true;
}

}  // namespace

int main(int argc, char* argv[]) {
    Options options;
    if (!parse(argc, argv, options)) {
        std::fputs(
            "usage: ravelstone-screenshot OUT.png [STORE] [--from \"yyyy-MM-dd HH:mm\"] "
            "[--to \"yyyy-MM-dd HH:mm\"] [--channel TEXT] [--channels PATH,PATH...] [--columns "
            "KEY,KEY...] [--every-level] [--event-id TEXT] [--select ROW] [--size WxH]\n",
            stderr);
        return 2;
    }
    auto environment = ravelstone::prepare_program(
        argv[0], &ravelstone::platform::make_event_platform, options.store);
    if (!environment) {
        ravelstone::end_process(1);
    }
    int code = 0;
    {
        int qt_argc = 1;
        QApplication app(qt_argc, argv);
        const QString out = options.out;
        QElapsedTimer clock;
        clock.start();
        ravelstone::EventLogViewer window(std::move(*environment));
        if (!set_time(window.dtFrom, options.from) || !set_time(window.dtTo, options.to)) {
            ravelstone::end_process(2);
        }
        if (!options.channel.isEmpty()) {
            if (options.channel.startsWith(QLatin1String("Advanced: ")) &&
                window.cboChannel->findText(options.channel) < 0) {
                window.cboChannel->insertItem(1, options.channel);
            }
            const int index = window.cboChannel->findText(options.channel);
            if (index < 0) {
                std::fprintf(stderr, "ravelstone-screenshot: no channel entry %s\n",
                             qPrintable(options.channel));
                ravelstone::end_process(2);
            }
            window.cboChannel->setCurrentIndex(index);
        }
        if (!options.channels.isEmpty()) {
            ravelstone::ChannelChoice choice;
            if (options.channels == ravelstone::every_channel_mark) {
                choice.every = true;
            } else {
                choice.paths = options.channels.split(u',', Qt::SkipEmptyParts);
            }
            // The entry the advanced dialog leaves, chosen as it chooses it.
            window.cboChannel->insertItem(1, ravelstone::channel_entry_text(choice));
            const QStringList channels = ravelstone::request_channels(choice);
            if (!channels.isEmpty()) {
                window.cboChannel->setItemData(1, channels, ravelstone::channels_role);
                window.cboChannel->setItemData(1, ravelstone::channel_entry_tooltip(choice),
                                               Qt::ToolTipRole);
            }
            window.cboChannel->setCurrentIndex(1);
        }
        for (const QString& key : options.columns.split(u',', Qt::SkipEmptyParts)) {
            const std::optional<ravelstone::sources::EventField> field =
                ravelstone::sources::field_by_key(key);
            if (!field) {
                std::fprintf(stderr, "ravelstone-screenshot: no column %s\n", qPrintable(key));
                ravelstone::end_process(2);
            }
            window._set_column_shown(*field, true);
        }
        if (options.every_level) {
            QAbstractItemModel* levels = window.cboLevels->model();
            for (int row = 0; row < levels->rowCount(); ++row) {
                levels->setData(levels->index(row, 0), Qt::Unchecked, Qt::CheckStateRole);
            }
        }
        if (!options.event_id.isEmpty()) {
            window.txtEventId->setText(options.event_id);
        }
        // The start-up's second search is the one the search debouncer starts; once it has
        // started, the first one's reports can no longer reach the window.
        bool second_started = false;
        QObject::connect(window._debounce_search, &ravelstone::Debouncer::trigger, &window,
                         [&second_started] { second_started = true; });
        if (!options.size.isEmpty()) {
            const QStringList parts = options.size.split(u'x');
            if (parts.size() == 2 && parts[0].toInt() > 0 && parts[1].toInt() > 0) {
                window.resize(parts[0].toInt(), parts[1].toInt());
            }
        }
        window.show();

        const auto settled = [&] {
            return second_started && clock.elapsed() >= kMinimumRunMs &&
                   window.status_prog->isHidden() && window.btnSearch->isEnabled();
        };
        while (!settled() && clock.elapsed() < kGiveUpMs) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
        }
        if (settled() && !options.select.isEmpty()) {
            window.table->selectRow(options.select.toInt());
            QApplication::processEvents();
        }
        if (!settled()) {
            std::fputs("ravelstone-screenshot: the start-up searches did not finish in time\n",
                       stderr);
            code = 1;
        } else if (!window.grab().save(out, "PNG")) {
            std::fprintf(stderr, "ravelstone-screenshot: cannot write %s\n", qPrintable(out));
            code = 1;
        } else {
            std::printf("%s\n", qPrintable(out));
        }
    }
    ravelstone::end_process(code);
}
