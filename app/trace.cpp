/*
 * Converts Qt strings to UTF-8 standard strings and passes them to the write_line taking those.
 */
#include "app/trace.h"

namespace ravelstone {

void write_line(const QStringList& parts) {
    std::vector<std::string> texts;
    texts.reserve(static_cast<std::size_t>(parts.size()));
    for (const QString& part : parts) {
        texts.push_back(part.toStdString());
    }
    write_line(texts);
}

}  // namespace ravelstone
