// Kind codes of model records: list types (data layouts) and subtypes.
#pragma once

#include <cstdint>

// Header words present in every record.
constexpr int W_DATALEN = 0;
constexpr int W_LISTTYPE = 1;
constexpr int W_SUBTYPE = 2;
constexpr int W_HEADLEN = 3;
constexpr int W_COLOUR = 4;
constexpr int W_DISPLAY = 5;

// List types and curve forms.
constexpr int32_t NONE = 0, LINEAR = 1, BSPLINE = 2, BEZIER = 3;
constexpr int32_t NODE = 10, LONGTEXT = 11;
constexpr int32_t POLYL2 = 21, TEXT2 = 21, POLYG2 = 22, BSP_CURV2 = 23, BEZ_CURV2 = 24,
                  BSP_CTRL2 = 25, BEZ_CTRL2 = 26;
constexpr int32_t POLYL3 = 31, TEXT3 = 31, POLYG3 = 32, BSP_CURV3 = 33, BEZ_CURV3 = 34,
                  BSP_CTRL3 = 35, BEZ_CTRL3 = 36;

// SUBOBJECT kinds.
constexpr int32_t PDATA = 100, XPROJ = 101, YPROJ = 102, ZPROJ = 103, LPROJ = 104,
                  SECTION = 105, CONTROL = 106, INTER = 107, FRAME = 108, FACE = 109,
                  ROW = 110, MATPROP = 111, TMP = 112, TEXTURE_BOX = 113, DPROJ = 114,
                  ARC = 115, LINESEG = 116, TEXT = 120;
// LINESET class.
constexpr int32_t LINESET = 200, POLYHD = 201, INTERSET2 = 202, INTERSET3 = 203, FLAT = 204,
                  TEXTURE_SPACE = 205, INTERTMP = 206, LIGHTOBJ = 207, LIGHTPHD = 208,
                  POINTCLOUD = 209, ICSURF = 210;
// CURVESET class.
constexpr int32_t CURVESET = 300, XPROJSET = 301, YPROJSET = 302, ZPROJSET = 303,
                  LPROJSET = 304, SECTIONSET = 305, TMPSET = 312, DRAWING = 313,
                  DPROJSET = 314, CURVESET3D = 315, SPROJSET = 316, DIMENSION = 350,
                  DIM_POINT = 351, DIM_DISTANCE = 352, DIM_ANGLE = 353, DIM_RADIUS = 354,
                  DIM_ANNOTATION = 355, DIM_MODELINFO = 356;
// SURFACE class.
constexpr int32_t SURFACE = 400, BUILD = 401, ROTATE = 402, EDIT = 403, PART = 404,
                  REFINE = 405, CONV = 406, VDA = 407, BFLAT = 408, BLEND = 409,
                  SWEEP = 410, PRIMIT = 411, BOUNDING = 412, OFFSURF = 413, JOINSURF = 414,
                  DXFSURF = 415, LIGHTSURF = 416, SWEEP3D = 417, SKIN3D = 418, TWISTED = 419,
                  BENT = 420, TAPERED = 421, PROJECTED = 422, IMGTEMPLATE = 423;
constexpr int32_t MATERIAL = 500;
// GROUP class.
constexpr int32_t GROUP = 600, MODEL = 601, COLLECTION = 602, MATERIALS = 603,
                  SURFFILE = 604, SCENE = 605, DIMENSIONING = 606, ICKTXT = 607;
// MISCDATA class.
constexpr int32_t MISCDATA = 700, TEXT_STR = 701, VOICE = 702, IMAGE = 703, XML_TEXT = 704,
                  FILE_NAME = 705, PROJECT_NAME = 706;
constexpr int32_t ROOT = 900;
// Terminator of the type-name table; not a kind.
constexpr int32_t END_TYPE_STRINGS = -1;

// Record levels (listdepth).
constexpr int LEVEL_ROOT = 0, LEVEL_GROUP = 1, LEVEL_OBJECT = 2, LEVEL_SUBOBJECT = 3;
