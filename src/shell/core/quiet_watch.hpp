#pragma once
// When the pages have settled on a screen: a navigation, then a stretch with no input and no
// event delivered to them. A screen's first moments build what is never built again (module
// code, the first renders, the first data): once it has settled, that work is garbage. Each
// navigation arms one settling; times are in microseconds of a monotonic clock.
#include <cstdint>
#include <optional>

namespace shell::core {

class QuietWatch {
 public:
  explicit QuietWatch(int64_t quiet_us) : quiet_us_(quiet_us) {}

  // A page moved to another screen (or loaded): it settles `quiet_us` after the last activity.
  void navigated(int64_t now) {
    armed_ = true;
    last_ = now;
  }
  // Input, or an event for a page: the page is in use, its settling is put off.
  void active(int64_t now) { last_ = now; }

  // Empty: nothing to wait for. 0: the pages have settled now (reported once per navigation).
  // Else how much longer to wait before asking again.
  std::optional<int64_t> check(int64_t now) {
    if (!armed_) return std::nullopt;
    const int64_t quiet = now - last_;
    if (quiet < quiet_us_) return quiet_us_ - quiet;
    armed_ = false;
    return 0;
  }

  bool armed() const { return armed_; }

 private:
  const int64_t quiet_us_;
  bool armed_ = false;
  int64_t last_ = 0;
};

}  // namespace shell::core
