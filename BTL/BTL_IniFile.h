// The base library's ini-file classes: an implementation family that builds
// every operation (existence tests, list reads, bulk writes, typed values
// with their text encodings) on a few primitives, the implementation over
// the profile engine, and the front object that owns an implementation.
#pragma once
#include <cstdint>

#include "Classes.h"
#include "Profile.h"
#include "SysUtils.h"

namespace BTL {

class AIniImp {
 public:
  AIniImp() = default;
  AIniImp(const UnicodeString& fileName, std::uint32_t option1, std::uint32_t option2);
  virtual ~AIniImp();

  // Hooks no operation calls by itself.
  virtual std::uint32_t MakeWritable() { return 0; }
  virtual std::uint32_t FlushCache() { return 0; }

  virtual void SetOptions(std::uint32_t first, std::uint32_t second);
  virtual void SetFileName(const UnicodeString& name);
  virtual void SetSection(const UnicodeString& name) { section_ = name; }
  virtual bool IsReadOnly() { return false; }
  virtual bool FileExists() { return true; }
  // A section exists when it has at least one key.
  virtual bool SectionExists(const UnicodeString& section);
  virtual bool ValueExists(const UnicodeString& section, const UnicodeString& key);
  virtual bool ValueExists(const UnicodeString& key);
  virtual void ReadSections(Classes::TStrings& list) = 0;
  virtual void ReadSection(const UnicodeString& section, Classes::TStrings& keys) = 0;
  virtual void ReadValues(const UnicodeString& section, Classes::TStrings& values);
  virtual void ReadSectionValues(const UnicodeString& section, Classes::TStrings& lines);
  virtual void ReadKeysAndValues(const UnicodeString& section, Classes::TStrings& keys, Classes::TStrings& values);
  // Writes the "key=value" lines whose key the section does not hold yet.
  virtual void AddMissingValues(const UnicodeString& section, const Classes::TStrings& lines);
  virtual void WriteSectionValues(const UnicodeString& section, const Classes::TStrings& lines);
  virtual void EraseAllSections();
  virtual void EraseSection(const UnicodeString& section) = 0;
  virtual bool DeleteKey(const UnicodeString& key) = 0;

  virtual bool ReadBool(const UnicodeString& key, bool def);
  virtual char ReadChar(const UnicodeString& key, char def);
  virtual char16_t ReadWideChar(const UnicodeString& key, char16_t def);
  virtual int ReadInteger(const UnicodeString& key, int def);
  virtual std::int64_t ReadInt64(const UnicodeString& key, std::int64_t def);
  // "+oo" and "-oo" stand for the largest finite double and its negative;
  // "." and "," are both taken as the decimal separator.
  virtual double ReadFloat(const UnicodeString& key, double def);
  virtual UnicodeString ReadString(const UnicodeString& key, const UnicodeString& def) = 0;

  virtual void WriteBool(const UnicodeString& key, bool value);
  virtual void WriteChar(const UnicodeString& key, char value);
  virtual void WriteWideChar(const UnicodeString& key, char16_t value);
  virtual void WriteInteger(const UnicodeString& key, int value);
  virtual void WriteInt64(const UnicodeString& key, std::int64_t value);
  virtual void WriteFloat(const UnicodeString& key, double value);
  virtual void WriteString(const UnicodeString& key, const UnicodeString& value) = 0;

  const UnicodeString& GetFileName() const { return fileName_; }
  const UnicodeString& GetFullFolder() const { return fullFolder_; }
  const UnicodeString& GetBareFileName() const { return bareName_; }
  const UnicodeString& GetSection() const { return section_; }

 protected:
  std::uint32_t option1_ = 0;
  std::uint32_t option2_ = 0;
  UnicodeString fileName_;
  UnicodeString fullFolder_;
  UnicodeString bareName_;
  UnicodeString section_;
};

// Switches the current section for its lifetime.
class CIniImpSection {
 public:
  CIniImpSection(AIniImp* imp, const UnicodeString& section)
      : imp_(imp), saved_(imp->GetSection()) {
    imp_->SetSection(section);
  }
  ~CIniImpSection() { imp_->SetSection(saved_); }
  CIniImpSection(const CIniImpSection&) = delete;
  CIniImpSection& operator=(const CIniImpSection&) = delete;

 private:
  AIniImp* imp_;
  UnicodeString saved_;
};

// A file that could not be written: the library's text with the file name;
// Reason is the system's reason ("Permission denied").
class EIniWriteError : public Exception {
 public:
  EIniWriteError(const UnicodeString& message, const UnicodeString& reason)
      : Exception(message), Reason(reason) {}
  UnicodeString Reason;
};

// Over the profile engine, on the file name as it was handed over.
class CWIN_IniFileImp : public AIniImp {
 public:
  CWIN_IniFileImp() = default;
  explicit CWIN_IniFileImp(const UnicodeString& fileName) : AIniImp(fileName, 0, 0) {}

  std::uint32_t MakeWritable() override;
  std::uint32_t FlushCache() override;
  bool IsReadOnly() override;
  bool FileExists() override;
  // A key with an empty value counts as absent.
  bool ValueExists(const UnicodeString& section, const UnicodeString& key) override;
  using AIniImp::ValueExists;
  void ReadSections(Classes::TStrings& list) override;
  void ReadSection(const UnicodeString& section, Classes::TStrings& keys) override;
  // Raise the library's write-failure text with the file name
  // (EIniWriteError).
  void EraseSection(const UnicodeString& section) override;
  bool DeleteKey(const UnicodeString& key) override;
  // The profile engine's integer reader: the default only for an absent key.
  int ReadInteger(const UnicodeString& key, int def) override;
  UnicodeString ReadString(const UnicodeString& key, const UnicodeString& def) override;
  void WriteString(const UnicodeString& key, const UnicodeString& value) override;

  // Holds back the writes, deletions and erasures made through the object
  // while it lives, until Commit, which stores the file once (not at all
  // when nothing changed) and raises the write-failure text when that fails;
  // without a commit they are dropped. Writes through other objects on the
  // same file are stored at once. A batch opened while another is open on
  // the object holds the writes until it ends, then the outer one again.
  class CWriteBatch {
   public:
    explicit CWriteBatch(CWIN_IniFileImp& file)
        : file_(file), outer_(file.batch_), batch_(file.GetFileName()) {
      file_.batch_ = &batch_;
    }
    ~CWriteBatch() { file_.batch_ = outer_; }
    CWriteBatch(const CWriteBatch&) = delete;
    CWriteBatch& operator=(const CWriteBatch&) = delete;
    void Commit() {
      if (!batch_.Commit()) file_.RaiseWriteFailure();
    }

   private:
    CWIN_IniFileImp& file_;
    Platform::ProfileWriteBatch* outer_;
    Platform::ProfileWriteBatch batch_;
  };

 private:
  [[noreturn]] void RaiseWriteFailure();
  Platform::ProfileWriteBatch* batch_ = nullptr;
};

// The front object; owns its implementation.
class AIni {
 public:
  explicit AIni(AIniImp* imp) : imp_(imp) {}
  virtual ~AIni();
  AIni(const AIni&) = delete;
  AIni& operator=(const AIni&) = delete;

  // Section, then folder + file name (folders end with a separator).
  void Open(const UnicodeString& section, const UnicodeString& fileName,
            const UnicodeString& folder);
  void SetFileName(const UnicodeString& name) { imp_->SetFileName(name); }
  void SetSection(const UnicodeString& name) { imp_->SetSection(name); }
  // The bare file name, without folder.
  UnicodeString GetFileName() const { return imp_->GetBareFileName(); }
  bool FileExists() { return imp_->FileExists(); }
  int ReadInteger(const char* key, int def);
  UnicodeString ReadString(const char* key, const char* def);
  // Hexadecimal digits after leading blanks; an absent key reads as 0, a
  // value without digits gives the default.
  int ReadHexInteger(const char* key, int def);
  // The text with "\n", "\r", "\t" and "\\" decoded.
  UnicodeString ReadText(const UnicodeString& key, const UnicodeString& def);
  AIniImp* Imp() const { return imp_; }

 protected:
  AIniImp* imp_;
};

class CWIN_IniFile : public AIni {
 public:
  explicit CWIN_IniFile(const UnicodeString& fileName);
  CWIN_IniFile(const UnicodeString& fileName, const UnicodeString& section);
  CWIN_IniFileImp* WinImp() const { return winImp_; }

 protected:
  CWIN_IniFileImp* winImp_;
};

}  // namespace BTL
