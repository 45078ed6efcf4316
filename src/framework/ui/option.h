#pragma once
// A check box that belongs to a group: selecting one unselects the others
// of the same group in the window. Without a group it toggles like a check
// box.

#include <algorithm>
#include <vector>

#include "framework/ui/check_box.h"
#include "framework/ui/window.h"

namespace ui {

template <typename Base>
class OptionTemplate : public CheckBoxTemplate<Base> {
 public:
  std::wstring GetType() const override { return L"Option"; }

  const std::wstring& GetGroup() const { return group_.get(); }
  void SetGroup(const std::wstring& group) { group_ = group; }

  void Selected(bool selected, bool trigger = false) override {
    if (this->selected_ == selected) return;
    if (selected && !group_.empty() && this->GetWindow()) {
      // Others of the group are unselected first, so handlers see one
      // selected option at a time.
      std::weak_ptr<nbase::WeakFlag> self = this->GetWeakFlag();
      Window* window = this->GetWindow();
      for (Control* other : window->FindGroupMembers(group_.get())) {
        if (other == this) continue;
        // A handler of an earlier member may have removed this one.
        std::vector<Control*> now = window->FindGroupMembers(group_.get());
        if (std::find(now.begin(), now.end(), other) == now.end()) continue;
        if (auto* option = dynamic_cast<OptionTemplate<Control>*>(other)) option->Selected(false, trigger);
        else if (auto* option_box = dynamic_cast<OptionTemplate<Box>*>(other)) option_box->Selected(false, trigger);
        if (self.expired()) return;
      }
    }
    CheckBoxTemplate<Base>::Selected(selected, trigger);
  }

  void Activate() override {
    if (!this->IsEnabled()) return;
    if (group_.empty()) {
      CheckBoxTemplate<Base>::Activate();
      return;
    }
    std::weak_ptr<nbase::WeakFlag> self = this->GetWeakFlag();
    if (!this->selected_) Selected(true, true);
    if (self.expired()) return;
    ButtonTemplate<Base>::Activate();
  }

  bool ApplyAttribute(const std::wstring& name, const std::wstring& value) override {
    if (name == L"group") {
      group_ = value;
      return true;
    }
    return CheckBoxTemplate<Base>::ApplyAttribute(name, value);
  }

 protected:
  void DoInit() override {
    CheckBoxTemplate<Base>::DoInit();
    if (!group_.empty() && this->GetWindow()) this->GetWindow()->AddGroupMember(group_.get(), this);
  }

 private:
  // Skins and code name groups, and every row of a list repeats its own.
  InternedText group_;
};

using Option = OptionTemplate<Control>;
using OptionBox = OptionTemplate<Box>;

}  // namespace ui
