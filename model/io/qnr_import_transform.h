// One import transform for the VRML import and the QNR reader: the VRML
// import's transform composer works on the QNR conversion arrays' first
// conversion matrix, and composes a QNR file's import scale onto it.
#pragma once

// Installs both (model_init does).
void qnr_import_transform_install();
