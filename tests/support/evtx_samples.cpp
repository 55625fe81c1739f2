/*
 * Locates sample logs and lists their events as XML, either through EvtxFile and Chunk or through
 * the separate evtxexport program. The helpers that return a value report failure as an empty
 * result; rendered_records returns false and sets an error.
 */
#include "support/evtx_samples.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include "platform/offline/evtx/evtx_file.h"

namespace ravelstone::test {

// A file that cannot be opened and an empty file give the same result.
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
    // The explicit variable wins; otherwise the folder is looked for beside the source tree.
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
    // Sorting by name keeps the order the same from run to run.
    for (const QString& name : dir.entryList({"*.evtx"}, QDir::Files, QDir::Name)) {
        files.push_back(dir.filePath(name).toStdString());
    }
    return files;
}

// Appends to `records` without clearing it, and on failure leaves the records rendered so far.
bool rendered_records(const std::string& path, std::vector<RenderedRecord>& records,
                      std::string& error) {
    using platform::offline::evtx::Chunk;
    using platform::offline::evtx::EvtxFile;
    const auto opened = EvtxFile::open(path);
    if (!opened.file) {
        error = opened.error;
        return false;
    }
    Chunk chunk;
    std::string skipped;
    for (std::size_t i = 0; i < opened.file->chunk_count(); ++i) {
        // A chunk that does not load is passed over and its message dropped, whereas a record that
        // does not render ends the whole call.
        if (!opened.file->load_chunk(i, chunk, skipped)) {
            continue;
        }
        for (std::size_t k = 0; k < chunk.records().size(); ++k) {
            RenderedRecord record{chunk.records()[k].id, {}};
            if (!chunk.render_xml(k, record.xml, error)) {
                return false;
            }
            records.push_back(std::move(record));
        }
    }
    return true;
}

std::vector<std::string> oracle_events(const std::string& path) {
    QProcess process;
    process.start(QStringLiteral("evtxexport"), {"-f", "xml", QString::fromStdString(path)});
    // Also false when the program could not be started; the limit is two minutes.
    if (!process.waitForFinished(120000)) {
        return {};
    }
    const QString output = QString::fromUtf8(process.readAllStandardOutput());
    // The lazy match ends at the first closing tag, so neighbouring events stay separate, and the
    // option lets an event span lines.
    static const QRegularExpression event("<Event xmlns=.*?</Event>",
                                          QRegularExpression::DotMatchesEverythingOption);
    std::vector<std::string> events;
    for (auto it = event.globalMatch(output); it.hasNext();) {
        events.push_back(it.next().captured(0).toStdString());
    }
    return events;
}

}  // namespace ravelstone::test
