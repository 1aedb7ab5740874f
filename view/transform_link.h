// The view's side of the interactive transforms: the panes, overlay lines,
// clips and interaction states that the transforms read and ask for, and
// the Transform state's entries of the interaction-state hooks.
#pragma once

// Installs the services (transform/view_link.h) and the hooks; called when
// the view starts.
void transform_link_install();
