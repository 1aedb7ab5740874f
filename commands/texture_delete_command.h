// Delete Textures: the texture areas of the selected surfaces (and
// of the surfaces the selected objects hold) deleted with their tree items,
// as one undo step. The textures of a triangle model are not deleted here:
// with one selected the command is disabled.
#pragma once

void OnTexturesDelete();
// No macro being recorded, a current node, not the four-pane layout and not
// a single triangle model.
bool textures_delete_enabled();
