// Proxies of the host's value and result lists, the result record and the
// host's test options.
#pragma once
#include <cstddef>
#include <cstdint>

#include "AW_HostInterface.h"
#include "AW_ResultRecords.h"

namespace AW {

// The host link of a list proxy, its only field; D::kHostClass names the
// host class of the list.
template <class D>
class GHostListLink {
 public:
  TLink GetLink() const { return link_; }
  void SetLink(TLink link) { link_ = link; }

 protected:
  // Mode 1 with handle 0 asks the host for a new, empty list.
  GHostListLink(TLink handle, int mode);
  // A separate host list with the other's content.
  GHostListLink(const GHostListLink& other);
  GHostListLink& operator=(const GHostListLink&) = delete;
  // Gives an owned list back.
  ~GHostListLink();

  TLink link_;
};

// Proxy of a host list of doubles: the values that parameterise a function.
class CValues : public GHostListLink<CValues> {
 public:
  static constexpr const char* kTypeName = "AW::CValues";
  static constexpr const char* kHostClass = "CValues";
  CValues(TLink handle, int mode) : GHostListLink(handle, mode) {}
  CValues(const CValues&) = default;

  double& operator[](int index);
  double operator[](int index) const;
  int GetCount() const;
  void Add(double value);
  // Appends the last n values of the other list.
  void AddLastOf(const CValues& other, int n);
  void Clear();
};

// Proxy of a host list of results.
class CResults : public GHostListLink<CResults> {
 public:
  static constexpr const char* kTypeName = "AW::CResults";
  static constexpr const char* kHostClass = "CResults";
  CResults(TLink handle, int mode) : GHostListLink(handle, mode) {}
  CResults(const CResults&) = default;

  CResultValue& operator[](int index);
  int GetCount() const;
  // The host copies the record.
  void Add(const CResultValue& value);
  void Clear();
};

#if defined(__i386__)
static_assert(sizeof(CValues) == 4 && sizeof(CResults) == 4);
#endif

}  // namespace AW
