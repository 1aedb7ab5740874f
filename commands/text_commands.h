// Text Input / Create 3D Text: three-dimensional text from a TrueType font,
// at the origin or placed on a model surface by two picked points.
#pragma once

// CShellDoc::OnTruetypeText.
void OnTruetypeText();
// CShellDoc::OnUpdateTruetypeText: at most one tree item selected, no macro
// being recorded, no operation running; no model needed. Off while no text
// dialog is installed.
bool truetype_text_enabled();
