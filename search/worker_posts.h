#pragma once

#include <QString>

#include "app/event_row.h"

namespace ravelstone {

// Where one search worker's reports go, in the order it makes them. The window's relay is the
// real destination; a post may fail (throw), which the worker reports as a search error.
class WorkerPosts {
public:
    virtual ~WorkerPosts() = default;

    virtual void table(const EventRows& rows) = 0;
    virtual void status(const QString& text) = 0;
    // A note beside the status line about the rows just posted (the window clears it when a
    // search starts).
    virtual void note(const QString& text) = 0;
    virtual void charts(const EventRows& rows) = 0;
    virtual void busy(bool on) = 0;
    virtual void enable_buttons() = 0;
};

}  // namespace ravelstone
