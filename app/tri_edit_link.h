// Connects the triangle editing (select/) with the view: its picks, clip
// test and drawable test, the overlay the view paints, the Triangle edit
// state's reset and the transform modes' triangle pick.
#pragma once

void install_tri_edit_link();
