#pragma once

#include <QObject>

class QTimer;

namespace ravelstone {

// Turns a burst of call()s into one trigger, `delay_ms` after the last call. UI thread only.
class Debouncer final : public QObject {
    Q_OBJECT
public:
    explicit Debouncer(int delay_ms = 200, QObject* parent = nullptr);

    int delay() const { return _delay; }

public slots:
    // Restarts the countdown; a value carried by a connected notification is ignored.
    void call();

signals:
    void trigger();

private:
    QTimer* _timer;
    int _delay;
};

}  // namespace ravelstone
