#include "store/sqlcipher_vfs.hpp"

namespace mail_core::sqlcipher {

// Until the codec lands the connection runs over the default VFS.
const char* vfs_name() { return nullptr; }

}  // namespace mail_core::sqlcipher
