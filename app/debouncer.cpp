#include "app/debouncer.h"

#include <QTimer>

namespace ravelstone {

Debouncer::Debouncer(int delay_ms, QObject* parent)
    : QObject(parent), _timer(new QTimer(this)), _delay(delay_ms) {
    _timer->setSingleShot(true);
    connect(_timer, &QTimer::timeout, this, &Debouncer::trigger);
}

void Debouncer::call() {
    _timer->start(_delay);
}

}  // namespace ravelstone
