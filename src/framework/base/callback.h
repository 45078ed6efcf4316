#pragma once
// Callbacks that die with their owner. A window, bubble or list row derives
// from SupportWeakCallback and wraps every handler and posted task it hands
// out in ToWeakCallback; once the owner is destroyed, calling the wrapper
// does nothing. The check is only safe on the owner's own thread (the UI
// thread for every window), which is where posted tasks and events run.

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace nbase {

using StdClosure = std::function<void()>;

// The token an owner keeps alive; callbacks hold it weakly.
class WeakFlag {};

// The callable ToWeakCallback returns. A call after the owner has gone
// returns a default-constructed result (nothing, false, 0, empty).
template <typename F>
class WeakCallback {
 public:
  WeakCallback(std::weak_ptr<WeakFlag> flag, F f) : flag_(std::move(flag)), f_(std::move(f)) {}

  template <typename... Args>
  auto operator()(Args&&... args) const -> decltype(std::declval<const F&>()(std::forward<Args>(args)...)) {
    return Call(f_, std::forward<Args>(args)...);
  }
  // For mutable lambdas.
  template <typename... Args>
  auto operator()(Args&&... args) -> decltype(std::declval<F&>()(std::forward<Args>(args)...)) {
    return Call(f_, std::forward<Args>(args)...);
  }

  [[nodiscard]] bool Expired() const { return flag_.expired(); }
  [[nodiscard]] const std::weak_ptr<WeakFlag>& Flag() const { return flag_; }

 private:
  template <typename G, typename... Args>
  auto Call(G& f, Args&&... args) const -> decltype(f(std::forward<Args>(args)...)) {
    using Result = decltype(f(std::forward<Args>(args)...));
    if (flag_.expired()) {
      if constexpr (std::is_void_v<Result>) {
        return;
      } else {
        return Result();
      }
    }
    return f(std::forward<Args>(args)...);
  }

  std::weak_ptr<WeakFlag> flag_;
  F f_;
};

class SupportWeakCallback {
 public:
  SupportWeakCallback() : flag_(std::make_shared<WeakFlag>()) {}
  // A copy is a different owner: it never shares the original's callbacks.
  SupportWeakCallback(const SupportWeakCallback&) : flag_(std::make_shared<WeakFlag>()) {}
  SupportWeakCallback& operator=(const SupportWeakCallback&) { return *this; }
  virtual ~SupportWeakCallback() = default;

  template <typename F>
  auto ToWeakCallback(F&& f) {
    return WeakCallback<std::decay_t<F>>(GetWeakFlag(), std::forward<F>(f));
  }

  std::weak_ptr<WeakFlag> GetWeakFlag() const { return flag_; }

 protected:
  // Expires every callback made so far; later ones use the fresh flag.
  void RenewWeakFlag() { flag_ = std::make_shared<WeakFlag>(); }
  // Expires every callback made so far and every one made later: for an
  // owner whose end has begun.
  void ExpireWeakFlag() { flag_.reset(); }

 private:
  std::shared_ptr<WeakFlag> flag_;
};

// A replaceable cancel flag: an owner keeps one per timer or delayed task,
// binds the task to it, and calls Cancel() to drop whatever was bound so far
// (for instance before restarting a timer). Destroying the flag cancels too.
class WeakCallbackFlag final : public SupportWeakCallback {
 public:
  void Cancel() {
    RenewWeakFlag();
    used_ = false;
  }
  // True when a callback has been bound since creation or the last Cancel().
  [[nodiscard]] bool HasUsed() const { return used_; }

  template <typename F>
  auto ToWeakCallback(F&& f) {
    used_ = true;
    return SupportWeakCallback::ToWeakCallback(std::forward<F>(f));
  }

 private:
  bool used_ = false;
};

}  // namespace nbase
