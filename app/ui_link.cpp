#include "app/ui_link.h"

#include <QMetaObject>

namespace ravelstone {

UiLink::UiLink(QObject* target) : _target(target) {}

void UiLink::detach() {
    std::lock_guard lock(_mutex);
    _target = nullptr;
}

bool UiLink::attached() const {
    std::lock_guard lock(_mutex);
    return _target != nullptr;
}

void UiLink::post(std::function<void()> action) {
    // Queued under the lock, so the object cannot start going between the check and the queueing;
    // once it is gone Qt drops what is queued for it, and the check on arrival covers the rest.
    std::lock_guard lock(_mutex);
    if (_target == nullptr) {
        return;
    }
    QMetaObject::invokeMethod(
        _target,
        [link = shared_from_this(), action = std::move(action)] {
            if (link->attached()) {
                action();
            }
        },
        Qt::QueuedConnection);
}

}  // namespace ravelstone
