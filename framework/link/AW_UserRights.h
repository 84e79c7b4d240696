// The host's view of the logged-in user: rights and user information.
#pragma once
#include <cstdint>

#include "_AW_LinkSupport.h"

namespace AW {

// Proxy of the host's logged-in user. Built on the stack with handle 0 in
// mode 1, so that the host makes a counterpart for the current user.
class CUserRights {
 public:
  static constexpr const char* kTypeName = "AW::CUserRights";

  explicit CUserRights(TLink handle = 0, int mode = 1);
  CUserRights(const CUserRights&) = delete;
  CUserRights& operator=(const CUserRights&) = delete;
  ~CUserRights();

  // False, with the record untouched, when the host cannot give user information.
  bool GetUserInfo(CUserInfo* info);
  // The host's answer whether the user holds the right.
  bool HasPrivilege(const UnicodeString& area, const UnicodeString& topic, std::int32_t right,
                    std::int32_t further);

  TLink GetLink() const { return link_; }
  void SetLink(TLink link) { link_ = link; }

 private:
  TLink link_;
};

}  // namespace AW
