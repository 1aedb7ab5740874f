// The ray-trace window's commands: the ids of its context menu and the
// batch hook. The menu and its handlers are members of CRylImageDialog
// (render/ray_trace_window.h); they run on the UI thread. The plug-in is
// asked about picks only while it is idle (not busy), so its entries never
// run beside the worker. Object picks map the plug-in's object back to the
// model by its geometry file's stem, the object's modification stamp.
#pragma once

#include <functional>
#include <string>

constexpr int ID_RAYLUNE_SHADOWS = 20462;
constexpr int ID_RAYLUNE_REDRAW = 20463;
constexpr int ID_RAYLUNE_OPTIONS = 20464;
constexpr int ID_RAYLUNE_ZOOM = 20465;
constexpr int ID_RAYLUNE_PAN = 20466;
constexpr int ID_RAYLUNE_SUBWINDOW = 20467;
constexpr int ID_RAYLUNE_CAMERAOREYE = 20468;
constexpr int ID_RAYLUNE_ADDFLOOR = 20469;
constexpr int ID_RAYLUNE_SAVESCENE = 20470;
constexpr int ID_RAYLUNE_SHOWTEXTURES = 20471;
constexpr int ID_RAYLUNE_APPLYCLIPPING = 20472;
constexpr int ID_RAYLUNE_LIGHTPROPERTIES = 20473;
constexpr int ID_RAYLUNE_SAVEIMAGE = 20474;
constexpr int ID_RAYLUNE_MOVECAMERATOEYE = 20475;
constexpr int ID_RAYLUNE_MOVEEYETOCAMERA = 20476;
constexpr int ID_RAYLUNE_STARTBATCH = 20477;
constexpr int ID_RAYLUNE_SELECTOBJECT = 20478;
constexpr int ID_RAYLUNE_AUTOUPDATE = 20479;
constexpr int ID_RAYLUNE_OBJECTINFO = 20480;
constexpr int ID_RAYLUNE_STOPRENDER = 20481;
constexpr int ID_RAYLUNE_CLOSE = 20482;
constexpr int ID_RAYLUNE_COPYIMAGE = 20483;
constexpr int kRylCancelCommand = 2;  // the Quit item's command
constexpr int kRylLightItems = 35000, kRylLightItemsEnd = 35127;
constexpr int kRylMaterialItems = 35128, kRylMaterialItemsEnd = 36127;

// The save dialog's types, in the order of their numbers 1..5.
inline constexpr const char* kRylSaveFilter =
    "TIFF files (*.tif)|*.tif|BMP files (*.bmp)|*.bmp|JPEG files (*.jpg)|*.jpg|"
    "Tarvolund RGB files (*.raw)|*.raw|Tarvolund RGB files (*.rgb)|*.rgb||";
// ".tif", ".bmp", ".jpg", ".raw", ".rgb"; ".tif" for any other number.
const char* ryl_save_extension(int filter);

// Batch process...: the batch renderer's entry, installed by the code that
// builds it. The item is greyed while it is empty.
std::function<void()>& ryl_start_batch_hook();

// The stem of an object's file name as a modification stamp: the text after
// the last "_", "\" or "/", without its extension; false when it is no number.
bool stamp_of_object_file(const std::string& file, unsigned long* stamp);
