#include "tools/meshcsg_engine.h"

#include <CGAL/AABB_face_graph_triangle_primitive.h>
#include <CGAL/AABB_traits.h>
#include <CGAL/AABB_tree.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/connected_components.h>
#include <CGAL/Polygon_mesh_processing/corefinement.h>
#include <CGAL/Polygon_mesh_processing/orient_polygon_soup.h>
#include <CGAL/Polygon_mesh_processing/orientation.h>
#include <CGAL/Polygon_mesh_processing/polygon_soup_to_polygon_mesh.h>
#include <CGAL/Polygon_mesh_processing/self_intersections.h>
#include <CGAL/Side_of_triangle_mesh.h>
#include <CGAL/Surface_mesh.h>

#include <array>
#include <exception>
#include <unordered_map>

namespace {

using K = CGAL::Exact_predicates_inexact_constructions_kernel;
using Point = K::Point_3;
using Mesh = CGAL::Surface_mesh<Point>;
using VI = Mesh::Vertex_index;
using FI = Mesh::Face_index;
using EI = Mesh::Edge_index;
using Primitive = CGAL::AABB_face_graph_triangle_primitive<Mesh>;
using Tree = CGAL::AABB_tree<CGAL::AABB_traits<K, Primitive>>;
namespace PMP = CGAL::Polygon_mesh_processing;

// The triangles as a CGAL mesh; triangles with a repeated corner are left out
// and an inconsistently oriented soup is oriented first.
bool to_mesh(const CsgMesh& in, Mesh* m, const char* name, std::string* error) {
  std::vector<Point> points;
  points.reserve(in.points.size() / 3);
  for (std::size_t i = 0; i + 2 < in.points.size(); i += 3)
    points.emplace_back(in.points[i], in.points[i + 1], in.points[i + 2]);
  std::vector<std::array<std::size_t, 3>> polygons;
  polygons.reserve(in.triangle_count());
  for (std::size_t t = 0; t < in.triangle_count(); ++t) {
    const std::array<std::size_t, 3> f{in.tris[3 * t], in.tris[3 * t + 1], in.tris[3 * t + 2]};
    if (f[0] == f[1] || f[1] == f[2] || f[0] == f[2]) continue;
    if (f[0] >= points.size() || f[1] >= points.size() || f[2] >= points.size()) continue;
    polygons.push_back(f);
  }
  if (polygons.empty()) {
    *error = std::string("operand ") + name + " holds no triangles";
    return false;
  }
  if (!PMP::is_polygon_soup_a_polygon_mesh(polygons)) PMP::orient_polygon_soup(points, polygons);
  PMP::polygon_soup_to_polygon_mesh(points, polygons, *m);
  return true;
}

// A closed operand that bounds a volume; *open (when given) is set for an
// operand refused as not closed.
bool to_solid(const CsgMesh& in, Mesh* m, const char* name, std::string* error, bool* open = nullptr) {
  if (!to_mesh(in, m, name, error)) return false;
  const std::string which = std::string("operand ") + name;
  if (!CGAL::is_closed(*m)) {
    if (open) *open = true;
    *error = which + " is not closed";
    return false;
  }
  if (PMP::does_self_intersect(*m)) {
    *error = which + " intersects itself";
    return false;
  }
  if (!PMP::does_bound_a_volume(*m)) {
    *error = which + " does not bound a volume";
    return false;
  }
  return true;
}

// The faces of m that keep says, as an indexed mesh.
template <class Keep>
CsgMesh from_mesh(const Mesh& m, Keep keep) {
  CsgMesh out;
  std::unordered_map<std::size_t, uint32_t> number;
  for (FI f : m.faces()) {
    if (!keep(f)) continue;
    for (VI v : CGAL::vertices_around_face(m.halfedge(f), m)) {
      auto [it, fresh] = number.emplace(static_cast<std::size_t>(v), static_cast<uint32_t>(number.size()));
      if (fresh) {
        const Point& p = m.point(v);
        out.points.push_back(CGAL::to_double(p.x()));
        out.points.push_back(CGAL::to_double(p.y()));
        out.points.push_back(CGAL::to_double(p.z()));
      }
      out.tris.push_back(it->second);
    }
  }
  return out;
}

Point centroid(const Mesh& m, FI f) {
  const auto h = m.halfedge(f);
  return CGAL::centroid(m.point(m.source(h)), m.point(m.target(h)), m.point(m.target(m.next(h))));
}

// Which side of `other` a point lies: true inside (or on it).
struct SideTest {
  const Mesh& other;
  Tree tree;
  bool closed;
  std::unique_ptr<CGAL::Side_of_triangle_mesh<Mesh, K>> side;
  explicit SideTest(const Mesh& o) : other(o), tree(faces(o).first, faces(o).second, o), closed(CGAL::is_closed(o)) {
    tree.accelerate_distance_queries();
    if (closed) side = std::make_unique<CGAL::Side_of_triangle_mesh<Mesh, K>>(o);
  }
  double distance(const Point& p) const { return std::sqrt(CGAL::to_double(tree.squared_distance(p))); }
  bool inside(const Point& p) const {
    if (closed) return (*side)(p) != CGAL::ON_UNBOUNDED_SIDE;
    const auto [q, f] = tree.closest_point_and_primitive(p);
    const K::Vector_3 n = PMP::compute_face_normal(f, other);
    return (p - q) * n <= 0.0;
  }
};

// Sorts the patches of m (cut along the constrained edges) into inside and
// outside of `other`; face_inside receives the answer per face.
void classify(const Mesh& m, const Mesh& other, Mesh::Property_map<EI, bool> constrained,
              double side_tol, std::vector<char>* face_inside) {
  std::vector<std::size_t> component(m.number_of_faces() + m.number_of_removed_faces(), 0);
  auto fcc = CGAL::make_property_map(component);
  const std::size_t n = PMP::connected_components(
      m, fcc, CGAL::parameters::edge_is_constrained_map(constrained));
  SideTest test(other);
  std::vector<double> far(n, -1.0);
  std::vector<FI> pick(n);
  for (FI f : m.faces()) {
    const std::size_t c = component[static_cast<std::size_t>(f)];
    const double d = test.distance(centroid(m, f));
    if (d > far[c]) {
      far[c] = d;
      pick[c] = f;
    }
  }
  std::vector<char> inside(n, 1);
  for (std::size_t c = 0; c < n; ++c)
    if (far[c] > side_tol) inside[c] = test.inside(centroid(m, pick[c])) ? 1 : 0;
  face_inside->assign(component.size(), 0);
  for (FI f : m.faces()) (*face_inside)[static_cast<std::size_t>(f)] = inside[component[static_cast<std::size_t>(f)]];
}

}  // namespace

namespace {

// csg_boolean; *a_open (when given) tells that it failed on an open A.
bool boolean_of(const CsgMesh& a, const CsgMesh& b, CsgOp op, CsgMesh* out, std::string* error,
                bool* a_open = nullptr) {
  try {
    Mesh ma, mb, result;
    if (!to_solid(a, &ma, "A", error, a_open) || !to_solid(b, &mb, "B", error)) return false;
    bool ok = false;
    switch (op) {
      case CsgOp::unite: ok = PMP::corefine_and_compute_union(ma, mb, result); break;
      case CsgOp::a_minus_b: ok = PMP::corefine_and_compute_difference(ma, mb, result); break;
      case CsgOp::b_minus_a: ok = PMP::corefine_and_compute_difference(mb, ma, result); break;
      case CsgOp::intersect: ok = PMP::corefine_and_compute_intersection(ma, mb, result); break;
    }
    if (!ok) {
      *error = "the result is not a valid solid";
      return false;
    }
    *out = from_mesh(result, [](FI) { return true; });
    return true;
  } catch (const std::exception& e) {
    *error = std::string("the boolean failed: ") + e.what();
    return false;
  }
}

}  // namespace

bool csg_boolean(const CsgMesh& a, const CsgMesh& b, CsgOp op, CsgMesh* out, std::string* error) {
  return boolean_of(a, b, op, out, error);
}

bool csg_surface_parts(const CsgMesh& a, const CsgMesh& b, double side_tol, CsgMesh parts[4],
                       std::string* error) {
  try {
    Mesh ma, mb;
    if (!to_mesh(a, &ma, "A", error) || !to_mesh(b, &mb, "B", error)) return false;
    // The corefinement needs operands that do not cross themselves.
    if (PMP::does_self_intersect(ma) || PMP::does_self_intersect(mb)) {
      *error = std::string("operand ") + (PMP::does_self_intersect(ma) ? "A" : "B") + " intersects itself";
      return false;
    }
    auto ca = ma.add_property_map<EI, bool>("e:constrained", false).first;
    auto cb = mb.add_property_map<EI, bool>("e:constrained", false).first;
    PMP::corefine(ma, mb, CGAL::parameters::edge_is_constrained_map(ca),
                  CGAL::parameters::edge_is_constrained_map(cb));
    std::vector<char> a_in, b_in;
    classify(ma, mb, ca, side_tol, &a_in);
    classify(mb, ma, cb, side_tol, &b_in);
    auto in = [](const std::vector<char>& v, bool want) {
      return [&v, want](FI f) { return (v[static_cast<std::size_t>(f)] != 0) == want; };
    };
    parts[0] = from_mesh(ma, in(a_in, false));
    parts[1] = from_mesh(mb, in(b_in, true));
    parts[2] = from_mesh(ma, in(a_in, true));
    parts[3] = from_mesh(mb, in(b_in, false));
    return true;
  } catch (const std::exception& e) {
    *error = std::string("the intersection failed: ") + e.what();
    return false;
  }
}

bool csg_cut(const CsgMesh& a, const CsgMesh& b, double side_tol, CsgMesh parts[4], std::string* error) {
  if (!csg_surface_parts(a, b, side_tol, parts, error)) return false;
  bool a_open = false;
  if (boolean_of(a, b, CsgOp::a_minus_b, &parts[0], error, &a_open))
    return csg_boolean(a, b, CsgOp::intersect, &parts[2], error);
  if (!a_open) return false;
  // An open A (a face of a shell) is cut as a surface: parts 0 and 2 stay its
  // pieces outside and inside B, which must still bound a volume.
  try {
    Mesh mb;
    return to_solid(b, &mb, "B", error);
  } catch (const std::exception& e) {
    *error = std::string("the cut failed: ") + e.what();
    return false;
  }
}
