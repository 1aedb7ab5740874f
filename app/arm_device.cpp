#include "app/arm_device.h"

#include <wx/app.h>
#include <wx/timer.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "util/parse_number.h"

namespace {

// The blank-separated words of a line.
std::vector<std::string> words_of(const std::string& line) {
  std::vector<std::string> w;
  std::istringstream in(line);
  for (std::string s; in >> s;) w.push_back(s);
  return w;
}

bool int_word(const std::string& s, int* v) {
  int32_t x = 0;
  if (!parse_int(s, &x)) return false;
  *v = x;
  return true;
}

}  // namespace

ArmSimulator::~ArmSimulator() {
  if (timer_) timer_->Stop();
}

bool ArmSimulator::load(const std::filesystem::path& script, std::string* error) {
  std::ifstream in(script, std::ios::binary);
  if (!in) {
    if (error) *error = "cannot read " + script.string();
    return false;
  }
  std::vector<ArmUpdate> updates;
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    const std::vector<std::string> w = words_of(line);
    if (w.empty()) continue;
    bool ok = false;
    if (w.size() == 2) {
      int v = 0;
      ok = int_word(w[1], &v);
      if (w[0] == "start") {
        start_code_ = v;
      } else if (w[0] == "connect") {
        connect_code_ = v;
      } else if (w[0] == "setupdate") {
        setupdate_code_ = v;
      } else if (w[0] == "interval") {
        ok = ok && v > 0 && v <= 60000;
        interval_ms_ = v;
      } else {
        ok = false;
      }
    } else if (w.size() == 5) {
      ArmUpdate u;
      double c[3];
      ok = parse_real(w[0], &c[0]) && parse_real(w[1], &c[1]) && parse_real(w[2], &c[2]) &&
           int_word(w[3], &u.left) && int_word(w[4], &u.right);
      for (int k = 0; k < 3; ++k) u.tip[k] = static_cast<float>(c[k]);
      if (ok) updates.push_back(u);
    }
    if (!ok) {
      if (error) *error = script.string() + ":" + std::to_string(number) + ": " + line;
      return false;
    }
  }
  updates_ = std::move(updates);
  next_ = 0;
  return true;
}

void ArmSimulator::note(const std::string& line) {
  log_.push_back(line);
  if (log_file_.empty()) return;
  std::ofstream out(log_file_, std::ios::app);
  out << line << '\n';
}

int ArmSimulator::start(UpdateSink sink) {
  note("start");
  if (start_code_) return start_code_;
  sink_ = std::move(sink);
  started_ = true;
  return 0;
}

int ArmSimulator::connect(int port_number, int baud_rate) {
  note("connect " + std::to_string(port_number) + " " + std::to_string(baud_rate));
  if (!started_ || connect_code_) return connect_code_ ? connect_code_ : 1;
  connected_ = true;
  return 0;
}

int ArmSimulator::set_update(int mode) {
  note("setupdate " + std::to_string(mode));
  if (!connected_ || setupdate_code_) return setupdate_code_ ? setupdate_code_ : 1;
  sending_ = true;
  if (paced_ && !timer_) {
    timer_ = std::make_unique<wxTimer>();
    timer_->Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
      if (!send_next()) stop_timer();
    });
    timer_->Start(interval_ms_);
  }
  return 0;
}

void ArmSimulator::disconnect() {
  note("disconnect");
  connected_ = false;
  sending_ = false;
  stop_timer();
}

void ArmSimulator::end() {
  note("end");
  started_ = false;
  sending_ = false;
  sink_ = nullptr;
  stop_timer();
}

void ArmSimulator::stop_timer() {
  if (!timer_) return;
  timer_->Stop();
  // The timer may be the caller: it goes after its event.
  wxTimer* t = timer_.release();
  if (wxTheApp) wxTheApp->CallAfter([t] { delete t; });
  else delete t;
}

bool ArmSimulator::send_next() {
  if (!sending_ || next_ >= updates_.size()) return false;
  const ArmUpdate u = updates_[next_++];
  note("update " + std::to_string(next_));
  // The sink may end the device (and drop itself) while it runs.
  const UpdateSink sink = sink_;
  if (sink) sink(u);
  return next_ < updates_.size();
}
