/*
 * Packs the source tree's framework folder into one file under the test root. It then installs
 * that file as a mirror image, so its contents appear under the framework folder path.
 */
#include "support/demo_package.h"

#include <vector>

#include "platform/zip/mirror_image.h"
#include "shell/pack/app_pack.h"

namespace testsupport {

bool MountDemoPackage(const TempRoot& root, std::string* error) {
    std::vector<AppPackEntry> entries;
    const std::string folder = std::string(ENGINE_SOURCE_DIR) + "/apps/framework";
    if (!AppPack_CollectFolder(folder, "", &entries, error)) return false;
    if (!AppPack_Write(root.file("framework.dat"), entries, nullptr, error)) return false;
    if (MirrorImage_Install(u"ORBITA:\\framework.dat", nullptr, u"ORBITA:\\framework\\", 1, 8) != 1) {
        // Only the install step sets error here; the collect and write steps fill it themselves.
        if (error) *error = "the framework package does not mount";
        return false;
    }
    return true;
}

}  // namespace testsupport
