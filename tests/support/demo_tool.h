#pragma once

#include <QString>
#include <QStringList>

namespace ravelstone::test_support {

// The built ravelstone-demo-logs (under RAVELSTONE_BINARY_DIR, else beside the test's folder).
QString demo_tool_path();

struct ToolRun {
    int exit_code = -1;  // -1: it did not start or did not finish normally
    QString out;
    QString err;
};

// Runs `program` (default: the demo-log generator) with `args` and waits up to two minutes.
ToolRun run_tool(const QStringList& args, const QString& program = demo_tool_path());

}  // namespace ravelstone::test_support
