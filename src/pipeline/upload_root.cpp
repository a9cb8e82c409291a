#include "pipeline/upload_root.h"

namespace vossik {

// Until workspace manifests can be read, no ancestor is a workspace root and
// every scan starts at its own root.
UploadRoot discover_upload_root(const std::filesystem::path& root, bool, bool) { return UploadRoot{root}; }

}  // namespace vossik
