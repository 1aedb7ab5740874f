// Command ids (from the command table) and the ids of the frame's bars.
#pragma once

#include "model/op_history.h"

// Every command symbol with its id, generated from data/commands.tsv.
#include "app/command_symbols.h"

static_assert(ID_REPAIR == op_cmd::ID_REPAIR && ID_VERIFY == op_cmd::ID_VERIFY,
              "the command table and the operation history agree");

// Bar ids: a toolbar's id is its resource number.
constexpr int IDR_MAINFRAME = 10122;       // System toolbar
constexpr int IDR_VIEWBAR = 10158;         // Viewing
constexpr int IDR_VIEWDIRBAR = 10590;      // View direction
constexpr int IDR_CLIPPINGBAR = 10852;     // Clipping
constexpr int IDR_PRINT3DCOLBAR = 10854;   // 3D Printer color
constexpr int IDR_TOOLSBAR1 = 10131;       // Faceted tools 1
constexpr int IDR_TOOLSBAR2 = 10232;       // Faceted tools 2
constexpr int IDR_TOOLSBAR3 = 10592;       // Faceted tools 3
constexpr int IDR_DIALOGBAR = 10580;       // Dialog
constexpr int IDR_SHOWBAR = 10591;         // Show
constexpr int IDR_ERRORSBAR = 10581;       // Errors
constexpr int IDR_DIMENSIONSBAR = 10133;   // Dimensions
constexpr int IDR_TRANSFORMBAR = 10157;    // Transform
constexpr int IDR_CURVEBAR = 10224;        // Curve
constexpr int IDR_SURFACEBAR = 10226;      // Surface
constexpr int IDR_COMBINEBAR = 10228;      // Combine
constexpr int IDR_RENDERBAR = 10230;       // Render
constexpr int IDR_ORVASETBAR = 10833;      // Orvaset
constexpr int IDD_FIXHELP_BAR = 10593;     // Fix Help
constexpr int IDD_MODELTREE_BAR = 10594;   // Model Tree
constexpr int IDD_TOOLSWINDOW_BAR = 10844; // Tools Window
