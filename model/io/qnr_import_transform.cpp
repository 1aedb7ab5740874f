#include "model/io/qnr_import_transform.h"

#include "formats/qnr_arrays.h"
#include "formats/qnr_reader.h"
#include "vrml/vrml_transform.h"

namespace {

void compose_scale(float coef) {
  const float s[3] = {coef, coef, coef};
  vrml_compose_transform(0, nullptr, nullptr, 0, s, nullptr, 0, nullptr, nullptr);
}

}  // namespace

void qnr_import_transform_install() {
  vrml_set_import_transform(qnr_arrays().conversion[0]);
  qnr_compose_import_scale = compose_scale;
}
