/*
 * Reads and writes INI files through parsed copies kept in memory. Load fetches a file's copy and
 * parses the file again when its status on disk differs; lookups go through the section and key
 * tables that Index builds over the lines. A write first asks Changes whether it matters, then
 * Apply edits a second copy, Store puts that on disk, and only then does it replace the kept one.
 * A batch does the same for a queue of changes with a single store. One mutex guards the copies
 * and the counters, and the functions that call Load hold it while they use the result.
 */
#include "Profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "FileReplacement.h"
#include "FolderLayout.h"
#include "LastError.h"

namespace Platform {

namespace {

using std::u16string;
using std::u16string_view;

// How the file's bytes were read, kept so that Store can write them back the same way. Utf8 is
// UTF-8 without a byte-order mark, recognised by its content alone.
enum class Encoding { Ansi, Utf8, Utf8Bom, Utf16Bom };

// One line of the file. Store writes only text and eol; kind, name and value are derived from text
// by ClassifyLine, so a changed text has to be classified again.
struct Line {
  enum Kind { Other, Header, Entry } kind = Other;
  u16string text;   // the line as stored, without its line end
  u16string name;   // header: section name; entry: key name (trimmed)
  u16string value;  // entry: trimmed value, enclosing quotes removed
  u16string eol;    // the line end as read; empty: the file's usual one
};

// The positions are indexes into ParsedFile::lines. Inserting or erasing a line makes them stale
// until Index runs again.
struct Section {
  std::size_t header = 0;  // line index
  std::size_t end = 0;     // one past the last line of the section
  std::unordered_map<u16string, std::size_t> keys;  // upper-cased key -> first line
  std::vector<std::size_t> order;                   // entry lines in file order
};

// The tables hold indexes and no pointers, so a copy of the whole struct works by itself; the
// write path relies on this when it edits a copy.
struct ParsedFile {
  bool exists = false;
  bool unreadable = false;  // present but could not be read: never overwritten
  // The status on disk that belongs to the lines; Load compares it with the current one.
  struct stat st {};
  Encoding encoding = Encoding::Ansi;
  // The usual line end, used for lines that have none of their own. A file without line breaks, or
  // a new one, gets "\r\n".
  bool crlf = true;
  std::vector<Line> lines;
  std::vector<Section> sections;                          // in file order
  std::unordered_map<u16string, std::size_t> firstIndex;  // upper-cased name -> sections index
};

// A zero character counts as blank too, so Trim removes it from both ends.
bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == 0; }

u16string Trim(u16string_view s) {
  std::size_t a = 0, b = s.size();
  while (a < b && IsBlank(s[a])) ++a;
  while (b > a && IsBlank(s[b - 1])) --b;
  return u16string(s.substr(a, b - a));
}

// Names are compared in upper case, which makes section and key lookups ignore case.
u16string Upper(u16string_view s) { return u16string(UnicodeString(s).UpperCase().view()); }

std::string ToPath(const UnicodeString& file) {
  std::string p = file.ToUtf8();
  for (char& c : p)
    if (c == '\\') c = '/';
  // An empty name means win.ini, and a bare name such as "app.ini" lies in the Windows folder. A
  // name with a separator is used as it stands: "sub\app.ini" becomes "sub/app.ini". The result is
  // also the key of g_files.
  if (p.empty()) return Folders().windowsFolder.ToUtf8() + "/win.ini";
  if (p.find('/') == std::string::npos) return Folders().windowsFolder.ToUtf8() + "/" + p;
  return p;
}

// --- decoding and encoding ---------------------------------------------------
// Whether the bytes are strictly valid UTF-8 (no overlong forms, no encoded
// surrogates, nothing above U+10FFFF) with at least one multi-byte sequence
// (text in Windows-1252 with accented letters practically never is).
bool LooksLikeUtf8(const std::string& bytes) {
  // Plain ASCII leaves this false, so such a file counts as Ansi, whose bytes are the same.
  bool multi = false;
  const std::size_t n = bytes.size();
  for (std::size_t i = 0; i < n;) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    int follow;
    unsigned char lo = 0x80, hi = 0xBF;  // range of the first continuation byte
    // The lead bytes 0xC0 and 0xC1 could only start overlong forms and fall to the last branch, as
    // do stray continuation bytes.
    if (c >= 0xC2 && c <= 0xDF) {
      follow = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      follow = 2;
      if (c == 0xE0) lo = 0xA0;  // overlong below U+0800
      if (c == 0xED) hi = 0x9F;  // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      follow = 3;
      if (c == 0xF0) lo = 0x90;  // overlong below U+10000
      if (c == 0xF4) hi = 0x8F;  // above U+10FFFF
    } else {
      return false;
    }
    // A sequence cut off by the end of the bytes is not valid: a lone 0xC3 as the last byte needs
    // one more.
    if (i + static_cast<std::size_t>(follow) >= n) return false;
    for (int k = 1; k <= follow; ++k) {
      const unsigned char f = static_cast<unsigned char>(bytes[i + static_cast<std::size_t>(k)]);
      // Only the first continuation byte has the narrowed range; the later ones just need the top
      // bits 10. For C3 A9 the byte A9 lies within 80 to BF, and i moves on by 2.
      if (k == 1 ? (f < lo || f > hi) : (f & 0xC0) != 0x80) return false;
    }
    multi = true;
    i += static_cast<std::size_t>(follow) + 1;
  }
  return multi;
}

// Byte-order marks decide first, then the content, and Ansi is what remains. The mark is not part
// of the returned text; Encode puts it back.
u16string Decode(const std::string& bytes, Encoding& enc) {
  if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xEF &&
      static_cast<unsigned char>(bytes[1]) == 0xBB && static_cast<unsigned char>(bytes[2]) == 0xBF) {
    enc = Encoding::Utf8Bom;
    return System::Utf8ToUtf16(std::string_view(bytes).substr(3));
  }
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    enc = Encoding::Utf16Bom;
    u16string out;
    // Low byte first: 41 00 gives "A". An odd last byte is left out.
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
      out += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                   (static_cast<unsigned char>(bytes[i + 1]) << 8));
    return out;
  }
  if (LooksLikeUtf8(bytes)) {
    enc = Encoding::Utf8;
    return System::Utf8ToUtf16(bytes);
  }
  enc = Encoding::Ansi;
  u16string out;
  out.reserve(bytes.size());
  for (unsigned char c : bytes) out += System::AnsiToWide(c);
  return out;
}

bool FitsAnsi(u16string_view s) {
  // The conversion yields "?" for a character it cannot represent, so a "?" that was not one in
  // the text shows a loss.
  for (char16_t c : s)
    if (System::WideToAnsi(c) == '?' && c != u'?') return false;
  return true;
}

std::string Encode(u16string_view text, Encoding enc) {
  std::string out;
  switch (enc) {
    case Encoding::Ansi:
      out.reserve(text.size());
      for (char16_t c : text) out += System::WideToAnsi(c);
      break;
    case Encoding::Utf8:
      out = System::Utf16ToUtf8(text);
      break;
    case Encoding::Utf8Bom:
      out = "\xEF\xBB\xBF" + System::Utf16ToUtf8(text);
      break;
    case Encoding::Utf16Bom:
      out = "\xFF\xFE";
      for (char16_t c : text) {
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
      }
      break;
  }
  return out;
}

// --- parsing -------------------------------------------------------------------
void ClassifyLine(Line& l) {
  // Blank lines and lines starting with ";" stay Other: they are kept in the file but never found
  // by a lookup.
  const u16string t = Trim(l.text);
  l.kind = Line::Other;
  l.name.clear();
  l.value.clear();
  if (t.empty() || t[0] == u';') return;
  if (t[0] == u'[') {
    const std::size_t close = t.find(u']');
    l.kind = Line::Header;
    // The length close - 1 leaves out both brackets: in "[ab]" close is 3 and two characters
    // remain. Without a "]" the rest of the line is the name, and text after the "]" is ignored.
    l.name = Trim(u16string_view(t).substr(1, close == u16string::npos ? u16string::npos : close - 1));
    return;
  }
  l.kind = Line::Entry;
  const std::size_t eq = t.find(u'=');
  // A line without "=" is still an entry: its whole text is the key and its value is empty.
  if (eq == u16string::npos) {
    l.name = t;
    return;
  }
  l.name = Trim(u16string_view(t).substr(0, eq));
  u16string v = Trim(u16string_view(t).substr(eq + 1));
  // One pair of equal quotes is removed after trimming, so blanks inside the quotes survive. The
  // size test keeps a lone quote from counting as both ends.
  if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
    v = v.substr(1, v.size() - 2);
  l.value = std::move(v);
}

// Rebuilds the tables from the lines alone, so it must run after lines were added, removed or
// moved. Entries above the first header belong to no section and cannot be looked up, though they
// stay in the file.
void Index(ParsedFile& f) {
  f.sections.clear();
  f.firstIndex.clear();
  for (std::size_t i = 0; i < f.lines.size(); ++i) {
    const Line& l = f.lines[i];
    if (l.kind == Line::Header) {
      if (!f.sections.empty()) f.sections.back().end = i;
      Section s;
      s.header = i;
      f.sections.push_back(std::move(s));
      // emplace does not replace an existing element, so the first of several sections with the
      // same name is the one found.
      f.firstIndex.emplace(Upper(l.name), f.sections.size() - 1);
    } else if (l.kind == Line::Entry && !f.sections.empty()) {
      Section& s = f.sections.back();
      // The first line of a repeated key is the one found as well, while order records the
      // repeated lines too.
      s.keys.emplace(Upper(l.name), i);
      s.order.push_back(i);
    }
  }
  if (!f.sections.empty()) f.sections.back().end = f.lines.size();
}

void Parse(ParsedFile& f, const std::string& bytes) {
  const u16string text = Decode(bytes, f.encoding);
  // A single "\r\n" is enough to make it the usual line end, even in a file that mixes both kinds.
  f.crlf = text.find(u"\r\n") != u16string::npos || text.find(u'\n') == u16string::npos;
  f.lines.clear();
  std::size_t start = 0;
  // A line break at the very end adds no empty line. A last line without one leaves eol empty, and
  // Store then ends it with the file's usual line end.
  while (start < text.size()) {
    std::size_t nl = text.find(u'\n', start);
    if (nl == u16string::npos) nl = text.size();
    std::size_t end = nl;
    if (end > start && text[end - 1] == u'\r') --end;
    Line l;
    l.text = text.substr(start, end - start);
    // Each line keeps its own end, so that a file with mixed line ends is
    // rewritten byte for byte where the write does not touch it.
    if (nl < text.size()) l.eol = text.substr(end, nl + 1 - end);
    ClassifyLine(l);
    f.lines.push_back(std::move(l));
    start = nl + 1;
  }
  Index(f);
}

// Device and inode tell a replaced file from the old one even when size and time agree; the time
// is compared down to the nanosecond.
bool SameStat(const struct stat& a, const struct stat& b) {
  return a.st_ino == b.st_ino && a.st_dev == b.st_dev && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// Held for as long as a reference from Load is in use, since another thread's Load or FlushProfile
// could otherwise replace or free that copy.
std::recursive_mutex g_mutex;
std::map<std::string, std::unique_ptr<ParsedFile>> g_files;
unsigned g_parses = 0;
unsigned g_stores = 0;

bool ReadAll(const std::string& path, std::string& out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[65536];
  ssize_t n;
  out.clear();
  while ((n = ::read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
  ::close(fd);
  // read gives 0 at the end of the file and -1 on failure, so a file read only in part counts as
  // failed.
  return n == 0;
}

// The kept copy of a file, parsed again when the file changed on disk.
ParsedFile& Load(const std::string& path) {
  auto& slot = g_files[path];
  if (!slot) slot = std::make_unique<ParsedFile>();
  ParsedFile& f = *slot;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    // Lines kept from before are dropped once the file is gone or is no longer a regular file, so
    // reads then find no section.
    if (f.exists || !f.lines.empty()) f = ParsedFile();
    return f;
  }
  if (f.exists && SameStat(f.st, st)) return f;
  std::string bytes;
  f = ParsedFile();
  if (!ReadAll(path, bytes)) {
    // exists stays false, so the next Load tries to read the file again, and Store refuses to
    // write over contents nobody has seen.
    f.unreadable = true;
    return f;
  }
  Parse(f, bytes);
  f.exists = true;
  // This status was taken before the read, so a change made while reading can still show as a
  // difference at the next Load.
  f.st = st;
  ++g_parses;
  return f;
}

// The pointer leads into the copy and holds only until its tables are rebuilt or the copy is
// replaced. Null means no such section.
const Section* FindSection(const ParsedFile& f, const UnicodeString& section) {
  auto it = f.firstIndex.find(Upper(Trim(section.view())));
  return it == f.firstIndex.end() ? nullptr : &f.sections[it->second];
}

const Line* FindKey(const ParsedFile& f, const Section& s, const UnicodeString& key) {
  auto it = s.keys.find(Upper(Trim(key.view())));
  return it == s.keys.end() ? nullptr : &f.lines[it->second];
}

std::string Folder(const std::string& path) {
  const std::size_t p = path.rfind('/');
  // "/a/b.ini" gives "/a", "/b.ini" gives "/" and "b.ini" gives ".".
  return p == std::string::npos ? std::string(".") : (p == 0 ? std::string("/") : path.substr(0, p));
}

// Sets the last error with the system's words for the errno value.
bool Failed(std::uint32_t code, int error) {
  // The result is false for every code, so a caller can set the error and fail in one return
  // statement.
  SetLastError(code, UnicodeString::FromUtf8(std::strerror(error)));
  return false;
}

// Writes the lines to the file, replacing it whole.
bool Store(const std::string& path, ParsedFile& f) {
  if (f.unreadable) return Failed(ERROR_ACCESS_DENIED, EACCES);
  u16string text;
  const char16_t* eol = f.crlf ? u"\r\n" : u"\n";
  for (const Line& l : f.lines) {
    text += l.text;
    text += l.eol.empty() ? u16string(eol) : l.eol;
  }
  // Text that Windows-1252 cannot hold moves the file to UTF-8 with a mark. The new encoding stays
  // in the copy, so later stores keep it.
  if (f.encoding == Encoding::Ansi && !FitsAnsi(text)) f.encoding = Encoding::Utf8Bom;
  std::string bytes = Encode(text, f.encoding);
  // Windows-1252 bytes that happen to read as UTF-8 would come back changed
  // ("Ã©" as "é"): such a file is written as UTF-8 with a byte-order mark.
  if (f.encoding == Encoding::Ansi && LooksLikeUtf8(bytes)) {
    f.encoding = Encoding::Utf8Bom;
    bytes = Encode(text, f.encoding);
  }

  struct stat st {};
  const bool existed = ::stat(path.c_str(), &st) == 0;
  // A file without any write permission is read-only, also for the
  // superuser, as a file with the read-only attribute is on Windows.
  if (existed && ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
                  ::access(path.c_str(), W_OK) != 0))
    return Failed(ERROR_ACCESS_DENIED, EACCES);
  const std::string dir = Folder(path);
  struct stat dst {};
  // The folder is checked on its own so that a missing one is reported as a path error; the folder
  // is not created.
  if (::stat(dir.c_str(), &dst) != 0) return Failed(ERROR_PATH_NOT_FOUND, errno);
  if (!S_ISDIR(dst.st_mode)) return Failed(ERROR_PATH_NOT_FOUND, ENOTDIR);
  FileReplacement file(path);
  if (!file.Write(bytes) || !file.Commit()) {
    SetLastError(ErrorFromErrno(file.Error()), file.Reason());
    return false;
  }
  // With the new status recorded, the next Load takes this copy as current and does not parse what
  // was just written.
  f.exists = true;
  ::stat(path.c_str(), &f.st);
  ++g_stores;
  return true;
}

std::vector<UnicodeString> Listed(const std::vector<u16string>& names, unsigned bufferChars) {
  // A buffer of names, each ended by a zero, the list by a second zero.
  std::vector<UnicodeString> out;
  if (bufferChars < 2) return out;
  // One place is set aside for the zero that ends the list, and each name takes its length plus
  // one. With 10 characters, "Main" and "Setup" give room 9, then 4, so the second name is cut to
  // "Set".
  std::size_t room = bufferChars - 1;
  for (const u16string& n : names) {
    if (room <= 1) break;
    const std::size_t take = std::min(n.size(), room - 1);
    out.emplace_back(u16string_view(n).substr(0, take));
    room -= take + 1;
    // A name that was cut short is the last one listed.
    if (take < n.size()) break;
  }
  return out;
}

// A value as it goes into the file: one that reading would take for quoted
// (the same quote at both ends) gets one more pair, so that it reads back
// as written.
u16string Stored(u16string value) {
  // "a" with its double quotes is stored with two pairs; ClassifyLine removes one pair on reading,
  // and the quoted text comes back.
  if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
      value.back() == value.front())
    return u'"' + value + u'"';
  return value;
}

// Names and values that would change the file's structure when written:
// line breaks anywhere, "=" in a key, "]" in a section name.
bool Writable(u16string_view section, u16string_view key, u16string_view value) {
  auto breaks = [](u16string_view s) { return s.find_first_of(u"\r\n") != u16string_view::npos; };
  // A key that starts with "[" or ";" is refused too, because ClassifyLine would take the written
  // line for a header or a comment.
  if (breaks(section) || breaks(key) || breaks(value) || section.find(u']') != u16string_view::npos ||
      key.find(u'=') != u16string_view::npos || (!key.empty() && key[0] == u'[') ||
      (!key.empty() && key[0] == u';'))
    return Failed(ERROR_INVALID_PARAMETER, EINVAL);
  return true;
}

// Whether the change would change the file.
bool Changes(const ParsedFile& f, const ProfileChange& c) {
  const Section* s = FindSection(f, UnicodeString(c.section));
  // Only a write can create a section; deleting or erasing in a missing one leaves nothing to do
  // and counts as success.
  if (!s) return c.kind == ProfileChange::Write;
  if (c.kind == ProfileChange::Erase) return true;
  const Line* l = FindKey(f, *s, UnicodeString(c.key));
  // The same line again leaves the file as it is.
  if (c.kind == ProfileChange::Write) return !l || l->text != l->name + u"=" + Stored(c.value);
  return l != nullptr;
}

Line MakeLine(u16string text) {
  Line l;
  // eol stays empty, so Store gives the line the file's usual line end.
  l.text = std::move(text);
  ClassifyLine(l);
  return l;
}

// Makes the change (one that Changes) in the copy.
void Apply(ParsedFile& f, const ProfileChange& c) {
  // This points into f's tables, which stay as they were until Index runs at the end; positions
  // must be taken from it before lines move.
  const Section* s = FindSection(f, UnicodeString(c.section));
  switch (c.kind) {
    case ProfileChange::Write: {
      const u16string line = c.key + u"=" + Stored(c.value);
      if (!f.exists) f.encoding = Encoding::Ansi;
      if (!s) {
        // A blank line sets the new section apart, unless the file is empty or already ends in a
        // blank line.
        if (!f.lines.empty() && !Trim(f.lines.back().text).empty()) f.lines.push_back(MakeLine(u""));
        f.lines.push_back(MakeLine(u"[" + c.section + u"]"));
        f.lines.push_back(MakeLine(line));
      } else if (const Line* l = FindKey(f, *s, UnicodeString(c.key))) {
        // The lookup returns a const line; its distance from the start of the array gives the
        // index of the line to change.
        Line& target = f.lines[static_cast<std::size_t>(l - f.lines.data())];
        const u16string eol = target.eol;
        // The key keeps the spelling it has in the file, and the line keeps its own line end.
        target = MakeLine(target.name + u"=" + Stored(c.value));
        target.eol = eol;
      } else {
        // After the section's last non-blank line.
        std::size_t at = s->end;
        while (at > s->header + 1 && Trim(f.lines[at - 1].text).empty()) --at;
        f.lines.insert(f.lines.begin() + static_cast<std::ptrdiff_t>(at), MakeLine(line));
      }
      break;
    }
    case ProfileChange::Delete:
      // Section and key must exist here, which Changes has established. Only the first line with
      // the key goes; a repeated one below it is then the one found.
      f.lines.erase(f.lines.begin() + (FindKey(f, *s, UnicodeString(c.key)) - f.lines.data()));
      break;
    case ProfileChange::Erase: {
      const u16string wanted = Upper(c.section);
      // Goes from the last section to the first, because erasing lines shifts only the positions
      // behind them. Sections that repeat the name go too, with their comments and blank lines.
      for (std::size_t i = f.sections.size(); i-- > 0;) {
        const Section& each = f.sections[i];
        if (Upper(f.lines[each.header].name) != wanted) continue;
        f.lines.erase(f.lines.begin() + static_cast<std::ptrdiff_t>(each.header),
                      f.lines.begin() + static_cast<std::ptrdiff_t>(each.end));
      }
      break;
    }
  }
  Index(f);
}

// Stores the changed copy of a file and, once it is on disk, keeps it.
bool StoreAndKeep(const std::string& path, ParsedFile& kept, ParsedFile& changed) {
  // When storing fails the kept copy is untouched, so reads go on giving what the file held
  // before.
  if (!Store(path, changed)) return false;
  kept = std::move(changed);
  return true;
}

// One change stored at once (nothing stored when it leaves the file as it is).
bool Change(const UnicodeString& file, const ProfileChange& c) {
  std::lock_guard lock(g_mutex);
  const std::string path = ToPath(file);
  ParsedFile& f = Load(path);
  // Nothing to change is a success and does not touch the disk, so it works for a read-only file
  // too.
  if (!Changes(f, c)) return true;
  ParsedFile changed = f;
  Apply(changed, c);
  return StoreAndKeep(path, f, changed);
}

}  // namespace

UnicodeString ProfilePath(const UnicodeString& file) { return UnicodeString::FromUtf8(ToPath(file)); }

unsigned ProfileParseCount() {
  std::lock_guard lock(g_mutex);
  return g_parses;
}

unsigned ProfileStoreCount() {
  std::lock_guard lock(g_mutex);
  return g_stores;
}

// The path is settled here, so a later change of the folder layout does not redirect the batch.
ProfileWriteBatch::ProfileWriteBatch(const UnicodeString& file) : path_(ToPath(file)) {}

// Changes that were not committed are not written.
ProfileWriteBatch::~ProfileWriteBatch() = default;

bool ProfileWriteBatch::WriteString(const UnicodeString& section, const UnicodeString& key,
                                    const UnicodeString& value) {
  ProfileChange c{ProfileChange::Write, Trim(section.view()), Trim(key.view()), Trim(value.view())};
  // Refused when it is queued, not at Commit, so one bad name or value does not spoil the rest of
  // the batch.
  if (!Writable(c.section, c.key, c.value)) return false;
  changes_.push_back(std::move(c));
  return true;
}

bool ProfileWriteBatch::DeleteKey(const UnicodeString& section, const UnicodeString& key) {
  // No check is needed: a name that matches nothing is passed over at Commit.
  changes_.push_back({ProfileChange::Delete, Trim(section.view()), Trim(key.view()), {}});
  return true;
}

bool ProfileWriteBatch::EraseSection(const UnicodeString& section) {
  changes_.push_back({ProfileChange::Erase, Trim(section.view()), {}, {}});
  return true;
}

bool ProfileWriteBatch::Commit() {
  std::vector<ProfileChange> changes;
  // The queue is emptied before the store, so after a failed Commit the changes are gone and have
  // to be queued again.
  changes.swap(changes_);
  std::lock_guard lock(g_mutex);
  ParsedFile& f = Load(path_);
  std::optional<ParsedFile> changed;
  for (const ProfileChange& c : changes) {
    // Each change is judged against the result of those before it, so a write followed by a delete
    // of the same key works within one batch. The copy is made only when a change first matters.
    if (!Changes(changed ? *changed : f, c)) continue;
    if (!changed) changed = f;
    Apply(*changed, c);
  }
  // One store covers the whole batch: either all of its changes are kept or none.
  return !changed || StoreAndKeep(path_, f, *changed);
}

std::optional<UnicodeString> ProfileValue(const UnicodeString& file, const UnicodeString& section,
                                          const UnicodeString& key) {
  std::lock_guard lock(g_mutex);
  const ParsedFile& f = Load(ToPath(file));
  const Section* s = FindSection(f, section);
  // No value differs from an empty one: a key that is present without text gives an empty string.
  if (!s) return std::nullopt;
  const Line* l = FindKey(f, *s, key);
  if (!l) return std::nullopt;
  return UnicodeString(l->value);
}

UnicodeString GetProfileString(const UnicodeString& file, const UnicodeString& section,
                               const UnicodeString& key, const UnicodeString& def,
                               unsigned bufferChars) {
  const std::optional<UnicodeString> v = ProfileValue(file, section, key);
  // The default stands in only for a missing key; a key with an empty value gives the empty
  // string.
  const UnicodeString r = v ? *v : def;
  // One character is set aside for the ending zero, as in a caller's buffer: with 5, "Hello" comes
  // back as "Hell". The default is cut the same way, and 0 gives an empty string.
  const int cap = bufferChars == 0 ? 0 : static_cast<int>(bufferChars - 1);
  return r.Length() > cap ? r.SubString(1, cap) : r;
}

int GetProfileInt(const UnicodeString& file, const UnicodeString& section, const UnicodeString& key,
                  int def) {
  const std::optional<UnicodeString> v = ProfileValue(file, section, key);
  // A missing key and an empty value both give the default, but text without leading digits gives
  // 0.
  if (!v || v->IsEmpty()) return def;
  u16string_view s = v->view();
  std::size_t i = 0;
  while (i < s.size() && IsBlank(s[i])) ++i;
  bool neg = false;
  if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) neg = s[i++] == u'-';
  unsigned base = 10;
  // After an optional sign, "0x" switches to base 16: "-0x1F" gives -31. Reading stops at the
  // first character that is no digit, so "12px" gives 12.
  if (i + 1 < s.size() && s[i] == u'0' && (s[i + 1] == u'x' || s[i + 1] == u'X')) {
    base = 16;
    i += 2;
  }
  std::uint32_t value = 0;
  for (; i < s.size(); ++i) {
    unsigned d;
    const char16_t c = s[i];
    if (c >= u'0' && c <= u'9') d = c - u'0';
    else if (base == 16 && c >= u'a' && c <= u'f') d = c - u'a' + 10;
    else if (base == 16 && c >= u'A' && c <= u'F') d = c - u'A' + 10;
    else break;
    value = value * base + d;  // wraps like the system's 32-bit reader
  }
  // Negating as unsigned wraps without overflow, so 0x80000000 with a minus sign is well defined.
  return static_cast<int>(neg ? 0u - value : value);
}

std::vector<UnicodeString> GetProfileSectionNames(const UnicodeString& file, unsigned bufferChars) {
  std::lock_guard lock(g_mutex);
  const ParsedFile& f = Load(ToPath(file));
  std::vector<u16string> names;
  for (std::size_t i = 0; i < f.sections.size(); ++i) {
    const u16string& n = f.lines[f.sections[i].header].name;
    // A repeated section is listed once, at its first place, which is also the one lookups use.
    if (f.firstIndex.at(Upper(n)) == i) names.push_back(n);
  }
  return Listed(names, bufferChars);
}

std::vector<UnicodeString> GetProfileKeyNames(const UnicodeString& file, const UnicodeString& section,
                                              unsigned bufferChars) {
  std::lock_guard lock(g_mutex);
  const ParsedFile& f = Load(ToPath(file));
  std::vector<u16string> names;
  // A missing section gives an empty list. A repeated key is listed as often as it stands in the
  // section.
  if (const Section* s = FindSection(f, section))
    for (std::size_t i : s->order) names.push_back(f.lines[i].name);
  return Listed(names, bufferChars);
}

bool WriteProfileString(const UnicodeString& file, const UnicodeString& section,
                        const UnicodeString& key, const UnicodeString& value) {
  // Trimmed before the check, so a line break at either end is dropped and only one inside is
  // refused.
  const ProfileChange c{ProfileChange::Write, Trim(section.view()), Trim(key.view()), Trim(value.view())};
  if (!Writable(c.section, c.key, c.value)) return false;
  return Change(file, c);
}

bool DeleteProfileKey(const UnicodeString& file, const UnicodeString& section,
                      const UnicodeString& key) {
  return Change(file, {ProfileChange::Delete, Trim(section.view()), Trim(key.view()), {}});
}

bool EraseProfileSection(const UnicodeString& file, const UnicodeString& section) {
  return Change(file, {ProfileChange::Erase, Trim(section.view()), {}, {}});
}

void FlushProfile(const UnicodeString& file) {
  std::lock_guard lock(g_mutex);
  // An empty name drops the copies of all files here, whereas elsewhere it means win.ini. Nothing
  // has to be written, since changes enter a kept copy only after they are stored.
  if (file.IsEmpty()) g_files.clear();
  else g_files.erase(ToPath(file));
}

}  // namespace Platform
