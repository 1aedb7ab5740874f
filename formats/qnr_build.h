// Building the records of a QNR file read into the conversion arrays, in the
// work buffer. A file of this system carries its model image (memo 12991,
// already in the work buffer) and the face extensions (memo 12992): only the
// meshes are rebuilt and given to the image's triangle models. Any other file
// becomes one ICKTXT group "res name" with one ICSURF for each texture and one
// for the faces without texture.
//
// Both check the tables first: a vertex, texture face or texture vertex number
// outside its table refuses the file (kQnrBuildBadFile) before anything is
// made. On any failure nothing made stays (no mesh context, no handle).
#pragma once

enum QnrBuildResult : int {
  kQnrBuildOk = 1,
  kQnrBuildNoMemory = 0,
  kQnrBuildBadFile = -1,
};

QnrBuildResult qnr_build_from_blocks();
QnrBuildResult qnr_rebuild_from_image();

// The face's texture (an index of the texture table) or -1: by its texture
// face in texture mode 2, by the texture vertex of its first vertex in mode 1.
int qnr_face_texture(int face);
