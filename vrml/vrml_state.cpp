#include "vrml/vrml_state.h"

#include "core/finders.h"
#include "vrml/vrml_input.h"
#include "vrml/vrml_nodes.h"
#include "vrml/vrml_pixtex.h"
#include "vrml/vrml_transform.h"

namespace {

bool tracing() { return currentTrace != nullptr && currentTrace->level != 0; }

void trace(const char* text) {
  if (tracing()) currentTrace->printf("%s", text);
}

void trace_vector(const char* text, const float* v, int n) {
  if (!tracing()) return;
  currentTrace->printf("%s", text);
  if (currentTrace->level >= 2) {
    for (int i = 0; i < n; ++i) currentTrace->printf(" %g", static_cast<double>(v[i]));
    currentTrace->printf("\n");
  }
}

bool version2() { return currentReader != nullptr && currentReader->fileVersion() == 2.0f; }

}  // namespace

const char* qv_element_kind_name(int kind) {
  static const char* const names[] = {"Unknown",    "OrthographicCamera", "PerspectiveCamera",
                                      "DirectionalLight", "PointLight",   "SpotLight",
                                      "NoOpTransform",    "MatrixTransform", "Rotation",
                                      "Scale",            "Transform",    "Translation"};
  return kind >= 0 && kind <= kElementTranslation ? names[kind] : names[0];
}

const char* qv_stack_name(int stack) {
  static const char* const names[] = {
      "Camera",   "Color",        "Coordinate",  "Coordinate3",   "FontStyle",
      "ImageTexture", "Light",    "MaterialBinding", "Material",  "NormalBinding",
      "Normal",   "PixelTexture", "Shape",       "ShapeHints",    "Texture2",
      "Texture2Transformation", "TextureCoordinate", "TextureCoordinate2",
      "TextureTransformation", "Transformation"};
  return stack >= 0 && stack < kStackCount ? names[stack] : "";
}

void QvElement::dump() const {
  if (tracing()) currentTrace->printf("\t\tElement of type %s\n", qv_element_kind_name(kind));
}

QvTraversalState::~QvTraversalState() {
  while (level_ > 0) leaveLevel();
  // The elements of level 0 go too.
  for (int s = 0; s < kStackCount; ++s)
    while (tops_[static_cast<size_t>(s)]) dropTop(s);
}

void QvTraversalState::addToStack(int stack, QvElement* element) {
  element->depth = level_;
  element->next = tops_[static_cast<size_t>(stack)];
  tops_[static_cast<size_t>(stack)] = element;
}

void QvTraversalState::leaveLevel() {
  --level_;
  for (int s = 0; s < kStackCount; ++s)
    while (tops_[static_cast<size_t>(s)] && tops_[static_cast<size_t>(s)]->depth > level_) dropTop(s);
}

void QvTraversalState::dropTop(int stack) {
  QvElement* old = tops_[static_cast<size_t>(stack)];
  if (!old) return;
  tops_[static_cast<size_t>(stack)] = old->next;
  delete old;
}

QvElement* QvTraversalState::bottom(int stack) const {
  QvElement* e = tops_[static_cast<size_t>(stack)];
  while (e && e->next) e = e->next;
  return e;
}

void QvTraversalState::dump() const {
  trace("Traversal state:\n");
  for (int s = 0; s < kStackCount; ++s) {
    if (tracing()) currentTrace->printf("\tStack [%2d] (%s):\n", s, qv_stack_name(s));
    const QvElement* e = tops_[static_cast<size_t>(s)];
    if (!e) trace("\t\tNULL\n");
    for (; e; e = e->next) e->dump();
  }
}

void gatherTransform(QvTraversalState& state) {
  vrml_compose_transform(1, nullptr, nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr);
  for (QvElement* e = state.top(kStackTransformation); e; e = e->next) {
    const float *center = nullptr, *axis = nullptr, *scale = nullptr, *so_axis = nullptr,
                *translation = nullptr, *matrix = nullptr;
    float angle = 0, so_angle = 0;
    if (auto* t = dynamic_cast<QvTransform*>(e->node)) {
      center = t->center.value;
      axis = t->rotation.value;
      angle = t->rotation.value[3];
      // VRML 1.0 files give scaleFactor, VRML 2.0 files scale: the one given.
      scale = t->scale.defaulted() && !t->scaleFactor.defaulted() ? t->scaleFactor.value
                                                                   : t->scale.value;
      so_axis = t->scaleOrientation.value;
      so_angle = t->scaleOrientation.value[3];
      translation = t->translation.value;
      trace_vector("\t center point found:\n", center, 3);
      trace_vector("\t rotation point found:\n", axis, 3);
      trace_vector("\t scale point found:\n", scale, 3);
      trace_vector("\t scaleOrientation point found:\n", so_axis, 3);
      trace_vector("\t translation point found:\n", translation, 3);
    } else if (auto* tr = dynamic_cast<QvTranslation*>(e->node)) {
      translation = tr->translation.value;
      trace_vector("\t translation point found:\n", translation, 3);
    } else if (auto* r = dynamic_cast<QvRotation*>(e->node)) {
      axis = r->rotation.value;
      angle = r->rotation.value[3];
      trace_vector("\t rotation point found:\n", axis, 3);
    } else if (auto* sc = dynamic_cast<QvScale*>(e->node)) {
      scale = sc->scaleFactor.value;
      trace_vector("\t scale point found:\n", scale, 3);
    } else if (auto* m = dynamic_cast<QvMatrixTransform*>(e->node)) {
      matrix = m->matrix.value;
      trace_vector("\t matrix point found:\n", matrix, 3);
    }
    vrml_compose_transform(0, center, axis, angle, scale, so_axis, so_angle, translation, matrix);
  }
}

void gatherTextureTransform(QvTraversalState& state) {
  vrml_compose_texture_transform(1, nullptr, 0, nullptr, nullptr);
  const int stack = version2() ? kStackTextureTransformation : kStackTexture2Transformation;
  for (QvElement* e = state.top(stack); e; e = e->next) {
    const float *center = nullptr, *scale = nullptr, *translation = nullptr;
    float rotation = 0;
    if (auto* t = dynamic_cast<QvTextureTransform*>(e->node)) {
      center = t->center.value;
      rotation = t->rotation.value;
      scale = t->scale.value;
      translation = t->translation.value;
    } else if (auto* t2 = dynamic_cast<QvTexture2Transform*>(e->node)) {
      center = t2->center.value;
      rotation = t2->rotation.value;
      scale = t2->scaleFactor.value;
      translation = t2->translation.value;
    }
    if (center) trace_vector("\t center point found:\n", center, 2);
    if (scale) trace_vector("\t scale point found:\n", scale, 2);
    if (translation) trace_vector("\t translation point found:\n", translation, 2);
    vrml_compose_texture_transform(0, center, rotation, scale, translation);
  }
}

void gatherMaterial(QvTraversalState& state, std::string& name) {
  const QvElement* e = state.top(kStackMaterial);
  if (!e) return;
  auto* m = dynamic_cast<QvMaterial*>(e->node);
  if (!m) return;
  // ambientIntensity is declared after ambientColor and so always wins.
  add_vrml_material(m->ambientIntensity.value, m->diffuseColor.value, m->emissiveColor.value,
                    m->shininess.value, m->specularColor.value, m->transparency.value, name);
}

void gatherTexture(QvTraversalState& state, std::string& name, int& repeat_s, int& repeat_t) {
  const bool v2 = version2();
  const QvElement* e = nullptr;
  if (v2) {
    e = state.top(kStackImageTexture);
    if (!e) e = state.bottom(kStackPixelTexture);
  } else {
    e = state.top(kStackTexture2);
  }
  if (!e || !e->node) return;
  if (auto* it = dynamic_cast<QvImageTexture*>(e->node)) {
    if (tracing()) {
      currentTrace->printf("\tTexture files found:%d\n", static_cast<int>(it->url.count()));
      if (it->url.count() > 0) currentTrace->printf("\tTexture file name:%s\n", it->url.values[0].c_str());
    }
    if (it->url.count() > 0) name = it->url.values[0].str();
    repeat_s = it->repeatS.value ? 1 : 0;
    repeat_t = it->repeatT.value ? 1 : 0;
  } else if (auto* pt = dynamic_cast<QvPixelTexture*>(e->node)) {
    if (name.empty())
      vrml_write_pixel_texture(pt->image.width, pt->image.height, pt->image.components,
                               pt->image.bytes, name);
    repeat_s = pt->repeatS.value ? 1 : 0;
    repeat_t = pt->repeatT.value ? 1 : 0;
  } else if (auto* t2 = dynamic_cast<QvTexture2*>(e->node)) {
    if (name.empty() && !t2->filename.value.empty()) {
      if (tracing()) currentTrace->printf("\tTexture file name:%s\n", t2->filename.value.c_str());
      name = t2->filename.value.str();
    }
    if (name.empty())
      vrml_write_pixel_texture(t2->image.width, t2->image.height, t2->image.components,
                               t2->image.bytes, name);
    // wrapS and wrapT set the flags whatever their values.
    repeat_s = 1;
    repeat_t = 1;
  }
}
