// The Fix Model commands that turn the triangle normals of triangle models:
// by verification, every model, one model, one shell, or the selection at
// its level.
#pragma once

void OnFixnormalsAuto();
void OnFixNormalsByPart();
void OnFixNormalsByShell();
void OnFixNormalsBySurface();
void OnFlipSelectionNormals();
