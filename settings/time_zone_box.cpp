#include "settings/time_zone_box.h"

#include <QComboBox>
#include <QTimeZone>

namespace ravelstone {

QComboBox* make_time_zone_box(const sources::DisplayZone& current) {
    auto* box = new QComboBox;
    box->addItem(QStringLiteral("Local"), QStringLiteral("local"));
    box->addItem(QStringLiteral("UTC"), QStringLiteral("UTC"));
    // Region/City names only: the system lists bare offsets ("UTC+05:30") beside them.
    for (const QByteArray& id : QTimeZone::availableTimeZoneIds()) {
        if (id.contains('/')) {
            const QString name = QString::fromLatin1(id);
            box->addItem(name, name);
        }
    }
    int index = box->findData(current.text());
    if (index < 0) {
        box->insertItem(2, current.text(), current.text());
        index = 2;
    }
    box->setCurrentIndex(index);
    return box;
}

sources::DisplayZone chosen_time_zone(const QComboBox& box) {
    return sources::DisplayZone::from_text(box.currentData().toString())
        .value_or(sources::DisplayZone());
}

}  // namespace ravelstone
