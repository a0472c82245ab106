#pragma once

namespace brenlow {

// brenlow-decode: decodes "!AIVDM" sentences from files or standard input into JSON lines.
// Returns the exit status: 0 once all input is read, 2 after a usage error, an unreadable
// file or a failed write.
int runBrenlowDecode(int argc, char** argv);
// The same with standard input, output and error given as file descriptors.
int runBrenlowDecode(int argc, char** argv, int inFd, int outFd, int errFd);

}  // namespace brenlow
