#include <QTableWidget>

#include "app/event_log_viewer.h"
#include "insight/ai_insight.h"
#include "results/event_details_dialog.h"
#include "results/table_items.h"

namespace ravelstone {

void EventLogViewer::show_event_details(int row, int /*col: any cell of the row opens it*/) {
    const EventTexts texts = read_event_texts(*table, row);
    const AiServiceConfig config{OPENAI_API_KEY, env.ai_base_url, env.ai_timeout};
    EventDetailsDialog dialog(
        texts, [config](const QString& prompt) { return get_ai_insight(prompt, config); },
        env.save_file_name, table);
    // The row's event through its cell, wherever sorting has moved the row.
    if (const EventRow* event = event_at(*table, events, row)) {
        dialog.add_event_views(*event);
    }
    if (env.run_dialog) {
        env.run_dialog(dialog);
    } else {
        dialog.exec();
    }
}

}  // namespace ravelstone
