#include "support/evtx_samples.h"

#include <QDir>
#include <QFile>

namespace ravelstone::test {

Bytes read_file(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray data = file.readAll();
    return Bytes(data.begin(), data.end());
}

std::string evtx_sample_folder() {
    QString folder = qEnvironmentVariable("RAVELSTONE_EVTX_SAMPLES");
    if (folder.isEmpty()) {
        folder = qEnvironmentVariable("RAVELSTONE_SOURCE_DIR") + "/../shared/evtx-samples";
    }
    return QDir(folder).exists() ? QDir(folder).absolutePath().toStdString() : std::string();
}

std::vector<std::string> evtx_sample_files() {
    const std::string folder = evtx_sample_folder();
    std::vector<std::string> files;
    if (folder.empty()) {
        return files;
    }
    const QDir dir(QString::fromStdString(folder));
    for (const QString& name : dir.entryList({"*.evtx"}, QDir::Files, QDir::Name)) {
        files.push_back(dir.filePath(name).toStdString());
    }
    return files;
}

}  // namespace ravelstone::test
