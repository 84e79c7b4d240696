// Cursors over the records of one host record class, and the record copier
// whose hooks the host calls while copying records between databases.
#pragma once
#include "AW_RoDatabase.h"

namespace AW {

class CRoCursor {
 public:
  static constexpr const char* kHostClass = "_CRoCursor";

  CRoCursor(TLink handle, int mode);
  // A new host cursor over the records of a class of the database.
  CRoCursor(CRoDatabase& db, std::int32_t classNo);
  ~CRoCursor();
  CRoCursor(const CRoCursor&) = delete;
  CRoCursor& operator=(const CRoCursor&) = delete;

  TLink GetLink() const { return link_; }
  void SetLink(TLink link) { link_ = link; }

  std::int32_t Open1(std::int32_t number, bool flag);
  // False, without asking the host, when the key and its field list differ in count.
  bool Open4(const CRoKey& key, const CRoFieldNos& keyFieldNos, const CRoFieldNos& fieldNos);
  void Close();
  void Next();
  bool isEof();
  ARoObject* getCurRecord();

 private:
  TLink link_;
};

class CRoDbToDbDataCopier {
 public:
  static constexpr const char* kHostClass = "_CRoDbToDbDataCopier";

  CRoDbToDbDataCopier(TLink handle, int mode);
  virtual ~CRoDbToDbDataCopier();
  CRoDbToDbDataCopier(const CRoDbToDbDataCopier&) = delete;
  CRoDbToDbDataCopier& operator=(const CRoDbToDbDataCopier&) = delete;

  virtual std::int32_t DoCopyRecord(ARoObject* source, bool flag);
  virtual std::int32_t DoAfterCopyRecord(ARoObject* source, ARoObject* target);
  virtual std::int32_t DoCopyFields(ARoObject* source, ARoObject* target);
  virtual std::int32_t DoCopyReferences(ARoObject* source, ARoObject* target);
  virtual std::int32_t DoCopyReference(ARoObject* source, ARoObject* target, std::int32_t refIndex);
  virtual std::int32_t BeforeCommit();

  TLink GetLink() const { return link_; }
  void SetLink(TLink link) { link_ = link; }

 private:
  TLink link_;
};

}  // namespace AW
