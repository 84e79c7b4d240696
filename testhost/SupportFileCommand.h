// The command line's way to the add-in's support file: a user's path through
// the info dialog, without the mail program.
#pragma once
#include <string>

namespace TH {

class TestHost;

// Links the add-in, runs "Init", creates the info dialog of the form class
// the add-in registered, and mails the support data through the mail
// image's menu. The mail link the add-in hands to the shell is printed
// instead of opened; the archive it attaches is copied to outFile (default:
// its own name in the current folder), which is printed as the support file.
// 1 when no archive was made.
int SupportFileCommand(TestHost& host, std::string outFile);

// The value of a field of a "mailto:" link, percent-decoded; empty when the
// link has no such field.
std::string MailtoField(const std::string& link, const std::string& field);

}  // namespace TH
