#include "app/debouncer.h"

#include <QTimer>

namespace ravelstone {

Debouncer::Debouncer(int delay_ms, QObject* parent)
    : QObject(parent), _timer(new QTimer(this)), _delay(delay_ms) {
    _timer->setSingleShot(true);
    // A coarse timer may fire up to 5 % early; the delay is a promise to the user.
    _timer->setTimerType(Qt::PreciseTimer);
    connect(_timer, &QTimer::timeout, this, &Debouncer::trigger);
}

void Debouncer::call() {
    _timer->start(_delay);
}

}  // namespace ravelstone
