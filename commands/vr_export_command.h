// Render > VR Export...: the current group exported as VRML 2.0 worlds (or
// BXM files) in the levels of detail that the options window turns on, the
// texture images copied beside them, and a report of what was written.
#pragma once

void OnVRDialog();
// A single current node, no macro being recorded.
bool vr_export_enabled();
