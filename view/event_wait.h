// A local event loop for a wait inside a command: events are dispatched until
// `finished` says so, pending and idle events included, without spinning.
#pragma once

#include <functional>

// Runs a wxGUIEventLoop until finished() is true; nothing without an app.
void dispatch_events_until(const std::function<bool()>& finished);
