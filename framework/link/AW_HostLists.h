// Proxies of host objects that are not records: table views and selection
// lists, the customer selection, evaluation items, transfer lists and scripts.
#pragma once
#include "DataSet.h"
#include "_AW_LinkSupport.h"

namespace AW {

class CLST {
 public:
  static constexpr const char* kHostClass = "CLST";
  CLST(TLink handle, int mode);
  // A table dialog of the host for one record class.
  explicit CLST(std::int32_t classNo);
  virtual ~CLST();
  CLST(const CLST&) = delete;
  CLST& operator=(const CLST&) = delete;

  TLink GetLink() const { return link_; }
  void SetLink(TLink link) { link_ = link; }
  std::int32_t GetClassNo() const { return classNo_; }

  std::int32_t RecordCount();
  System::Data::TDataSet* GetDataSet();
  // The id of the record the user chose; 0 for none.
  std::int64_t ExecuteSelectLST();

 protected:
  // Derived lists: the base keeps the handle, the most derived class links.
  struct NoLink {};
  CLST(TLink handle, NoLink) : link_(handle) {}
  TLink link_;
  std::int32_t classNo_ = 0;
};

class ALST_Base : public CLST {
 public:
  ALST_Base(TLink handle, int mode) : CLST(handle, NoLink{}) {
    link_ = LinkToHost(this, mode, handle, "ALST_Base");
  }

 protected:
  ALST_Base(TLink handle, NoLink n) : CLST(handle, n) {}
};

class CLST_Machine : public ALST_Base {
 public:
  CLST_Machine(TLink handle, int mode) : ALST_Base(handle, NoLink{}) {
    link_ = LinkToHost(this, mode, handle, "CLST_Machine");
  }
};

class CLST_Inventory : public ALST_Base {
 public:
  CLST_Inventory(TLink handle, int mode) : ALST_Base(handle, NoLink{}) {
    link_ = LinkToHost(this, mode, handle, "CLST_Inventory");
  }
};

// A proxy that holds nothing but its link, released under its own host class.
template <const char* HostClass>
class GPlainHostObject {
 public:
  GPlainHostObject(TLink handle, int mode) : link_(LinkToHost(this, mode, handle, HostClass)) {}
  ~GPlainHostObject() { ReleaseLink(link_, HostClass); }
  GPlainHostObject(const GPlainHostObject&) = delete;
  GPlainHostObject& operator=(const GPlainHostObject&) = delete;
  TLink GetLink() const { return link_; }
  void SetLink(TLink link) { link_ = link; }

 protected:
  TLink link_;
};

inline constexpr char kCustomerClass[] = "CLST_Customer";
inline constexpr char kEvalItemsClass[] = "CEvalItems";
inline constexpr char kTransfersClass[] = "CTransfers";
inline constexpr char kScriptClass[] = "CScript";

class CLST_Customer : public GPlainHostObject<kCustomerClass> {
 public:
  using GPlainHostObject::GPlainHostObject;
  std::int64_t ExecuteSelectLST();
};

class CEvalItems : public GPlainHostObject<kEvalItemsClass> {
 public:
  using GPlainHostObject::GPlainHostObject;
};

class CScript : public GPlainHostObject<kScriptClass> {
 public:
  using GPlainHostObject::GPlainHostObject;
};

class CTransfers : public GPlainHostObject<kTransfersClass> {
 public:
  using GPlainHostObject::GPlainHostObject;
  std::int32_t GetCount();
  // The host's transfer item (null for none); its third word is its stream.
  void* GetItem(std::int32_t index);
};

}  // namespace AW
