#include "view/event_wait.h"

#include <wx/app.h>
#include <wx/evtloop.h>

void dispatch_events_until(const std::function<bool()>& finished) {
  if (!wxTheApp) return;
  wxGUIEventLoop loop;
  wxEventLoopActivator activate(&loop);
  while (!finished()) {
    if (loop.Pending()) {
      loop.Dispatch();
    } else {
      wxTheApp->ProcessPendingEvents();
      if (finished()) break;
      wxTheApp->ProcessIdle();
      loop.DispatchTimeout(50);
    }
  }
}
