#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <mutex>

namespace ravelstone {

// A road from background threads to one object on the UI thread, shared by the object and the
// threads so that it outlives whichever goes first. Cut when the object goes: nothing posted
// runs after that, whether still to be queued or already queued.
class UiLink final : public std::enable_shared_from_this<UiLink> {
public:
    explicit UiLink(QObject* target);

    UiLink(const UiLink&) = delete;
    UiLink& operator=(const UiLink&) = delete;

    // UI thread: the object is going.
    void detach();

    // Any thread: runs `action` on the object's thread, unless cut off by then.
    void post(std::function<void()> action);

private:
    bool attached() const;

    mutable std::mutex _mutex;
    QObject* _target;
};

}  // namespace ravelstone
