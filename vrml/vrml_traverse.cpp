// traverse and toModel of the node classes: grouping nodes walk their
// children, property nodes push their elements, shapes and lights convert.

#include "vrml/vrml_convert.h"
#include "vrml/vrml_lights.h"
#include "vrml/vrml_new_object.h"
#include "vrml/vrml_nodes.h"
#include "vrml/vrml_state.h"

namespace {

int g_trace_depth = 0;

bool tracing() { return currentTrace != nullptr && currentTrace->level != 0; }

void trace_traversal(const char* class_name) {
  if (!tracing()) return;
  for (int i = 0; i < g_trace_depth; ++i) currentTrace->printf("\t");
  currentTrace->printf("Traversing a %s\n", class_name);
}

void trace_state(const QvTraversalState& state) {
  if (!tracing()) return;
  const char* dashes = "--------------------------------------------------------------\n";
  currentTrace->printf("%s", dashes);
  state.dump();
  currentTrace->printf("%s", dashes);
}

bool version2() { return currentReader != nullptr && currentReader->fileVersion() == 2.0f; }

void traverse_children(QvNode& node, QvTraversalState& state) {
  ++g_trace_depth;
  for (size_t i = 0; i < node.childCount(); ++i)
    if (QvNode* c = node.child(i)) c->traverse(state);
  --g_trace_depth;
}

void scoped_group(QvNode& node, QvTraversalState& state) {
  state.enterLevel();
  traverse_children(node, state);
  state.leaveLevel();
}

// The new-object flag set right before and right after the child.
void new_object_child(QvNode* child, QvTraversalState& state) {
  set_vrml_new_object(1);
  ++g_trace_depth;
  if (child) child->traverse(state);
  --g_trace_depth;
  set_vrml_new_object(1);
}

void property(QvNode* node, QvTraversalState& state, int stack, int kind = kElementUnknown) {
  state.addToStack(stack, new QvElement(node, kind));
}

}  // namespace

void QvNode::traverse(QvTraversalState&) { trace_traversal("QvUnknownNode"); }

#define QV_SCOPED_GROUP(cls)                      \
  void cls::traverse(QvTraversalState& state) {   \
    trace_traversal(#cls);                        \
    scoped_group(*this, state);                   \
  }                                               \
  void cls::toModel(QvTraversalState&) {}

#define QV_PROPERTY(cls, stack, kind)             \
  void cls::traverse(QvTraversalState& state) {   \
    trace_traversal(#cls);                        \
    property(this, state, stack, kind);           \
  }                                               \
  void cls::toModel(QvTraversalState&) {}

#define QV_IGNORED(cls)                                                  \
  void cls::traverse(QvTraversalState&) { trace_traversal(#cls); }       \
  void cls::toModel(QvTraversalState&) {}

#define QV_TRACED(cls)                            \
  void cls::traverse(QvTraversalState& state) {   \
    trace_traversal(#cls);                        \
    trace_state(state);                           \
  }                                               \
  void cls::toModel(QvTraversalState&) {}

QV_SCOPED_GROUP(QvSeparator)
QV_SCOPED_GROUP(QvGroup)
QV_SCOPED_GROUP(QvAnchor)
QV_SCOPED_GROUP(QvWWWAnchor)
QV_SCOPED_GROUP(QvCollision)
QV_SCOPED_GROUP(QvBillboard)
QV_SCOPED_GROUP(QvProto)

QV_PROPERTY(QvColor, kStackColor, kElementUnknown)
QV_PROPERTY(QvCoordinate, kStackCoordinate, kElementUnknown)
QV_PROPERTY(QvCoordinate3, kStackCoordinate3, kElementUnknown)
QV_PROPERTY(QvFontStyle, kStackFontStyle, kElementUnknown)
QV_PROPERTY(QvImageTexture, kStackImageTexture, kElementUnknown)
QV_PROPERTY(QvMaterialBinding, kStackMaterialBinding, kElementUnknown)
QV_PROPERTY(QvMaterial, kStackMaterial, kElementUnknown)
QV_PROPERTY(QvNormalBinding, kStackNormalBinding, kElementUnknown)
QV_PROPERTY(QvNormal, kStackNormal, kElementUnknown)
QV_PROPERTY(QvPixelTexture, kStackPixelTexture, kElementUnknown)
QV_PROPERTY(QvShapeHints, kStackShapeHints, kElementUnknown)
QV_PROPERTY(QvTexture2, kStackTexture2, kElementUnknown)
QV_PROPERTY(QvTexture2Transform, kStackTexture2Transformation, kElementUnknown)
QV_PROPERTY(QvTextureCoordinate, kStackTextureCoordinate, kElementUnknown)
QV_PROPERTY(QvTextureCoordinate2, kStackTextureCoordinate2, kElementUnknown)
QV_PROPERTY(QvTextureTransform, kStackTextureTransformation, kElementUnknown)
QV_PROPERTY(QvOrthographicCamera, kStackCamera, kElementOrthographicCamera)
QV_PROPERTY(QvPerspectiveCamera, kStackCamera, kElementPerspectiveCamera)
QV_PROPERTY(QvRotation, kStackTransformation, kElementRotation)
QV_PROPERTY(QvMatrixTransform, kStackTransformation, kElementMatrixTransform)
QV_PROPERTY(QvTranslation, kStackTransformation, kElementTranslation)
QV_PROPERTY(QvScale, kStackTransformation, kElementScale)

QV_TRACED(QvAsciiText)
QV_TRACED(QvCube)
QV_TRACED(QvPointSet)

QV_IGNORED(QvInfo)
QV_IGNORED(QvTimeSensor)
QV_IGNORED(QvTouchSensor)

void QvShape::traverse(QvTraversalState& state) {
  trace_traversal("QvShape");
  state.enterLevel();
  ++g_trace_depth;
  for (size_t i = 0; i < childCount(); ++i)
    if (QvNode* c = child(i)) c->traverse(state);
  for (size_t i = 0; i < childCount(); ++i)
    if (QvNode* c = child(i)) c->toModel(state);
  --g_trace_depth;
  state.leaveLevel();
}
void QvShape::toModel(QvTraversalState&) {}

void QvAppearance::traverse(QvTraversalState& state) {
  trace_traversal("QvAppearance");
  traverse_children(*this, state);
}
void QvAppearance::toModel(QvTraversalState&) {}

void QvInline::traverse(QvTraversalState& state) {
  trace_traversal("QvInline");
  for (size_t i = 0; i < childCount(); ++i) new_object_child(child(i), state);
}
void QvInline::toModel(QvTraversalState&) {}

void QvWWWInline::traverse(QvTraversalState& state) {
  trace_traversal("QvWWWInline");
  for (size_t i = 0; i < childCount(); ++i) new_object_child(child(i), state);
}
void QvWWWInline::toModel(QvTraversalState&) {}

void QvLOD::traverse(QvTraversalState& state) {
  trace_traversal("QvLOD");
  if (childCount() > 0) new_object_child(child(0), state);
}
void QvLOD::toModel(QvTraversalState&) {}

int64_t QvSwitch::traversedIndex() {
  // VRML 2.0 files name the field whichChoice.
  const int32_t w = whichChoice.defaulted() ? whichChild.value : whichChoice.value;
  const auto n = static_cast<int64_t>(childCount());
  // -1 (none in VRML) converts nothing; -3 (all in VRML 1.0) the first child.
  if (w == -3) return n > 0 ? 0 : -1;
  return w >= 0 && w < n ? w : -1;
}

void QvSwitch::traverse(QvTraversalState& state) {
  trace_traversal("QvSwitch");
  const int64_t i = traversedIndex();
  if (i >= 0) new_object_child(child(static_cast<size_t>(i)), state);
}
void QvSwitch::toModel(QvTraversalState&) {}

void QvTransform::traverse(QvTraversalState& state) {
  trace_traversal("QvTransform");
  if (!version2()) {
    property(this, state, kStackTransformation, kElementTransform);
    return;
  }
  state.enterLevel();
  property(this, state, kStackTransformation, kElementTransform);
  traverse_children(*this, state);
  state.leaveLevel();
}
void QvTransform::toModel(QvTraversalState&) {}

void QvTransformSeparator::traverse(QvTraversalState& state) {
  trace_traversal("QvTransformSeparator");
  auto* marker = new QvElement(this, kElementNoOpTransform);
  state.addToStack(kStackTransformation, marker);
  traverse_children(*this, state);
  while (state.top(kStackTransformation) && state.top(kStackTransformation) != marker)
    state.dropTop(kStackTransformation);
}
void QvTransformSeparator::toModel(QvTraversalState&) {}

void QvIndexedFaceSet::traverse(QvTraversalState& state) {
  trace_traversal("QvIndexedFaceSet");
  if (version2())
    traverse_children(*this, state);
  else
    toModel(state);
}
void QvIndexedFaceSet::toModel(QvTraversalState& state) { vrml_face_set_node_to_model(*this, state); }

void QvIndexedLineSet::traverse(QvTraversalState& state) {
  trace_traversal("QvIndexedLineSet");
  if (version2()) traverse_children(*this, state);
}
void QvIndexedLineSet::toModel(QvTraversalState&) {}

#define QV_PRIMITIVE(cls)                                                  \
  void cls::traverse(QvTraversalState&) { trace_traversal(#cls); }         \
  void cls::toModel(QvTraversalState& state) {                             \
    trace_state(state);                                                    \
    vrml_primitive_node_to_model(*this, state);                            \
  }

// A light pushes its element, then records itself.
#define QV_LIGHT(cls, kind)                          \
  void cls::traverse(QvTraversalState& state) {      \
    trace_traversal(#cls);                           \
    property(this, state, kStackLight, kind);        \
    toModel(state);                                  \
  }

QV_PRIMITIVE(QvBox)
QV_PRIMITIVE(QvCone)
QV_PRIMITIVE(QvCylinder)
QV_PRIMITIVE(QvSphere)

QV_LIGHT(QvDirectionalLight, kElementDirectionalLight)
void QvDirectionalLight::toModel(QvTraversalState&) {
  VrmlLightValues v;
  v.target = direction.value;
  v.colour = color.value;
  v.intensity = &intensity.value;
  v.on = &on.value;
  vrml_add_light(kVrmlDirectionalLight, v);
}

QV_LIGHT(QvPointLight, kElementPointLight)
void QvPointLight::toModel(QvTraversalState&) {
  VrmlLightValues v;
  v.position = location.value;
  v.colour = color.value;
  v.intensity = &intensity.value;
  v.on = &on.value;
  v.attenuation = &attenuation.value[0];
  vrml_add_light(kVrmlPointLight, v);
}

QV_LIGHT(QvSpotLight, kElementSpotLight)
void QvSpotLight::toModel(QvTraversalState&) {
  VrmlLightValues v;
  v.position = location.value;
  v.target = direction.value;
  v.colour = color.value;
  v.intensity = &intensity.value;
  v.on = &on.value;
  v.attenuation = &attenuation.value[0];
  const float degrees = static_cast<float>(beamWidth.value * 180.0 / 3.141592654);
  v.spot_angle = &degrees;
  vrml_add_light(kVrmlSpotLight, v);
}
