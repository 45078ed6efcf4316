#pragma once
// One goods item of the agent's shop, as the goods tab lists it. A plain
// value, copied whenever handed on.

#include <cstdint>
#include <string>

struct ShopGoodsRecord {
  std::string spuNo;
  std::string images;  // picture addresses separated by ","
  std::string name;
  std::string title;
  // The prices' texts as the reply gives them, numbers included.
  std::string marketPrice;
  std::string singlePrice;
  std::string supplyPrice;
  std::string officalPrice;
  int32_t goodType = 0;
  int32_t inventoryManner = 0;
  int32_t status = 0;
  int32_t inventory = 0;
  std::string publishDate;
  // Pinyin initials and full pinyin of the name, ASCII letters upper case.
  std::wstring nameInitials;
  std::wstring namePinyin;
};
