// The document services of the operation commands, answered by the program's
// document, tree, frame and views.
#pragma once

// Fills document_services() with the running program's parts. Once, at
// start-up; entries whose part does not exist yet keep their defaults.
void install_document_services();

// Every group item of the model tree selected, in tree order, each made
// current as it is added (the last stays current). Redraws; 1.
int multiselect_all_groups();

// The operation-mode switch's hooks: the document's Verify and the model
// tree. Called by install_document_services.
void install_operation_mode_hooks();
