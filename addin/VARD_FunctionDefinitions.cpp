/*
 * Loads the file into a target that is then discarded and keeps only the translations the reader
 * collected.
 */
#include "VARD_FunctionDefinitions.h"

#include "VARD_CompleteXMLObject.h"
#include "VARD_FileXML.h"

namespace VARD {

bool ReadFunctionDefinitions(const UnicodeString& path, CSTRMap& translations) {
  CCompleteXMLObject target;
  CFileXML reader;
  if (reader.Load(path, target) != 0) return false;
  translations = reader.translations;
  return true;
}

}  // namespace VARD
