#pragma once
// Local copies of goods pictures, for the order rows, the shop goods list
// and the order-card bubble. A copy lives in the account's "Order" folder,
// named by a digest of the full address plus the address's extension when
// that is a picture kind we know: no text from the service becomes part of
// a path, and two goods whose addresses end alike keep their own pictures.
// A copy is fetched only when it is missing, on the pictures road; an empty
// address is no picture and is never fetched.

#include <filesystem>
#include <functional>
#include <string>

namespace ui {
class Control;
}

// The address fetched for a goods picture address: absolute http(s) as it
// is, anything else behind the media base address.
std::string GoodsPictureUrl(const std::string& address);

// The local copy's path; empty for an empty address.
std::filesystem::path GoodsPictureFile(const std::string& address);

// Installation folder + the theme's picture for a goods picture that
// cannot be had ("overdue.png").
std::filesystem::path OverduePicturePath();

enum class GoodsPictureState {
  kNone,      // empty address: nothing to show, nothing fetched
  kReady,     // the copy is there
  kFetching,  // done runs on the UI thread once the download has ended
};

// Runs on the UI thread with whether the copy is there now; bind it weakly
// to its owner.
using GoodsPictureDone = std::function<void(bool ok)>;

// Starts fetching the copy when it is missing. Requests for a copy already
// on its way wait for that one download. Call on the UI thread.
GoodsPictureState RequestGoodsPicture(const std::string& address, GoodsPictureDone done);

// The order rows' rule: the copy as the control's background picture,
// fetched first when missing; "overdue.png" when there is no copy to be had
// (an empty address included). The control shows nothing while it waits.
void ShowGoodsPicture(ui::Control* picture, const std::string& address);
