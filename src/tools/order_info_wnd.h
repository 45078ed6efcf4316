#pragma once
// The order details window: opened for one order number from an order card
// (in the chat or its history), it fetches that order from the service and
// shows its consignee, goods pages and logistics. Each click opens a new
// window, also for the same order; closing it destroys it.

#include <memory>
#include <string>

#include "framework/ui/window_impl_base.h"

class HttpClient;

namespace ui {

class ListBox;

class OrderInfoWnd : public WindowImplBase {
 public:
  static constexpr const wchar_t* kTitle = L"订单详情";
  // Popup, visible, clip-siblings, clip-children, caption and system menu.
  static constexpr DWORD kStyle = 0x96C80000;
  static constexpr int kWidth = 380;
  static constexpr int kHeight = 570;

  // The one way windows are opened: without a parent, sized 380 x 570 at
  // the display scale and centred. Null when the window could not be made.
  static OrderInfoWnd* Open(const std::wstring& order_no);

  OrderInfoWnd();
  ~OrderInfoWnd() override;

  std::wstring GetWindowClassName() const override { return L"OrderInfoWnd"; }
  std::wstring GetSkinFolder() override { return L""; }
  std::wstring GetSkinFile() override { return L"order\\order_info_wnd.xml"; }
  bool ClosesOnEsc() const override { return true; }
  // Asks the service for the order; the details appear when it answers.
  void InitWindow() override;

  void SetOrderNo(const std::wstring& order_no) { order_no_ = order_no; }
  const std::wstring& GetOrderNo() const { return order_no_; }
  // True until the service's answer has been shown.
  bool IsLoading() const { return loading_; }

 private:
  void ShowOrder(const std::wstring& reply);

  std::wstring order_no_;
  // Shared with the request on the service road, which may outlive the
  // window.
  std::shared_ptr<HttpClient> http_client_;
  ListBox* order_list_info_ = nullptr;
  bool loading_ = false;
};

}  // namespace ui
