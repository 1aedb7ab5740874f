// The built-in node classes: fields in declaration order, defaults and enum
// types. The first instance of a class fills its field table.
#include "vrml/vrml_nodes.h"

#include <initializer_list>
#include <utility>

namespace {

template <size_t N>
void set(float (&v)[N], std::initializer_list<float> values) {
  size_t i = 0;
  for (float x : values) v[i++] = x;
}

void set_identity(QvSFMatrix& m) {
  for (int i = 0; i < 16; ++i) m.value[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

// Declares an enum type's values, once per class.
void declare_enum(QvNodeClass& c, const char* type,
                  std::initializer_list<std::pair<const char*, int32_t>> values) {
  if (!c.declaring) return;
  for (const auto& [name, value] : values) c.table.declareEnumValue(type, name, value);
}

// A coordinate list's one field, "point", and its default.
template <class N>
void declare_points(N* node, std::initializer_list<float> first) {
  QvNodeClass& c = N::nodeClass();
  c.begin();
  qv_add_field<&N::point>(c, node, "point");
  node->point.setValues(first);
}

// A binding's one field, "value", of the enum type "Binding".
template <class N>
void declare_binding(N* node) {
  QvNodeClass& c = N::nodeClass();
  c.begin();
  qv_add_field<&N::value>(c, node, "value");
  declare_enum(c, "Binding",
               {{"DEFAULT", 0}, {"OVERALL", 1}, {"PER_PART", 2}, {"PER_PART_INDEXED", 3},
                {"PER_FACE", 4}, {"PER_FACE_INDEXED", 5}, {"PER_VERTEX", 6},
                {"PER_VERTEX_INDEXED", 7}});
  node->value.setEnumType(c.table.enumType("Binding"));
  node->value.value = 0;
}

}  // namespace

template <class N>
void QvAnchorFields::declareAnchorFields(N* node) {
  QvNodeClass& c = N::nodeClass();
  c.begin();
  qv_add_field<&N::name>(c, node, "name");
  qv_add_field<&N::description>(c, node, "description");
  qv_add_field<&N::map>(c, node, "map");
  qv_add_field<&N::parameter>(c, node, "parameter");
  qv_add_field<&N::url>(c, node, "url");
  qv_add_field<&N::bboxCenter>(c, node, "bboxCenter");
  qv_add_field<&N::bboxSize>(c, node, "bboxSize");
  node->bboxSize.value[0] = node->bboxSize.value[1] = node->bboxSize.value[2] = -1;
  declare_enum(c, "Map", {{"NONE", 0}, {"POINT", 1}});
  node->map.setEnumType(c.table.enumType("Map"));
  node->map.value = 0;
}

#define QV_NODE_SOURCE(cls)                                   \
  QvNodeClass& cls::nodeClass() {                             \
    static QvNodeClass* c = new QvNodeClass;                  \
    return *c;                                                \
  }                                                           \
  QvFieldTable* cls::fieldTable() { return &nodeClass().table; }

QV_NODE_SOURCE(QvGroup)

QvGroup::QvGroup() {
  QvNodeClass& c = nodeClass();
  c.begin();
  qv_add_field<&QvGroup::bboxCenter>(c, this, "bboxCenter");
  qv_add_field<&QvGroup::bboxSize>(c, this, "bboxSize");
  set(bboxCenter.value, {0, 0, 0});
  set(bboxSize.value, {-1, -1, -1});
}

QV_NODE_SOURCE(QvSeparator)

QvSeparator::QvSeparator() {
  QvNodeClass& c = nodeClass();
  c.begin();
  qv_add_field<&QvSeparator::renderCulling>(c, this, "renderCulling");
  declare_enum(c, "CullEnabled", {{"ON", 1}, {"OFF", 0}, {"AUTO", 2}});
  renderCulling.setEnumType(c.table.enumType("CullEnabled"));
  renderCulling.value = 2;
}

QV_NODE_SOURCE(QvTransformSeparator)

QvTransformSeparator::QvTransformSeparator() {
  QvNodeClass& c = nodeClass();
  c.begin();
}

QV_NODE_SOURCE(QvSwitch)

QvSwitch::QvSwitch() {
  QvNodeClass& c = nodeClass();
  c.begin();
  qv_add_field<&QvSwitch::whichChild>(c, this, "whichChild");
  qv_add_field<&QvSwitch::whichChoice>(c, this, "whichChoice");
  whichChild.value = -1;
  whichChoice.value = -1;
}

QV_NODE_SOURCE(QvLOD)

QvLOD::QvLOD() {
  QvNodeClass& c = nodeClass();
  c.begin();
  qv_add_field<&QvLOD::range>(c, this, "range");
  qv_add_field<&QvLOD::center>(c, this, "center");
  range.resize(0);
  set(center.value, {0, 0, 0});
}

QV_NODE_SOURCE(QvInline)

QvInline::QvInline() {
  QvNodeClass& c = nodeClass();
  c.begin();
  qv_add_field<&QvInline::url>(c, this, "url");
  qv_add_field<&QvInline::bboxCenter>(c, this, "bboxCenter");
  qv_add_field<&QvInline::bboxSize>(c, this, "bboxSize");
  set(bboxCenter.value, {0, 0, 0});
  set(bboxSize.value, {-1, -1, -1});
}

QV_NODE_SOURCE(QvWWWAnchor)

QvWWWAnchor::QvWWWAnchor() { declareAnchorFields(this); }

QV_NODE_SOURCE(QvAnchor)

QvAnchor::QvAnchor() { declareAnchorFields(this); }

QV_NODE_SOURCE(QvCollision)

QvCollision::QvCollision() {
  QvNodeClass& c = nodeClass();
  c.begin();
  qv_add_field<&QvCollision::bboxCenter>(c, this, "bboxCenter");
  qv_add_field<&QvCollision::bboxSize>(c, this, "bboxSize");
  qv_add_field<&QvCollision::collide>(c, this, "collide");
  set(bboxCenter.value, {0, 0, 0});
  set(bboxSize.value, {-1, -1, -1});
  collide.value = 1;
}

QV_NODE_SOURCE(QvBillboard)

QvBillboard::QvBillboard() {
  QvNodeClass& c = nodeClass();
  c.begin();
  qv_add_field<&QvBillboard::axisOfRotation>(c, this, "axisOfRotation");
  qv_add_field<&QvBillboard::bboxCenter>(c, this, "bboxCenter");
  qv_add_field<&QvBillboard::bboxSize>(c, this, "bboxSize");
  set(axisOfRotation.value, {0, 1, 0});
  set(bboxCenter.value, {0, 0, 0});
  set(bboxSize.value, {-1, -1, -1});
}

QV_NODE_SOURCE(QvWWWInline)

QvWWWInline::QvWWWInline() {
  QvNodeClass& c = nodeClass();
  c.begin();
  qv_add_field<&QvWWWInline::name>(c, this, "name");
  qv_add_field<&QvWWWInline::bboxSize>(c, this, "bboxSize");
  qv_add_field<&QvWWWInline::bboxCenter>(c, this, "bboxCenter");
  set(bboxSize.value, {-1, -1, -1});
  set(bboxCenter.value, {0, 0, 0});
}

QV_NODE_SOURCE(QvProto)

QvProto::QvProto() {
  QvNodeClass& c = nodeClass();
  c.begin();
  qv_add_field<&QvProto::bboxCenter>(c, this, "bboxCenter");
  qv_add_field<&QvProto::bboxSize>(c, this, "bboxSize");
  set(bboxCenter.value, {0, 0, 0});
  set(bboxSize.value, {-1, -1, -1});
}

QV_NODE_SOURCE(QvTransform)

QvTransform::QvTransform() {
  QvNodeClass& c = nodeClass();
  c.begin();
  qv_add_field<&QvTransform::translation>(c, this, "translation");
  qv_add_field<&QvTransform::rotation>(c, this, "rotation");
  qv_add_field<&QvTransform::scaleFactor>(c, this, "scaleFactor");
  qv_add_field<&QvTransform::scaleOrientation>(c, this, "scaleOrientation");
  qv_add_field<&QvTransform::center>(c, this, "center");
  qv_add_field<&QvTransform::scale>(c, this, "scale");
  qv_add_field<&QvTransform::bboxCenter>(c, this, "bboxCenter");
  qv_add_field<&QvTransform::bboxSize>(c, this, "bboxSize");
  set(translation.value, {0, 0, 0});
  set(rotation.value, {0, 0, 1, 0});
  set(scaleFactor.value, {1, 1, 1});
  set(scaleOrientation.value, {0, 0, 1, 0});
  set(center.value, {0, 0, 0});
  set(scale.value, {1, 1, 1});
  set(bboxCenter.value, {0, 0, 0});
  set(bboxSize.value, {-1, -1, -1});
}

QV_NODE_SOURCE(QvTranslation)

QvTranslation::QvTranslation() {
  QvNodeClass& c = nodeClass();
  c.begin();
  qv_add_field<&QvTranslation::translation>(c, this, "translation");
  set(translation.value, {0, 0, 0});
}

QV_NODE_SOURCE(QvRotation)

QvRotation::QvRotation() {
  QvNodeClass& c = nodeClass();
  c.begin();
  qv_add_field<&QvRotation::rotation>(c, this, "rotation");
  set(rotation.value, {0, 0, 1, 0});
}

QV_NODE_SOURCE(QvScale)

QvScale::QvScale() {
  QvNodeClass& c = nodeClass();
  c.begin();
  qv_add_field<&QvScale::scaleFactor>(c, this, "scaleFactor");
  set(scaleFactor.value, {1, 1, 1});
}

QV_NODE_SOURCE(QvMatrixTransform)

QvMatrixTransform::QvMatrixTransform() {
  QvNodeClass& c = nodeClass();
  c.begin();
  qv_add_field<&QvMatrixTransform::matrix>(c, this, "matrix");
  set_identity(matrix);
}

QV_NODE_SOURCE(QvShape)

QvShape::QvShape() {
  QvNodeClass& c = nodeClass();
  c.begin();
}

QV_NODE_SOURCE(QvBox)

QvBox::QvBox() {
  QvNodeClass& c = nodeClass();
  c.begin();
  qv_add_field<&QvBox::size>(c, this, "size");
  set(size.value, {2, 2, 2});
}

QV_NODE_SOURCE(QvCube)

QvCube::QvCube() {
  QvNodeClass& c = nodeClass();
  c.begin();
  qv_add_field<&QvCube::width>(c, this, "width");
  qv_add_field<&QvCube::height>(c, this, "height");
  qv_add_field<&QvCube::depth>(c, this, "depth");
  width.value = 2;
  height.value = 2;
  depth.value = 2;
}

QV_NODE_SOURCE(QvSphere)

QvSphere::QvSphere() {
  QvNodeClass& c = nodeClass();
  c.begin();
  qv_add_field<&QvSphere::radius>(c, this, "radius");
  radius.value = 1;
}

QV_NODE_SOURCE(QvCone)

QvCone::QvCone() {
  QvNodeClass& c = nodeClass();
  c.begin();
  qv_add_field<&QvCone::parts>(c, this, "parts");
  qv_add_field<&QvCone::bottomRadius>(c, this, "bottomRadius");
  qv_add_field<&QvCone::height>(c, this, "height");
  qv_add_field<&QvCone::side>(c, this, "side");
  qv_add_field<&QvCone::bottom>(c, this, "bottom");
  bottomRadius.value = 1;
  height.value = 2;
  side.value = 1;
  bottom.value = 1;
  declare_enum(c, "Part", {{"SIDES", 1}, {"BOTTOM", 2}, {"ALL", 3}});
  parts.setEnumType(c.table.enumType("Part"));
  parts.value = 3;
}

QV_NODE_SOURCE(QvCylinder)

QvCylinder::QvCylinder() {
  QvNodeClass& c = nodeClass();
  c.begin();
  qv_add_field<&QvCylinder::parts>(c, this, "parts");
  qv_add_field<&QvCylinder::radius>(c, this, "radius");
  qv_add_field<&QvCylinder::height>(c, this, "height");
  qv_add_field<&QvCylinder::bottom>(c, this, "bottom");
  qv_add_field<&QvCylinder::side>(c, this, "side");
  qv_add_field<&QvCylinder::top>(c, this, "top");
  radius.value = 1;
  height.value = 2;
  bottom.value = 1;
  side.value = 1;
  top.value = 1;
  declare_enum(c, "Part", {{"SIDES", 1}, {"TOP", 2}, {"BOTTOM", 4}, {"ALL", 7}});
  parts.setEnumType(c.table.enumType("Part"));
  parts.value = 7;
}

QV_NODE_SOURCE(QvAsciiText)

QvAsciiText::QvAsciiText() {
  QvNodeClass& c = nodeClass();
  c.begin();
  qv_add_field<&QvAsciiText::string>(c, this, "string");
  qv_add_field<&QvAsciiText::spacing>(c, this, "spacing");
  qv_add_field<&QvAsciiText::justification>(c, this, "justification");
  qv_add_field<&QvAsciiText::width>(c, this, "width");
  spacing.value = 1;
  width.setValues({0});
  declare_enum(c, "Justification", {{"LEFT", 0}, {"CENTER", 1}, {"RIGHT", 2}});
  justification.setEnumType(c.table.enumType("Justification"));
  justification.value = 0;
}

QV_NODE_SOURCE(QvIndexedFaceSet)

QvIndexedFaceSet::QvIndexedFaceSet() {
  QvNodeClass& c = nodeClass();
  c.begin();
  qv_add_field<&QvIndexedFaceSet::coordIndex>(c, this, "coordIndex");
  qv_add_field<&QvIndexedFaceSet::normalIndex>(c, this, "normalIndex");
  qv_add_field<&QvIndexedFaceSet::materialIndex>(c, this, "materialIndex");
  qv_add_field<&QvIndexedFaceSet::textureCoordIndex>(c, this, "textureCoordIndex");
  qv_add_field<&QvIndexedFaceSet::ccw>(c, this, "ccw");
  qv_add_field<&QvIndexedFaceSet::colorIndex>(c, this, "colorIndex");
  qv_add_field<&QvIndexedFaceSet::colorPerVertex>(c, this, "colorPerVertex");
  qv_add_field<&QvIndexedFaceSet::convex>(c, this, "convex");
  qv_add_field<&QvIndexedFaceSet::creaseAngle>(c, this, "creaseAngle");
  qv_add_field<&QvIndexedFaceSet::normalPerVertex>(c, this, "normalPerVertex");
  qv_add_field<&QvIndexedFaceSet::solid>(c, this, "solid");
  qv_add_field<&QvIndexedFaceSet::texCoordIndex>(c, this, "texCoordIndex");
  coordIndex.setValues({0});
  normalIndex.setValues({-1});
  materialIndex.setValues({-1});
  textureCoordIndex.setValues({-1});
  ccw.value = 1;
  colorIndex.resize(0);
  colorPerVertex.value = 1;
  convex.value = 1;
  creaseAngle.value = 0;
  normalPerVertex.value = 1;
  solid.value = 1;
  texCoordIndex.resize(0);
}

QV_NODE_SOURCE(QvIndexedLineSet)

QvIndexedLineSet::QvIndexedLineSet() {
  QvNodeClass& c = nodeClass();
  c.begin();
  qv_add_field<&QvIndexedLineSet::coordIndex>(c, this, "coordIndex");
  qv_add_field<&QvIndexedLineSet::materialIndex>(c, this, "materialIndex");
  qv_add_field<&QvIndexedLineSet::normalIndex>(c, this, "normalIndex");
  qv_add_field<&QvIndexedLineSet::textureCoordIndex>(c, this, "textureCoordIndex");
  qv_add_field<&QvIndexedLineSet::colorIndex>(c, this, "colorIndex");
  qv_add_field<&QvIndexedLineSet::colorPerVertex>(c, this, "colorPerVertex");
  coordIndex.setValues({0});
  materialIndex.setValues({-1});
  normalIndex.setValues({-1});
  textureCoordIndex.setValues({-1});
  colorIndex.setValues({0});
  colorPerVertex.value = 1;
}

QV_NODE_SOURCE(QvPointSet)

QvPointSet::QvPointSet() {
  QvNodeClass& c = nodeClass();
  c.begin();
  qv_add_field<&QvPointSet::startIndex>(c, this, "startIndex");
  qv_add_field<&QvPointSet::numPoints>(c, this, "numPoints");
  startIndex.value = 0;
  numPoints.value = -1;
}

QV_NODE_SOURCE(QvCoordinate3)

QvCoordinate3::QvCoordinate3() { declare_points(this, {0, 0, 0}); }

QV_NODE_SOURCE(QvCoordinate)

QvCoordinate::QvCoordinate() { declare_points(this, {0, 0, 0}); }

QV_NODE_SOURCE(QvNormal)

QvNormal::QvNormal() {
  QvNodeClass& c = nodeClass();
  c.begin();
  qv_add_field<&QvNormal::vector>(c, this, "vector");
  vector.setValues({0, 0, 1});
}

QV_NODE_SOURCE(QvColor)

QvColor::QvColor() {
  QvNodeClass& c = nodeClass();
  c.begin();
  qv_add_field<&QvColor::color>(c, this, "color");
  color.setValues({0, 0, 0});
}

QV_NODE_SOURCE(QvTextureCoordinate2)

QvTextureCoordinate2::QvTextureCoordinate2() { declare_points(this, {0, 0}); }

QV_NODE_SOURCE(QvTextureCoordinate)

QvTextureCoordinate::QvTextureCoordinate() { declare_points(this, {0, 0}); }

QV_NODE_SOURCE(QvNormalBinding)

QvNormalBinding::QvNormalBinding() { declare_binding(this); }

QV_NODE_SOURCE(QvMaterialBinding)

QvMaterialBinding::QvMaterialBinding() { declare_binding(this); }

QV_NODE_SOURCE(QvShapeHints)

QvShapeHints::QvShapeHints() {
  QvNodeClass& c = nodeClass();
  c.begin();
  qv_add_field<&QvShapeHints::vertexOrdering>(c, this, "vertexOrdering");
  qv_add_field<&QvShapeHints::shapeType>(c, this, "shapeType");
  qv_add_field<&QvShapeHints::faceType>(c, this, "faceType");
  qv_add_field<&QvShapeHints::creaseAngle>(c, this, "creaseAngle");
  creaseAngle.value = 0.5f;
  declare_enum(c, "VertexOrdering", {{"UNKNOWN_ORDERING", 0}, {"CLOCKWISE", 1}, {"COUNTERCLOCKWISE", 2}});
  declare_enum(c, "ShapeType", {{"UNKNOWN_SHAPE_TYPE", 0}, {"SOLID", 1}});
  declare_enum(c, "FaceType", {{"UNKNOWN_FACE_TYPE", 0}, {"CONVEX", 1}});
  vertexOrdering.setEnumType(c.table.enumType("VertexOrdering"));
  vertexOrdering.value = 0;
  shapeType.setEnumType(c.table.enumType("ShapeType"));
  shapeType.value = 0;
  faceType.setEnumType(c.table.enumType("FaceType"));
  faceType.value = 1;
}

QV_NODE_SOURCE(QvAppearance)

QvAppearance::QvAppearance() {
  QvNodeClass& c = nodeClass();
  c.begin();
}

QV_NODE_SOURCE(QvMaterial)

QvMaterial::QvMaterial() {
  QvNodeClass& c = nodeClass();
  c.begin();
  qv_add_field<&QvMaterial::ambientColor>(c, this, "ambientColor");
  qv_add_field<&QvMaterial::diffuseColor>(c, this, "diffuseColor");
  qv_add_field<&QvMaterial::specularColor>(c, this, "specularColor");
  qv_add_field<&QvMaterial::emissiveColor>(c, this, "emissiveColor");
  qv_add_field<&QvMaterial::shininess>(c, this, "shininess");
  qv_add_field<&QvMaterial::transparency>(c, this, "transparency");
  qv_add_field<&QvMaterial::ambientIntensity>(c, this, "ambientIntensity");
  set(ambientColor.value, {0.2f, 0.2f, 0.2f});
  set(diffuseColor.value, {0.8f, 0.8f, 0.8f});
  set(specularColor.value, {0, 0, 0});
  set(emissiveColor.value, {0, 0, 0});
  shininess.value = 0.2f;
  transparency.value = 0;
  ambientIntensity.value = 0.2f;
}

QV_NODE_SOURCE(QvTexture2)

QvTexture2::QvTexture2() {
  QvNodeClass& c = nodeClass();
  c.begin();
  qv_add_field<&QvTexture2::filename>(c, this, "filename");
  qv_add_field<&QvTexture2::image>(c, this, "image");
  qv_add_field<&QvTexture2::wrapS>(c, this, "wrapS");
  qv_add_field<&QvTexture2::wrapT>(c, this, "wrapT");
  declare_enum(c, "Wrap", {{"REPEAT", 0}, {"CLAMP", 1}});
  wrapS.setEnumType(c.table.enumType("Wrap"));
  wrapS.value = 0;
  wrapT.setEnumType(c.table.enumType("Wrap"));
  wrapT.value = 0;
}

QV_NODE_SOURCE(QvImageTexture)

QvImageTexture::QvImageTexture() {
  QvNodeClass& c = nodeClass();
  c.begin();
  qv_add_field<&QvImageTexture::url>(c, this, "url");
  qv_add_field<&QvImageTexture::repeatS>(c, this, "repeatS");
  qv_add_field<&QvImageTexture::repeatT>(c, this, "repeatT");
  repeatS.value = 1;
  repeatT.value = 1;
}

QV_NODE_SOURCE(QvPixelTexture)

QvPixelTexture::QvPixelTexture() {
  QvNodeClass& c = nodeClass();
  c.begin();
  qv_add_field<&QvPixelTexture::image>(c, this, "image");
  qv_add_field<&QvPixelTexture::repeatS>(c, this, "repeatS");
  qv_add_field<&QvPixelTexture::repeatT>(c, this, "repeatT");
  repeatS.value = 1;
  repeatT.value = 1;
}

QV_NODE_SOURCE(QvTexture2Transform)

QvTexture2Transform::QvTexture2Transform() {
  QvNodeClass& c = nodeClass();
  c.begin();
  qv_add_field<&QvTexture2Transform::translation>(c, this, "translation");
  qv_add_field<&QvTexture2Transform::rotation>(c, this, "rotation");
  qv_add_field<&QvTexture2Transform::scaleFactor>(c, this, "scaleFactor");
  qv_add_field<&QvTexture2Transform::center>(c, this, "center");
  set(translation.value, {0, 0});
  rotation.value = 0;
  set(scaleFactor.value, {1, 1});
  set(center.value, {0, 0});
}

QV_NODE_SOURCE(QvTextureTransform)

QvTextureTransform::QvTextureTransform() {
  QvNodeClass& c = nodeClass();
  c.begin();
  qv_add_field<&QvTextureTransform::translation>(c, this, "translation");
  qv_add_field<&QvTextureTransform::rotation>(c, this, "rotation");
  qv_add_field<&QvTextureTransform::scale>(c, this, "scale");
  qv_add_field<&QvTextureTransform::center>(c, this, "center");
  set(translation.value, {0, 0});
  rotation.value = 0;
  set(scale.value, {1, 1});
  set(center.value, {0, 0});
}

QV_NODE_SOURCE(QvFontStyle)

QvFontStyle::QvFontStyle() {
  QvNodeClass& c = nodeClass();
  c.begin();
  qv_add_field<&QvFontStyle::size>(c, this, "size");
  qv_add_field<&QvFontStyle::family>(c, this, "family");
  qv_add_field<&QvFontStyle::style>(c, this, "style");
  qv_add_field<&QvFontStyle::horizontal>(c, this, "horizontal");
  qv_add_field<&QvFontStyle::justify>(c, this, "justify");
  qv_add_field<&QvFontStyle::language>(c, this, "language");
  qv_add_field<&QvFontStyle::leftToRight>(c, this, "leftToRight");
  qv_add_field<&QvFontStyle::spacing>(c, this, "spacing");
  qv_add_field<&QvFontStyle::topToBottom>(c, this, "topToBottom");
  size.value = 10;
  horizontal.value = 1;
  justify.values[0].assign("BEGIN");
  leftToRight.value = 1;
  spacing.value = 1;
  topToBottom.value = 1;
  declare_enum(c, "Family", {{"SERIF", 0}, {"SANS", 1}, {"TYPEWRITER", 2}});
  declare_enum(c, "Style", {{"NONE", 0}, {"BOLD", 1}, {"ITALIC", 2}});
  family.setEnumType(c.table.enumType("Family"));
  family.value = 0;
  style.setEnumType(c.table.enumType("Style"));
  style.value = 0;
}

QV_NODE_SOURCE(QvDirectionalLight)

QvDirectionalLight::QvDirectionalLight() {
  QvNodeClass& c = nodeClass();
  c.begin();
  qv_add_field<&QvDirectionalLight::on>(c, this, "on");
  qv_add_field<&QvDirectionalLight::intensity>(c, this, "intensity");
  qv_add_field<&QvDirectionalLight::color>(c, this, "color");
  qv_add_field<&QvDirectionalLight::direction>(c, this, "direction");
  qv_add_field<&QvDirectionalLight::ambientIntensity>(c, this, "ambientIntensity");
  on.value = 1;
  intensity.value = 1;
  set(color.value, {1, 1, 1});
  set(direction.value, {0, 0, -1});
  ambientIntensity.value = 0;
}

QV_NODE_SOURCE(QvPointLight)

QvPointLight::QvPointLight() {
  QvNodeClass& c = nodeClass();
  c.begin();
  qv_add_field<&QvPointLight::on>(c, this, "on");
  qv_add_field<&QvPointLight::intensity>(c, this, "intensity");
  qv_add_field<&QvPointLight::color>(c, this, "color");
  qv_add_field<&QvPointLight::location>(c, this, "location");
  qv_add_field<&QvPointLight::ambientIntensity>(c, this, "ambientIntensity");
  qv_add_field<&QvPointLight::attenuation>(c, this, "attenuation");
  qv_add_field<&QvPointLight::radius>(c, this, "radius");
  on.value = 1;
  intensity.value = 1;
  set(color.value, {1, 1, 1});
  set(location.value, {0, 0, 1});
  ambientIntensity.value = 0;
  set(attenuation.value, {1, 0, 0});
  radius.value = 100;
}

QV_NODE_SOURCE(QvSpotLight)

QvSpotLight::QvSpotLight() {
  QvNodeClass& c = nodeClass();
  c.begin();
  qv_add_field<&QvSpotLight::on>(c, this, "on");
  qv_add_field<&QvSpotLight::intensity>(c, this, "intensity");
  qv_add_field<&QvSpotLight::color>(c, this, "color");
  qv_add_field<&QvSpotLight::location>(c, this, "location");
  qv_add_field<&QvSpotLight::direction>(c, this, "direction");
  qv_add_field<&QvSpotLight::dropOffRate>(c, this, "dropOffRate");
  qv_add_field<&QvSpotLight::cutOffAngle>(c, this, "cutOffAngle");
  qv_add_field<&QvSpotLight::ambientIntensity>(c, this, "ambientIntensity");
  qv_add_field<&QvSpotLight::attenuation>(c, this, "attenuation");
  qv_add_field<&QvSpotLight::beamWidth>(c, this, "beamWidth");
  qv_add_field<&QvSpotLight::radius>(c, this, "radius");
  on.value = 1;
  intensity.value = 1;
  set(color.value, {1, 1, 1});
  set(location.value, {0, 0, 1});
  set(direction.value, {0, 0, -1});
  dropOffRate.value = 0;
  cutOffAngle.value = 0.785f;
  ambientIntensity.value = 0;
  set(attenuation.value, {1, 0, 0});
  beamWidth.value = 1.570796f;
  radius.value = 100;
}

QV_NODE_SOURCE(QvPerspectiveCamera)

QvPerspectiveCamera::QvPerspectiveCamera() {
  QvNodeClass& c = nodeClass();
  c.begin();
  qv_add_field<&QvPerspectiveCamera::position>(c, this, "position");
  qv_add_field<&QvPerspectiveCamera::orientation>(c, this, "orientation");
  qv_add_field<&QvPerspectiveCamera::focalDistance>(c, this, "focalDistance");
  qv_add_field<&QvPerspectiveCamera::heightAngle>(c, this, "heightAngle");
  set(position.value, {0, 0, 1});
  set(orientation.value, {0, 0, 1, 0});
  focalDistance.value = 5;
  heightAngle.value = 0.785f;
}

QV_NODE_SOURCE(QvOrthographicCamera)

QvOrthographicCamera::QvOrthographicCamera() {
  QvNodeClass& c = nodeClass();
  c.begin();
  qv_add_field<&QvOrthographicCamera::position>(c, this, "position");
  qv_add_field<&QvOrthographicCamera::orientation>(c, this, "orientation");
  qv_add_field<&QvOrthographicCamera::focalDistance>(c, this, "focalDistance");
  qv_add_field<&QvOrthographicCamera::height>(c, this, "height");
  set(position.value, {0, 0, 1});
  set(orientation.value, {0, 0, 1, 0});
  focalDistance.value = 5;
  height.value = 2;
}

QV_NODE_SOURCE(QvInfo)

QvInfo::QvInfo() {
  QvNodeClass& c = nodeClass();
  c.begin();
  qv_add_field<&QvInfo::string>(c, this, "string");
  string.value.assign("<Undefined info>");
}

QV_NODE_SOURCE(QvTimeSensor)

QvTimeSensor::QvTimeSensor() {
  QvNodeClass& c = nodeClass();
  c.begin();
  qv_add_field<&QvTimeSensor::cycleInterval>(c, this, "cycleInterval");
  qv_add_field<&QvTimeSensor::enabled>(c, this, "enabled");
  qv_add_field<&QvTimeSensor::loop>(c, this, "loop");
  qv_add_field<&QvTimeSensor::startTime>(c, this, "startTime");
  qv_add_field<&QvTimeSensor::stopTime>(c, this, "stopTime");
  cycleInterval.value = 1;
  enabled.value = 1;
  loop.value = 0;
  startTime.value = 0;
  stopTime.value = 0;
}

QV_NODE_SOURCE(QvTouchSensor)

QvTouchSensor::QvTouchSensor() {
  QvNodeClass& c = nodeClass();
  c.begin();
  qv_add_field<&QvTouchSensor::enabled>(c, this, "enabled");
  enabled.value = 1;
}

