#include "settings/view_state.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace ravelstone {

namespace {

const QString kPaneSize = QStringLiteral("pane_size");
const QString kColumns = QStringLiteral("columns");

}  // namespace

QString view_state_path(const QString& settings_file) {
    return QFileInfo(settings_file).dir().filePath(QStringLiteral("view.json"));
}

ViewState view_state_from_bytes(const QByteArray& bytes) {
    ViewState state;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    if (!doc.isObject()) {
        return state;
    }
    const QJsonObject object = doc.object();
    const QJsonValue pane = object.value(kPaneSize);
    if (pane.isDouble() && pane.toDouble() >= 0 && pane.toDouble() <= 100000) {
        state.pane_size = pane.toInt();
    }
    for (const QJsonValue& key : object.value(kColumns).toArray()) {
        if (key.isString() && !state.columns.contains(key.toString())) {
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
    return view_state_from_bytes(file.readAll());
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
