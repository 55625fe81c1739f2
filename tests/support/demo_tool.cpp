/*
 * Locates the demo-log generator and runs a program to its end, handing back its exit code and its
 * output read as UTF-8.
 */
#include "support/demo_tool.h"

#include <QCoreApplication>
#include <QProcess>

namespace ravelstone::test_support {

QString demo_tool_path() {
    QString dir = qEnvironmentVariable("RAVELSTONE_BINARY_DIR");
    if (dir.isEmpty()) {
        dir = QCoreApplication::applicationDirPath() + QStringLiteral("/..");
    }
    QString path = dir + QStringLiteral("/tools/ravelstone-demo-logs");
#ifdef Q_OS_WIN
    path += QStringLiteral(".exe");
#endif
    return path;
}

ToolRun run_tool(const QStringList& args, const QString& program) {
    QProcess p;
    p.start(program, args);
    ToolRun r;
    // After a failed start, a timeout or a crash, exit_code keeps its -1, out stays empty and err
    // holds Qt's own description.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit) {
        r.err = p.errorString();
        return r;
    }
    r.exit_code = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

}  // namespace ravelstone::test_support
