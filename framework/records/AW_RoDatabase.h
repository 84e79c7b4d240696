// The add-in's handle on the host database: transactions, number generators,
// creating and loading records, refreshes; and the factory through which the
// host has the add-in make the proxies of the records it hands out.
#pragma once
#include "AW_RoObject.h"

namespace AW {

// Host record class numbers, in an order of priority (no operation fills one).
class CRoPrioritySequence : public UTL::GSimpleVector<std::int32_t> {};

class CRoDatabase {
 public:
  static constexpr const char* kHostClass = "_CRoDatabase";
  static constexpr std::int32_t kInterfaceVersion = 110;
  static constexpr std::int32_t kAddInDBDefNo = 11000;

  // Mode 1 with handle 0 asks the host for a new counterpart.
  CRoDatabase(TLink handle, int mode);
  // Virtual, so that the host's "DelObject" also ends a derived database.
  virtual ~CRoDatabase();
  CRoDatabase(const CRoDatabase&) = delete;
  CRoDatabase& operator=(const CRoDatabase&) = delete;

  // The proxy for a record of a host class number; none here.
  virtual ARoObject* NewRoObject(std::int32_t classNo);

  TLink GetLink() const { return link_; }
  void SetLink(TLink link) { link_ = link; }

  void StartTransaction();
  void Commit();
  void Rollback();
  // Ends a transaction on a way out that did not commit it: rolls it back
  // and clears the host's caches (the records it handed out may hold what
  // went with it). Raises nothing.
  void AbandonTransaction() noexcept;
  // Nothing when the host does not offer it.
  void ClearCaches();
  UnicodeString GenCustNo();
  UnicodeString GenInventoryNo(std::int64_t id);
  UnicodeString GenTestReportNo(std::int64_t id);
  // A new record of the class (written by its Save); null when the host makes none.
  ARoObject* CreateRecord(std::int32_t classNo);
  // The record whose listed fields hold the key's values; null when there is
  // none, and without asking the host when the counts differ.
  ARoObject* LoadRecord(std::int32_t classNo, const CRoKey& key, const CRoFieldNos& fieldNos);
  void RefreshLookupDS(std::int32_t classNo);
  void RefreshKWTable(std::int32_t classNo);

 protected:
  TLink link_;
};

// One host transaction, from construction to Commit: what it covers is stored
// whole or not at all. On every other way out (an exception, among them a
// save the host refused, a cancel, an early return) the destructor abandons
// it: rolls it back and clears the host's caches.
class CRoTransaction {
 public:
  explicit CRoTransaction(CRoDatabase& db);
  ~CRoTransaction();
  CRoTransaction(const CRoTransaction&) = delete;
  CRoTransaction& operator=(const CRoTransaction&) = delete;
  void Commit();

 private:
  CRoDatabase& db_;
  bool open_ = false;
};

// Saves the record (flag 1). A save the host refuses raises the host's reason,
// its last error text, so that it ends the transaction the save belongs to.
void SaveOrRaise(ARoObject& record);
// Raises the host's last error text as the run-time's exception.
[[noreturn]] void RaiseHostError();

}  // namespace AW
