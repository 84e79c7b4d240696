/*
 * Stores pictures in one map under upper-cased names, so lookups ignore case.
 */
#include "Resources.h"

#include <map>

#include "SysUtils.h"

namespace Platform {

namespace {
// Created on first call, so even static initialisers can register pictures.
std::map<UnicodeString, BitmapRows>& Bitmaps() {
  static std::map<UnicodeString, BitmapRows> bitmaps;
  return bitmaps;
}
}  // namespace

void RegisterBitmapResource(const UnicodeString& name, const BitmapRows& rows) {
  Bitmaps()[System::Sysutils::UpperCase(name)] = rows;
}

const BitmapRows* FindBitmapResource(const UnicodeString& name) {
  auto& bitmaps = Bitmaps();
  auto it = bitmaps.find(System::Sysutils::UpperCase(name));
  // The pointer stays valid while other names are added; re-registering this name changes the rows
  // behind it.
  return it == bitmaps.end() ? nullptr : &it->second;
}

}  // namespace Platform
