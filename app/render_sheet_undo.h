// The undo step the render properties sheet records while its texture page
// works on a selection of surfaces (texture_page_applicable): recorded when
// the sheet opens, dropped when it closes without changes, undone when it
// is cancelled after changes.
#pragma once

// With the page applicable: wait cursor and the views refreshed; with a
// model and a current node, an undo step of the whole model.
void render_sheet_begin_undo();
// With the page applicable, a model and a current node: the last undo step
// dropped.
void render_sheet_drop_undo();
// With the page applicable: the document's Undo, then (with a model and a
// current node) its redo step dropped.
void render_sheet_undo_changes();
