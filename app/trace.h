#pragma once

// Trace lines from the layers that speak Qt: dprint and write_line take Qt's texts too.

#include <QString>
#include <QStringList>

#include "platform/trace.h"

namespace ravelstone {

namespace trace_detail {
template <>
struct Text<QString> {
    static std::string of(const QString& s) { return s.toStdString(); }
};
}  // namespace trace_detail

// write_line for Qt's texts.
void write_line(const QStringList& parts);

}  // namespace ravelstone
