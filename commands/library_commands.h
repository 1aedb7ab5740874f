// Read from Library and Store to Library: the object library's commands and
// their update rules.
#pragma once

void OnOpenobjectlibrary();
void OnSaveobjectlibrary();
// No macro being recorded and no operation running.
bool open_object_library_enabled();
// And a current node with at most one tree item selected.
bool save_object_library_enabled();
