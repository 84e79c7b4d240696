// The export dialog's reading of the export text into its tree: the input is
// the text. The reading raises EXmlReplyError and shows no tree, or it reads
// the text; then, where the document model reads it too, the tree of its
// elements, made by the dialog's own node step, is the tree the dialog shows.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "BTL_AFC_AAuto_FormCreator.h"
#include "FuzzSupport.h"
#include "VARD_DLG_Export.h"
#include "VARD_ReplyDocument.h"

namespace {

// Records of every kind the tree shows, with the numbers the corpus inputs use.
VARD::CDatabaseObject& Records() {
  static VARD::CDatabaseObject* db = [] {
    fuzzsupport::Tree();
    auto* d = new VARD::CDatabaseObject;
    for (const char* id : {"1", "2", "K-1", ""}) {
      d->records.push_back(new VARD::CStr_CUSTOMER(nullptr));
      d->records.push_back(new VARD::CStr_PROPERTY(nullptr));
      d->records.push_back(new VARD::CStr_BUILDING(nullptr));
      d->records.push_back(new VARD::CStr_FLOOR(nullptr));
      d->records.push_back(new VARD::CStr_PLANE(nullptr));
      d->records.push_back(new VARD::CStr_ROOM(nullptr));
      d->records.push_back(new VARD::CStr_TESTEDDEVICE(nullptr));
      for (std::size_t i = d->records.size() - 7; i < d->records.size(); ++i) d->records[i]->id = id;
    }
    return d;
  }();
  return *db;
}

void Captions(Comctrls::TTreeNode& node, int depth, std::vector<std::string>& out) {
  for (int i = 0; i < node.Count(); ++i) {
    Comctrls::TTreeNode& c = node.Item(i);
    out.push_back(std::to_string(depth) + " " + c.Text.ToUtf8());
    Captions(c, depth + 1, out);
  }
}

// The element and everything below it through the dialog's node step, as
// the tree was made from the document model.
void Walk(VARD::TDLG_EXPORT& d, const xercesc::DOMElement* e, Comctrls::TTreeNode* parent) {
  const UnicodeString name = VARD::NodeName(e);
  const UnicodeString id(e->getAttribute(u"id")), txt(e->getAttribute(u"txt"));
  Comctrls::TTreeNode* node = nullptr;
  if (!d.AddTreeNode(name.view(), id.view(), txt.view(), parent, node)) return;
  for (const xercesc::DOMElement* c : VARD::ChildElements(e)) Walk(d, c, node ? node : parent);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  VARD::CDatabaseObject& db = Records();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  if (bytes.empty()) return 0;  // no text: the dialog reads the export file instead
  std::vector<std::string> shown;
  bool read = false;
  {
    BTL::GAuto_FormPtr<VARD::TDLG_EXPORT> dialog;
    dialog->exportText = bytes;
    try {
      dialog->LoadTree(db);
      read = true;
    } catch (const VARD::EXmlReplyError&) {
      FUZZ_CHECK(dialog->TreeView1->Items().Count() == 0, "a tree was left after a failure\n" + bytes);
    }
    Captions(dialog->TreeView1->Items(), 0, shown);
  }
  if (!read || bytes.find('\0') != std::string::npos) return 0;
  std::vector<std::string> expected;
  {
    BTL::GAuto_FormPtr<VARD::TDLG_EXPORT> dialog;
    dialog->exportText = "<x/>";
    dialog->LoadTree(db);  // the record index
    dialog->TreeView1->Items().Clear();
    VARD::CReplyDocument document;
    const xercesc::DOMElement* root = nullptr;
    try {
      // The document model takes text: a byte-order mark is no part of it.
      std::string_view text = bytes;
      if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
      root = document.Load(UnicodeString::FromUtf8(text));
    } catch (const VARD::EXmlReplyError&) {
      // It is stricter on a few texts that are no file of the writer's (an
      // XML version "1.x" it does not know): nothing to compare.
      return 0;
    }
    for (const xercesc::DOMElement* c : VARD::ChildElements(root)) Walk(*dialog, c, nullptr);
    Captions(dialog->TreeView1->Items(), 0, expected);
  }
  FUZZ_CHECK(shown == expected, "the tree differs from the document's\n" + bytes);
  return 0;
}
