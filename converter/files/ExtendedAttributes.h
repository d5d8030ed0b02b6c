#pragma once

#include <string>

namespace pellucine {

// Gives the file open at `toFd` the extended attributes of the file at `from` (not a link): its access
// list (system.posix_acl_access), user.* and whatever else this process may set. A file system that keeps
// none, or a namespace this process may not write, is passed over as cp passes it over. Throws ConvertError
// (kind Io) when an attribute that is there can't be read or kept: an access list lost would widen access.
void copyExtendedAttributes(const std::string& from, int toFd);

// Whether an errno value says the file system keeps no such thing at all.
bool unsupportedByFileSystem(int error);

} // namespace pellucine
