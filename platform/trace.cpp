/*
 * Joins the parts into one string first, so that a whole line goes out in one fwrite, flushed at
 * once.
 */
#include "platform/trace.h"

#include <cstdio>

namespace ravelstone {

void write_line(const std::vector<std::string>& parts) {
    std::string line;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i != 0) {
            line += ' ';
        }
        line += parts[i];
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

}  // namespace ravelstone
