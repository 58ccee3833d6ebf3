#include "base/stop_request.h"

#include <atomic>
#include <string>

#include "base/run_error.h"

namespace slconvert {

namespace {

// The cause is set first, by the one request that finds none; the code then
// tells that the request is complete.
std::atomic<const char*> gCause{nullptr};
std::atomic<int> gCode{0};

static_assert(std::atomic<const char*>::is_always_lock_free &&
                  std::atomic<int>::is_always_lock_free,
              "a signal handler may only use lock-free atomics");

}  // namespace

bool requestStop(int code, const char* cause) noexcept {
  const char* none = nullptr;
  if (!gCause.compare_exchange_strong(none, cause)) return false;
  gCode.store(code);
  return true;
}

bool stopRequested() noexcept {
  return gCause.load() != nullptr;
}

void throwIfStopRequested() {
  const int code = gCode.load();
  if (code == 0) return;
  throw RunError(code, "", std::string("stopped by ") + gCause.load());
}

void clearStopRequest() noexcept {
  gCode.store(0);
  gCause.store(nullptr);
}

}  // namespace slconvert
