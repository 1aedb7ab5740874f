// The windowing services of the curve editor's event entry in the
// application: mouse capture, pointer warps and cursors on the view's
// wxWindow (looked up from the EditorWindow the view hands the editor; an
// unknown handle does nothing), and the keyboard state through wxGetKeyState.
#pragma once

class wxImage;

// Fills editor_input_host(). Start-up calls it.
void curveedit_install_input_host();

// The picture of the move, scale or rotate cursor (kCursorMove, kCursorScale,
// kCursorRotate): black on a white rim, transparent elsewhere, the hotspot in
// the centre. An invalid image for any other cursor.
wxImage curveedit_cursor_image(int cursor);
