#pragma once

namespace brenlow {

// brenlow-decode: decodes "!AIVDM" sentences from files or standard input into JSON lines.
// Returns the exit status: 0 once all input is read, 2 after a usage error, an unreadable
// file or a failed write.
int runBrenlowDecode(int argc, char** argv);

}  // namespace brenlow
