#include "app/trace.h"

#include <cstdio>

namespace ravelstone {

void write_line(const QStringList& parts) {
    const QByteArray line = parts.join(QLatin1Char(' ')).toUtf8() + '\n';
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
    std::fflush(stdout);
}

}  // namespace ravelstone
