// What the kernel's march clients share: a standard configuration of the
// marching engine with default callbacks, the span update of patch
// parameters, same-point tests, the removal of coincident positions from a
// traced curve, the least-magnitude periodic difference and step drawing.
#pragma once

struct KernelSurface;
struct MarchCurve;
struct MarchPosition;
struct RefineBound;
struct TerminationPoint;

// Configuration kept between march_configure and march_restore_mode.
struct MarchClientState {
  int n = 0;
  int pref = 0;            // 0-based variable the start tangent points along
  int saved_mode = 0;      // the engine's auto m_peps flag before configuring
  int saved_window = 0;    // the patch window before march_enter_patch_window
  // Bezier trace styles: draw-curve flag, curve colour, draw-polygon flag,
  // polygon colour.
  int trace_styles[4][4] = {{0, 24, 0, 27}, {0, 26, 0, 23}, {0, 22, 0, 20}, {0, 21, 0, 20}};
};

// Initialises the engine for n variables, keeps and clears its auto m_peps
// flag, and installs the default finish, start tangent, position fill and
// same-point test (the second form never wraps variable 0).
void march_configure(int n, int pref);
void march_configure_open_first(int n, int pref);
void march_restore_mode();
void march_enter_patch_window();
void march_leave_patch_window(MarchCurve* curve, void* user);
// Tangent 0 except 1e8 along the preferred variable.
void march_start_direction(TerminationPoint* start, void* user);
void march_output_none(MarchPosition* position, const MarchPosition* previous, void* user);

// Span update of a patch-bordered variable (0-based) with count spans on
// params[0..count]: direction 0 locates value, +1 / -1 steps (periodic
// variables wrap, others stay at the end). Stores the span in current and
// publishes its bounds to the engine.
void march_update_span(int variable, double value, int direction, int count, const double* params,
                       int* current);

// The span update of a variable that is the surface's parameter in
// direction (0 u, 1 v), on its breakpoints and window patch.
void surface_update_span(KernelSurface* s, int direction, int variable, double value, int step);
// Closed (periodic) in direction 0 (u) or 1 (v).
bool surface_closed_in(const KernelSurface* s, int direction);
// The bound of a parameter: the whole range in a closed direction, else open.
RefineBound surface_parameter_bound(const KernelSurface* s, int direction, double tol);

// A surface's point and partial derivatives up to order (1 to 3) at a point,
// in INQ_SURF's layout.
struct SurfaceJet {
  double d[48];
  int order = 1;
  const double* at(int a, int b) const { return d + 3 * ((order + 1) * a + b); }
};
void surface_jet(const KernelSurface* s, double u, double v, int order, SurfaceJet* out);
// The foot rows f = (d . Su, d . Sv) of d = S - q for a fixed q, their
// derivatives by (u, v) into j (jet of order 2; null: none) and second
// derivatives into h[row][p][q] (order 3; null: none).
void surface_foot_rows(const SurfaceJet& s, const double* d, double* f, double (*j)[2], double (*h)[2][2]);

// 1 when x[1..n] and y[1..n] denote the same point within m_eps (m_peps for
// variables flagged kVarPointTol), periodic variables compared across the seam.
int march_same_point(const double* x, const double* y, void* user);
int march_same_point_open_first(const double* x, const double* y, void* user);

// Removes coincident neighbouring positions (knot positions and the last one
// stay); count variables are compared. The curve, or null without positions.
MarchCurve* march_remove_duplicates(MarchCurve* curve, int count);

// The span of a parameter among count unit spans: its integer part, 0 below
// 1 and count - 1 at or above count.
int parameter_span(double p, int count);
// Windows both surfaces on the patches of x[1..4] (u, v on a, u, v on b).
void window_surfaces_at(KernelSurface* a, KernelSurface* b, const double* x);

// The span update of variables 0-3 (u, v on a, u, v on b); others are ignored.
void two_surface_update_span(KernelSurface* a, KernelSurface* b, int variable, double value, int direction);
// The position's contact points a(x[1], x[2]) and b(x[3], x[4]) into its
// solver data 0-2 and 3-5, evaluated with the patch window off.
void two_surface_contacts(const KernelSurface* a, const KernelSurface* b, MarchPosition* position);

// 1 for a surface that keeps Su x Sv as its normal, else -1.
int surface_orientation_sign(const KernelSurface* s);
// Labels a traced curve with its two surfaces, their orientation signs and
// the march's value.
void label_march_result(MarchCurve* curve, KernelSurface* a, KernelSurface* b, double value);

// Puts back, however a march ends, the engine settings the kernel's marches
// change: the patch window, the auto m_peps flag, march_max_step, curvature
// storing and the step factor (march_peps_factor).
class MarchSettingsScope {
 public:
  MarchSettingsScope();
  MarchSettingsScope(const MarchSettingsScope&) = delete;
  MarchSettingsScope& operator=(const MarchSettingsScope&) = delete;
  ~MarchSettingsScope();

 private:
  int window_;
  int auto_peps_;
  double max_step_;
  int curvature_;
  double step_factor_;
};

// a - b as the least-magnitude of d, d + period, d - period (ties: d - period).
double periodic_difference(double a, double b, double period);

// The four Bezier trace styles drawn: curves on, polygons off.
void set_trace_colours();
// Cubic Bernstein values at t into b[0..3].
void bernstein3(double t, double* b);
// The cubic Bezier point of p0..p3 from Bernstein values b.
void bezier_cubic_point(const double* p0, const double* p1, const double* p2, const double* p3, const double* b,
                        double* out);
// Drawing of one cubic Bezier segment in trace style 0..3: its control
// polygon and the curve through its points at k / 11.
void trace_bezier_cubic(const double* p0, const double* p1, const double* p2, const double* p3, int style);

// Drawing of one step of a two-rail march (solver points 0-2 and 3-5).
void trace_march_step(const MarchPosition* previous, const MarchPosition* current);

// The last centre and contacts of a ball's trace drawing.
struct BallTrace {
  double previous[3][3] = {};  // centre, contact on the first surface, on the second
  int have_previous = 0;
};
// Lines from the last centre and contacts to these (colours 24, 21, 26; the
// first call only keeps them), or, with mark, marks of them.
void trace_ball_step(BallTrace* trace, const double* centre, const double* a, const double* b, bool mark);
