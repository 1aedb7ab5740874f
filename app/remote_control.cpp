#include "app/remote_control.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace {

enum class Args { kNone, kText, kInt, kPoint, kDrag, kThree, kColour };

struct Keyword {
  const char* word;
  int code;
  Args args;
};

constexpr Keyword kKeywords[] = {
    {"LOAD", RC_LOAD, Args::kText},
    {"FIT", RC_FIT, Args::kNone},
    {"SPIN", RC_SPIN, Args::kNone},
    {"SPEED", RC_SPEED, Args::kInt},
    {"ROTATE", RC_ROTATE, Args::kDrag},
    {"ZOOM", RC_ZOOM, Args::kDrag},
    {"IN", RC_IN, Args::kNone},
    {"OUT", RC_OUT, Args::kNone},
    {"PAN", RC_PAN, Args::kDrag},
    {"DISTANCE", RC_DISTANCE, Args::kDrag},
    {"POINT", RC_POINT, Args::kPoint},
    {"RADIUS", RC_RADIUS, Args::kThree},
    {"ANGLE", RC_ANGLE, Args::kThree},
    {"VOLUME", RC_VOLUME, Args::kNone},
    {"OK", RC_OK, Args::kNone},
    {"END", RC_END, Args::kNone},
    {"VIEWX", RC_VIEWX, Args::kNone},
    {"VIEWY", RC_VIEWY, Args::kNone},
    {"VIEWZ", RC_VIEWZ, Args::kNone},
    {"VIEW3D", RC_VIEW3D, Args::kNone},
    {"VIEW_MODE", RC_VIEW_MODE, Args::kNone},
    {"RENDER_MODE", RC_RENDER_MODE, Args::kNone},
    {"WIREFRAME", RC_WIREFRAME, Args::kNone},
    {"SHADED", RC_SHADED, Args::kNone},
    {"WIREANDSHADE", RC_WIREANDSHADE, Args::kNone},
    {"MATERIAL", RC_MATERIAL, Args::kText},
    {"COLOR", RC_COLOR, Args::kColour},
    {"JB_SHANK", RC_JB_SHANK, Args::kText},
    {"JB_SETTING", RC_JB_SETTING, Args::kText},
    {"JB_STONE", RC_JB_STONE, Args::kText},
    {"JB_OTHER", RC_JB_OTHER, Args::kText},
    {"JB_START", RC_JB_START, Args::kNone},
    {"JB_FINISH", RC_JB_FINISH, Args::kNone},
    {"JB_BACKGROUND", RC_JB_BACKGROUND, Args::kText},
    {"JB_ENVIRONMENT", RC_JB_ENVIRONMENT, Args::kText},
    {"RAYLUNE_START", RC_RAYLUNE_START, Args::kNone},
    {"RAYLUNE_STOP", RC_RAYLUNE_STOP, Args::kNone},
    {"RAYLUNE_FINISH", RC_RAYLUNE_FINISH, Args::kNone},
    {"STANDBY", RC_STANDBY, Args::kNone},
    {"RAYLUNE_POSTSTART", RC_RAYLUNE_POSTSTART, Args::kNone},
};

// The text after the keyword's blank: leading "<" skipped, up to the next
// "<" or the end, cut at the first ">".
std::string text_argument(const std::string& text) {
  const std::size_t blank = text.find(' ');
  if (blank == std::string::npos) return {};
  std::size_t b = blank + 1;
  while (b < text.size() && text[b] == '<') ++b;
  std::string arg = text.substr(b, text.find('<', b) == std::string::npos
                                       ? std::string::npos
                                       : text.find('<', b) - b);
  const std::size_t gt = arg.find('>');
  if (gt != std::string::npos) arg.resize(gt);
  return arg;
}

// The numbers of a "<%d ...>" pattern scanned from the first "<": the
// count of numbers that matched in order.
int scan_from_lt(const std::string& text, const char* format, int* v) {
  const std::size_t lt = text.find('<');
  if (lt == std::string::npos) return 0;
  const char* s = text.c_str() + lt;
  return std::sscanf(s, format, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
}

// Three floats of the colour, C locale.
bool read_colour(const std::string& text, float rgb[3]) {
  const char* p = text.c_str();
  const char* end = p + text.size();
  for (int i = 0; i < 3; ++i) {
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    const auto r = std::from_chars(p, end, rgb[i]);
    if (r.ec != std::errc()) return false;
    p = r.ptr;
  }
  return true;
}

}  // namespace

std::string remote_fixed(double v, int decimals) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  if (r.ec != std::errc()) return "0";
  return std::string(buf, r.ptr);
}

CRemoteControl::CRemoteControl(RemoteTarget* target, int width, int height, fs::path samples,
                               std::function<void(const std::string&)> log)
    : target_(target),
      width_(width > 0 ? width : 224),
      height_(height > 0 ? height : 168),
      samples_(std::move(samples)),
      log_(std::move(log)) {}

bool CRemoteControl::InScreen(int x, int y) const {
  return x >= 0 && x <= width_ && y >= 0 && y <= height_;
}

int CRemoteControl::ParseInt(const std::string& text, int& n) const {
  int v[6] = {};
  if (scan_from_lt(text, "<%d>", v) != 1) return 0;
  n = v[0];
  return 1;
}

int CRemoteControl::ParsePoint(const std::string& text, int pts[2]) const {
  int v[6] = {};
  if (scan_from_lt(text, "<%d %d>", v) != 2 || !InScreen(v[0], v[1])) return 0;
  pts[0] = v[0];
  pts[1] = v[1];
  return 1;
}

int CRemoteControl::ParseDrag(const std::string& text, int pts[4]) const {
  int v[6] = {};
  if (scan_from_lt(text, "<%d %d> TO <%d %d>", v) != 4) return 0;
  if (!InScreen(v[0], v[1]) || !InScreen(v[2], v[3])) return 0;
  for (int i = 0; i < 4; ++i) pts[i] = v[i];
  return 1;
}

int CRemoteControl::ParseThreePoints(const std::string& text, int pts[6]) const {
  int v[6] = {};
  if (scan_from_lt(text, "<%d %d> <%d %d> <%d %d>", v) != 6) return 0;
  for (int i = 0; i < 3; ++i)
    if (!InScreen(v[2 * i], v[2 * i + 1])) return 0;
  for (int i = 0; i < 6; ++i) pts[i] = v[i];
  return 1;
}

int CRemoteControl::ParseCommand(const std::string& text, int& code, std::string& argument,
                                 int points[6], float colour[3]) const {
  const std::string keyword = text.substr(0, text.find(' '));
  argument.clear();
  const Keyword* k = nullptr;
  for (const Keyword& w : kKeywords)
    if (keyword == w.word) k = &w;
  if (!k) {
    if (text.empty() || text[0] != '<' || !ParseDrag(text, points)) return 0;
    code = RC_DRAG;
    return 1;
  }
  switch (k->args) {
    case Args::kNone:
      break;
    case Args::kText:
    case Args::kColour:
      argument = text_argument(text);
      if (argument.empty()) return 0;
      if (k->args == Args::kColour && !read_colour(argument, colour)) return 0;
      break;
    case Args::kInt:
      if (!ParseInt(text, points[0])) return 0;
      break;
    case Args::kPoint:
      if (!ParsePoint(text, points)) return 0;
      break;
    case Args::kDrag:
      if (!ParseDrag(text, points)) return 0;
      break;
    case Args::kThree:
      if (!ParseThreePoints(text, points)) return 0;
      break;
  }
  code = k->code;
  return 1;
}

fs::path CRemoteControl::LoadPath(const std::string& argument) const {
  const fs::path given(argument);
  if (given.is_absolute()) return given;
  std::error_code ec;
  const fs::path base = fs::weakly_canonical(samples_, ec);
  if (ec) return {};
  const fs::path full = fs::weakly_canonical(base / given, ec);
  if (ec) return {};
  // Inside the folder: every part of the folder's path starts the file's.
  auto b = base.begin();
  auto f = full.begin();
  for (; b != base.end(); ++b, ++f)
    if (f == full.end() || *b != *f) return {};
  if (f == full.end()) return {};
  return full;
}

void CRemoteControl::Halt() {
  if (!target_->has_view()) return;
  target_->RmtSpinStop();
  target_->RmtRayluneFinish();
}

void CRemoteControl::View(int code, int axis) {
  Halt();
  opposite_ = last_view_ == code ? !opposite_ : 0;
  if (target_->has_document()) target_->RemoteView(axis, opposite_);
  last_view_ = code;
}

int CRemoteControl::OnRemoteMessage(const std::string& command, std::string& reply) {
  reply.clear();
  if (command.empty() || !target_) return 0;
  int code = 0;
  std::string argument;
  int pts[6] = {};
  float colour[3] = {};
  if (!ParseCommand(command, code, argument, pts, colour)) return 0;
  const std::string keyword = code == RC_DRAG ? std::string() : command.substr(0, command.find(' '));
  if (log_) log_("REMOTE COMMAND: " + keyword + " " + argument);
  Run(code, argument, pts, colour, reply);
  if (log_) log_("----");
  return 1;
}

void CRemoteControl::Run(int code, const std::string& argument, const int pts[6],
                         const float colour[3], std::string& reply) {
  RemoteTarget& t = *target_;
  const bool view = t.has_view();
  const bool doc = t.has_document();
  auto drag = [&](int kind) {
    if (!view) return;
    if (kind == 6)
      t.RmtZoom(pts[0], pts[1], pts[2], pts[3]);
    else if (kind == 9)
      t.RmtPan(pts[0], pts[1], pts[2], pts[3]);
    else
      t.RmtRotate(pts[0], pts[1], pts[2], pts[3]);
  };
  switch (code) {
    case RC_LOAD: {
      Halt();
      const fs::path path = LoadPath(argument);
      if (path.empty()) {
        if (log_) log_("REMOTE LOAD REFUSED: " + argument);
        break;
      }
      if (!doc) break;
      t.RemoteClearModel();
      t.RemoteOpen(path);
      break;
    }
    case RC_FIT:
      Halt();
      if (doc) t.RemoteFit();
      break;
    case RC_SPIN:
      if (view) {
        t.RmtRayluneFinish();
        if (t.RmtIsSpinning())
          t.RmtSpinStop();
        else
          t.RmtSpinStart();
      }
      last_view_ = RC_VIEW3D;
      break;
    case RC_SPEED:
      if (view) t.RmtSpinSpeed(pts[0]);
      break;
    case RC_ROTATE:
      Halt();
      drag(5);
      last_drag_ = 5;
      last_view_ = RC_VIEW3D;
      break;
    case RC_ZOOM:
      Halt();
      drag(6);
      last_drag_ = 6;
      break;
    case RC_PAN:
      Halt();
      drag(9);
      last_drag_ = 9;
      break;
    case RC_DRAG:
      Halt();
      drag(last_drag_);
      last_view_ = RC_VIEW3D;
      break;
    case RC_IN:
      Halt();
      if (view) t.RmtZoomIn();
      break;
    case RC_OUT:
      Halt();
      if (view) t.RmtZoomOut();
      break;
    case RC_DISTANCE: {
      Halt();
      if (!view) break;
      double d = 0;
      reply = t.RmtDistance(pts[0], pts[1], pts[2], pts[3], d) ? "d: " + remote_fixed(d, 3) : "failed";
      break;
    }
    case RC_POINT: {
      Halt();
      if (!view) break;
      double p[3] = {};
      reply = t.RmtPoint(pts[0], pts[1], p) ? "p:(" + remote_fixed(p[0], 3) + "," +
                                                  remote_fixed(p[1], 3) + "," + remote_fixed(p[2], 3) + ")"
                                            : "failed";
      break;
    }
    case RC_RADIUS: {
      Halt();
      if (!view) break;
      double r = 0, c[3] = {};
      reply = t.RmtRadius(pts, r, c) ? "r: " + remote_fixed(r, 3) + " c:(" + remote_fixed(c[0], 3) + "," +
                                           remote_fixed(c[1], 3) + "," + remote_fixed(c[2], 3) + ")"
                                     : "failed";
      break;
    }
    case RC_ANGLE: {
      Halt();
      if (!view) break;
      double a = 0;
      reply = t.RmtAngle(pts, a) ? "a: " + remote_fixed(a, 3) + " degrees" : "failed";
      break;
    }
    case RC_VOLUME:
      Halt();
      if (view) t.RmtVolume();
      break;
    case RC_OK:
      Halt();
      if (doc) t.RemoteOk();
      break;
    case RC_END:
      Halt();
      if (doc) t.RemoteEnd();
      break;
    case RC_VIEWX: View(RC_VIEWX, 0); break;
    case RC_VIEWY: View(RC_VIEWY, 1); break;
    case RC_VIEWZ: View(RC_VIEWZ, 2); break;
    case RC_VIEW3D: View(RC_VIEW3D, 3); break;
    case RC_VIEW_MODE:
      Halt();
      if (doc) t.RemoteSceneMode(1);
      break;
    case RC_RENDER_MODE:
      Halt();
      if (doc) t.RemoteSceneMode(2);
      break;
    case RC_WIREFRAME:
    case RC_SHADED:
    case RC_WIREANDSHADE:
      Halt();
      if (doc) t.RemoteShading(code != RC_WIREFRAME, code != RC_SHADED);
      break;
    case RC_MATERIAL:
      Halt();
      if (doc) t.RemoteMaterial(argument);
      break;
    case RC_COLOR: {
      if (log_)
        log_(remote_fixed(colour[0], 6) + " " + remote_fixed(colour[1], 6) + " " + remote_fixed(colour[2], 6));
      Halt();
      if (doc) t.RemoteColour(colour);
      break;
    }
    case RC_JB_SHANK:
    case RC_JB_SETTING:
    case RC_JB_STONE:
    case RC_JB_OTHER:
    case RC_JB_START:
    case RC_JB_FINISH:
    case RC_JB_BACKGROUND:
    case RC_JB_ENVIRONMENT:
      Halt();
      if (doc) t.RemoteItem(code, argument);
      break;
    case RC_RAYLUNE_START:
      if (!view) break;
      t.RmtSpinStop();
      // The ray tracer starts after this request's reply.
      t.PostCommand("RAYLUNE_POSTSTART");
      break;
    case RC_RAYLUNE_STOP:
      if (!view) break;
      t.RmtSpinStop();
      t.RmtRayluneStop();
      break;
    case RC_RAYLUNE_FINISH:
      Halt();
      break;
    case RC_STANDBY:
      Halt();
      break;
    case RC_RAYLUNE_POSTSTART:
      if (view) t.RmtRayluneStart();
      break;
    default:
      break;
  }
}
