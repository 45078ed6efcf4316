/*
 * Maps presence codes to the text and button image that the state button shows.
 */
#include "tools/online_state.h"

namespace {

constexpr OnlineStateLook kLooks[] = {
    {L"在线", L"file='online\\on_line.png' dest='10,9,35,34'"},
    {L"忙碌", L"file='online\\on_busy.png' dest='10,9,35,34'"},
    {L"离开", L"file='online\\on_away.png' dest='10,9,35,34'"},
    {L"离线", L"file='online\\on_offline.png' dest='10,9,35,34'"},
};

}  // namespace

const OnlineStateLook* FindOnlineStateLook(OnlineState state) {
  // The bound is the table's element count, so codes 0 to 3 are found and any other code,
  // negatives included, gives null.
  if (state < 0 || state >= static_cast<int>(sizeof(kLooks) / sizeof(kLooks[0]))) return nullptr;
  return &kLooks[state];
}
