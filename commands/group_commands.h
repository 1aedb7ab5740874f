// User groups of top-level models (one group number in each model's record,
// so that they are selected together) and the selection-mode commands.
#pragma once

// The group commands of the Edit menu and the model tree's menu.
void OnGroupSelectgroup();
void OnGroupCreategroup();
void OnGroupAddtogroup();
void OnGroupDeletefromgroup();
bool select_group_enabled();
bool create_group_enabled();
bool add_to_group_enabled();
bool delete_from_group_enabled();

// Edit > Selection Mode: Part, Shell, Surface, Gap.
void OnSelectionmodePart();
void OnSelectionmodeShell();
void OnSelectionmodeSurface();
void OnSelectionmodeGap();
bool selection_mode_part_checked();
bool selection_mode_shell_checked();
bool selection_mode_surface_checked();
bool selection_mode_gap_checked();

// The model tree's group commands run these; once at start-up.
void install_group_commands();
