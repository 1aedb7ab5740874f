// "Text Input": the font (the toolkit's font chooser picks the face,
// fontconfig finds its file and FreeType must read it as outlines; sizes
// 36 to 72 points), the text or the full Windows-1252 set, size and height,
// and what to generate. On OK the glyph outlines of the text are collected
// into the text group (surfaces/font_outlines.h). Installed as
// value_dialog_hooks().text_input.
#pragma once

struct TextInputValues;

constexpr int IDD_TRUETYPE_INPUT = 10399;
constexpr int IDC_TRUETYPE_FONTNAME = 31572;
constexpr int IDC_TRUETYPE_FONT = 30051;
constexpr int IDC_TRUETYPE_SIZE = 31569;
constexpr int IDC_TRUETYPE_HEIGHT = 31579;
constexpr int IDC_TRUETYPE_POINTSIZE = 31563;
constexpr int IDC_TRUETYPE_TEXT = 31565;
constexpr int IDC_TRUETYPE_GEN_FULL = 32185;
constexpr int IDC_TRUETYPE_INTPOS = 32187;
constexpr int IDC_TRUETYPE_GENCURVES = 31577;
constexpr int IDC_TRUETYPE_GENSURF = 31576;
constexpr int IDC_TRUETYPE_TRIANGULATE = 31584;
constexpr int IDC_TRUETYPE_SEP_GRP = 30691;
constexpr int IDC_TRUETYPE_ONE_GRP = 30599;

// Runs the dialog on the values; 1 for OK (values written back, outlines
// collected), 0 for Cancel.
int text_input_dialog(TextInputValues* values);
