#include "settings/view_state.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSet>

#include "app/trace.h"

namespace ravelstone {

namespace {

const QString kPaneSize = QStringLiteral("pane_size");
const QString kColumns = QStringLiteral("columns");

}  // namespace

QString view_state_path(const QString& settings_file) {
    return QFileInfo(settings_file).dir().filePath(QStringLiteral("view.json"));
}

ViewState view_state_from_bytes(const QByteArray& bytes, QString* problem) {
    const auto unusable = [problem](const QString& why) {
        if (problem != nullptr) {
            *problem = why;
        }
        return ViewState{};
    };
    if (bytes.size() > kMaxViewStateBytes) {
        return unusable(QStringLiteral("larger than %1 bytes").arg(kMaxViewStateBytes));
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        return unusable(QStringLiteral("not JSON (%1 at offset %2)")
                            .arg(error.errorString())
                            .arg(error.offset));
    }
    if (!doc.isObject()) {
        return unusable(QStringLiteral("not a JSON object"));
    }
    ViewState state;
    const QJsonObject object = doc.object();
    const QJsonValue pane = object.value(kPaneSize);
    if (pane.isDouble() && pane.toDouble() >= 0 && pane.toDouble() <= 100000) {
        state.pane_size = pane.toInt();
    }
    // Repeats are found through a set: the file is outside input, and a list scan per key would
    // make many keys cost their square.
    QSet<QString> seen;
    for (const QJsonValue& key : object.value(kColumns).toArray()) {
        if (state.columns.size() == kMaxViewStateColumns) {
            break;
        }
        if (key.isString() && !seen.contains(key.toString())) {
            seen.insert(key.toString());
            state.columns.append(key.toString());
        }
    }
    return state;
}

QByteArray view_state_bytes(const ViewState& state) {
    QJsonObject object;
    if (state.pane_size) {
        object.insert(kPaneSize, *state.pane_size);
    }
    object.insert(kColumns, QJsonArray::fromStringList(state.columns));
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

ViewState load_view_state(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    // One byte beyond the bound is enough to tell a file too large, whatever its size.
    const QByteArray bytes = file.read(kMaxViewStateBytes + 1);
    QString problem = file.error() == QFileDevice::NoError ? QString() : file.errorString();
    const ViewState state =
        problem.isEmpty() ? view_state_from_bytes(bytes, &problem) : ViewState{};
    if (!problem.isEmpty()) {
        dprint("[WARN] View state file unusable, default views:", path, problem);
    }
    return state;
}

void save_view_state(const QString& path, const ViewState& state) {
    // The settings folder is made at start-up; made here too should it have gone since.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return;
    }
    const QByteArray bytes = view_state_bytes(state);
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return;
    }
    file.commit();
}

}  // namespace ravelstone
