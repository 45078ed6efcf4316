#pragma once
// The base of every element of a window: identity, state, size wishes,
// images, colours and event handlers. Plain state: painting reads it through
// Paint(), layout through EstimateSize()/SetPos(), and nothing here knows the
// host.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/base/callback.h"
#include "framework/ui/event_args.h"
#include "framework/ui/image.h"
#include "framework/ui/shared_text.h"
#include "framework/ui/ui_types.h"

typedef struct _cairo_surface cairo_surface_t;

namespace ui {

class Box;
class Render;
class Window;

enum ControlStateType { kControlStateNormal = 0, kControlStateHot, kControlStatePushed, kControlStateDisabled };

// What a control may carry for its owner (list rows keep their records here).
class UserDataBase {
 public:
  virtual ~UserDataBase() = default;
};

class Control : public nbase::SupportWeakCallback {
 public:
  Control();
  ~Control() override;
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  // The class name the skins use; rows and bubbles answer "Control".
  virtual std::wstring GetType() const;

  // Identity.
  const std::wstring& GetName() const { return name_.get(); }
  std::string GetUTF8Name() const;
  void SetName(const std::wstring& name) { name_ = name; }
  const std::wstring& GetDataID() const { return X().data_id; }
  std::string GetUTF8DataID() const;
  void SetDataID(const std::wstring& id);
  void SetUTF8DataID(const std::string& id);
  UserDataBase* GetUserDataBase() const { return X().user_data.get(); }
  void SetUserDataBase(UserDataBase* data);

  // Text and tooltip.
  virtual std::wstring GetText() const { return text_; }
  virtual void SetText(const std::wstring& text);
  void SetTextId(const std::wstring& id);
  std::string GetUTF8Text() const;
  void SetUTF8Text(const std::string& text);
  const std::wstring& GetToolTipText() const { return X().tooltip; }
  void SetToolTipText(const std::wstring& text);

  // State.
  bool IsVisible() const { return visible_; }
  // True when this control and every ancestor are visible.
  bool IsReallyVisible() const;
  virtual void SetVisible(bool visible = true);
  bool IsEnabled() const { return enabled_; }
  virtual void SetEnabled(bool enabled = true);
  bool IsMouseEnabled() const { return mouse_enabled_; }
  void SetMouseEnabled(bool enabled) { mouse_enabled_ = enabled; }
  bool IsKeyboardEnabled() const { return keyboard_enabled_; }
  // A control that takes no keyboard focus: clicks still work.
  void SetNoFocus() { keyboard_enabled_ = false; }
  void SetKeyboardEnabled(bool enabled) { keyboard_enabled_ = enabled; }
  bool IsFocused() const;
  // True when the control or one inside it has the keyboard focus.
  bool HasFocusWithin() const;
  virtual void SetFocus();
  ControlStateType GetState() const { return state_; }
  void SetState(ControlStateType state);
  int GetCursorType() const { return cursor_; }
  void SetCursorType(int cursor) { cursor_ = cursor; }

  // Size wishes: a number, DUI_LENGTH_STRETCH or DUI_LENGTH_AUTO. Numbers
  // given with need_dpi_scale are multiplied by the display scale.
  int GetFixedWidth() const { return fixed_width_; }
  int GetFixedHeight() const { return fixed_height_; }
  void SetFixedWidth(int width, bool arrange = true, bool need_dpi_scale = true);
  void SetFixedHeight(int height, bool need_dpi_scale = true);
  int GetMinWidth() const { return X().min_width; }
  int GetMaxWidth() const { return X().max_width; }
  int GetMinHeight() const { return X().min_height; }
  int GetMaxHeight() const { return X().max_height; }
  void SetMinWidth(int v, bool need_dpi_scale = true);
  void SetMaxWidth(int v, bool need_dpi_scale = true);
  void SetMinHeight(int v, bool need_dpi_scale = true);
  void SetMaxHeight(int v, bool need_dpi_scale = true);
  const UiRect& GetMargin() const { return margin_; }
  void SetMargin(const UiRect& margin, bool need_dpi_scale = true);
  // A floating control is placed at its margin inside the parent, outside
  // the parent's flow.
  bool IsFloat() const { return float_; }
  void SetFloat(bool f) { float_ = f; }

  // Look.
  const std::wstring& GetBkColor() const { return L().bk_color; }
  void SetBkColor(const std::wstring& color);
  std::wstring GetBkImage() const { return L().bk_image.source.get(); }
  // A picture held in memory as the background, drawn at its own size
  // from the control's top-left corner in place of bkimage (the capture
  // window's frozen desktop). The control keeps a reference; null clears.
  void SetBkPicture(cairo_surface_t* picture);
  cairo_surface_t* GetBkPicture() const { return L().bk_picture; }
  // A file name, a path or a description "file='x.png' dest='...'".
  void SetBkImage(const std::wstring& image);
  void SetStateImage(ControlStateType state, const std::wstring& image);
  std::wstring GetStateImage(ControlStateType state) const;
  void SetStateColor(ControlStateType state, const std::wstring& color);
  void SetForeStateImage(ControlStateType state, const std::wstring& image);
  std::wstring GetForeStateImage(ControlStateType state) const;
  void ClearImageCache();
  // Animated background pictures (GIF) play while the control is in a
  // window; this stops them on the current frame.
  void StopGifPlay();
  bool IsGifPlaying() const { return look_ && look_->anim_flag != nullptr; }
  void SetBorderColor(const std::wstring& color);
  // The border's colour while the control or one inside it has the focus
  // (a framed edit box); empty keeps the border colour.
  void SetFocusBorderColor(const std::wstring& color);
  void SetBorderSize(int size);
  void SetBorderRound(CSize round);

  // Tree.
  Box* GetParent() const { return parent_; }
  Window* GetWindow() const { return window_; }
  // Hooks the control (and children) into a window; DoInit runs once.
  virtual void SetWindow(Window* window, Box* parent, bool init = true);
  virtual Control* FindControlAt(CPoint pt);
  virtual Control* FindSubControl(const std::wstring& name);
  virtual bool IsBox() const { return false; }
  // Controls that take Tab themselves (edits) keep it from moving focus.
  virtual bool WantsTab() const { return false; }

  // Layout. Positions are kept relative to the parent, so moving or
  // scrolling a box moves everything inside it at once; GetPos() answers in
  // window client coordinates.
  UiRect GetPos() const;
  virtual void SetPos(UiRect rect);
  // Moves the control and everything inside it without measuring again.
  void OffsetPos(int dx, int dy) { rel_.Offset(dx, dy); }
  // Where children are placed from: the top-left corner, moved by the
  // scroll position in scrolling boxes.
  CPoint ChildOrigin() const;
  // A control that stays put when its parent scrolls (the scroll bar).
  void SetScrollsWithParent(bool scrolls) { scrolls_with_parent_ = scrolls; }
  virtual CSize EstimateSize(CSize available);
  // What the content (text, picture) needs at a width, whatever the size
  // wishes say: a message box's text takes the height it needs this way.
  CSize EstimateContentSize(int width) { return EstimateText(CSize(width, 0)); }
  // Brings layout up to date after a size wish changed.
  void Arrange();
  // Re-applies this control's own position (children laid out again).
  void ReApplyPos() {
    layout_dirty_ = true;
    SetPos(GetPos());
  }
  // Set when a size wish inside changed; the next layout pass re-measures
  // this control instead of just moving it.
  bool IsLayoutDirty() const { return layout_dirty_; }
  void Invalidate();

  // Painting; never changes state.
  virtual void Paint(Render* render, const UiRect& paint_rect);
  virtual void PaintBkColor(Render* render);
  virtual void PaintBkImage(Render* render);
  virtual void PaintStatusColor(Render* render);
  virtual void PaintStatusImage(Render* render);
  virtual void PaintText(Render* render);
  virtual void PaintBorder(Render* render);

  // Events. Handlers bound here run for events this control raises.
  void AttachEvent(EventType type, const EventCallback& callback);
  void AttachAllEvents(const EventCallback& cb) { AttachEvent(kEventAll, cb); }
  void AttachClick(const EventCallback& cb) { AttachEvent(kEventClick, cb); }
  void AttachSelect(const EventCallback& cb) { AttachEvent(kEventSelect, cb); }
  void AttachUnSelect(const EventCallback& cb) { AttachEvent(kEventUnSelect, cb); }
  void AttachTextChange(const EventCallback& cb) { AttachEvent(kEventTextChange, cb); }
  void AttachSetFocus(const EventCallback& cb) { AttachEvent(kEventSetFocus, cb); }
  void AttachKillFocus(const EventCallback& cb) { AttachEvent(kEventKillFocus, cb); }
  void AttachMenu(const EventCallback& cb) { AttachEvent(kEventMouseMenu, cb); }
  void AttachReturn(const EventCallback& cb) { AttachEvent(kEventReturn, cb); }
  void AttachTab(const EventCallback& cb) { AttachEvent(kEventTab, cb); }
  void AttachNotify(const EventCallback& cb) { AttachEvent(kEventNotify, cb); }
  void AttachValueChange(const EventCallback& cb) { AttachEvent(kEventValueChange, cb); }
  void AttachVisibleChange(const EventCallback& cb) { AttachEvent(kEventVisibleChange, cb); }
  void AttachLinkClick(const EventCallback& cb) { AttachEvent(kEventCustomLinkClick, cb); }
  void AttachRightButtonDown(const EventCallback& cb) { AttachEvent(kEventMouseRightButtonDown, cb); }
  void DetachEvent(EventType type);

  // Raises an event on this control: own handlers, then the bubbled
  // handlers of each ancestor, then this control's default handling.
  void SendEvent(EventType type, WPARAM wparam = 0, LPARAM lparam = 0, wchar_t key = 0,
                 CPoint mouse = CPoint());
  void SendEvent(EventArgs& args);
  // Default handling of raw input: hover and pushed states, clicks.
  virtual void HandleEvent(EventArgs& args);

  // Skin attributes. Custom controls override either SetAttribute or
  // ApplyAttribute (which says whether it knew the name). Unknown names are
  // logged and counted, for the skin builder's strict mode.
  virtual void SetAttribute(const std::wstring& name, const std::wstring& value);
  static int UnknownAttributeCount();
  void SetAttributeList(const std::wstring& list);
  virtual bool ApplyAttribute(const std::wstring& name, const std::wstring& value);

  // Handler tables, read by the event dispatch.
  const std::vector<EventCallback>* HandlersFor(EventType type, bool bubbled) const;

 protected:
  // Runs once when the control first joins a window.
  virtual void DoInit() {}
  // Size the content needs; labels measure text here.
  virtual CSize EstimateText(CSize available) { return CSize(); }
  // How far the content is moved inside (scrolling boxes).
  virtual CPoint GetChildOffset() const { return CPoint(); }
  void BubbledEventsAttach(EventType type, const EventCallback& callback);
  // Repaint when a state change may look different.
  void OnStateChanged() { Invalidate(); }
  const Image* StateImage(ControlStateType state) const;

  std::wstring text_;
  Box* parent_ = nullptr;
  Window* window_ = nullptr;
  ControlStateType state_ = kControlStateNormal;
  bool inited_ = false;
  bool layout_dirty_ = true;

 private:
  friend class Box;

  CPoint ParentOrigin() const;

  UiRect rel_;
  // Counted by its parent's last layout; a change of its size wish must
  // make the parent lay everything out again.
  bool placed_ = false;
  bool scrolls_with_parent_ = true;
  // Every row of a kind repeats its skin's names: one copy of each.
  SharedText name_;
  bool visible_ = true;
  bool enabled_ = true;
  bool mouse_enabled_ = true;
  bool keyboard_enabled_ = true;
  bool float_ = false;
  int cursor_ = 32512;  // arrow
  int fixed_width_ = DUI_LENGTH_STRETCH;
  int fixed_height_ = DUI_LENGTH_STRETCH;
  UiRect margin_;
  void StartGifPlay();
  void ScheduleNextFrame();

  // What most controls never set, made when first set: a long chat holds
  // thousands of controls, most of them plain boxes and labels that would
  // otherwise each carry all of it. Identity and handlers apart from the
  // look, as a row's text box wants the one and its head picture the other.
  struct Extras {
    std::wstring data_id;
    std::unique_ptr<UserDataBase> user_data;
    std::wstring tooltip;
    int min_width = -1;
    int max_width = 9999999;
    int min_height = -1;
    int max_height = 9999999;
    std::map<EventType, std::vector<EventCallback>> handlers;
    std::map<EventType, std::vector<EventCallback>> bubbled_handlers;
  };
  struct Look {
    std::wstring bk_color;
    Image bk_image;
    cairo_surface_t* bk_picture = nullptr;
    std::map<ControlStateType, Image> state_images;
    std::map<ControlStateType, Image> fore_images;
    std::map<ControlStateType, std::wstring> state_colors;
    std::wstring border_color;
    std::wstring focus_border_color;
    int border_size = 0;
    CSize border_round;
    std::unique_ptr<nbase::WeakCallbackFlag> anim_flag;
  };
  // The extras (the look), or a shared empty set for a control that has none.
  const Extras& X() const;
  Extras& MutableX();
  const Look& L() const;
  Look& MutableL();
  std::unique_ptr<Look> look_;
  std::unique_ptr<Extras> extras_;
};

}  // namespace ui
