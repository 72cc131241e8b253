// Which files the engine trusts with precompiled chunks. The interpreter does
// not verify precompiled code, so only the bundled framework package may
// supply it. The decision rests on where the virtual files actually served
// the bytes from, not on how a path is spelled: a real file always shadows a
// package entry, and another package mounted over the framework folder could
// serve the same path.
#include "engine/script/lua_port.h"
#include "platform/files/file.h"
#include "platform/files/vfs.h"
#include "platform/zip/mirror_image.h"

const WChar kFrameworkPackagePath[] = u"ORBITA:\\framework.dat";
const WChar kFrameworkMountFolder[] = u"ORBITA:\\framework\\";

namespace {

struct FrameworkPlace {
    WChar archive[kVfsPathUnits];
    WChar folder[kVfsPathUnits];  // ends with "/"
    int64_t folderLength;
};

bool Locate(FrameworkPlace* place) {
    if (!Vfs_ResolvePath(kFrameworkPackagePath, place->archive, kVfsPathUnits) ||
        !Vfs_ResolvePath(kFrameworkMountFolder, place->folder, kVfsPathUnits))
        return false;
    place->folderLength = WStr_Len(place->folder);
    if (place->folderLength == 0) return false;
    if (place->folder[place->folderLength - 1] != '/') {
        if (place->folderLength + 1 >= kVfsPathUnits) return false;
        place->folder[place->folderLength++] = '/';
        place->folder[place->folderLength] = 0;
    }
    return true;
}

}  // namespace

int LuaPort_IsFrameworkHandle(FileHandle* file, const WChar* path) {
    if (!file || !path || file->kind != kFileKindPackage) return 0;
    FrameworkPlace place;
    WChar real[kVfsPathUnits];
    if (!Locate(&place) || !Vfs_ResolvePath(path, real, kVfsPathUnits)) return 0;
    if (WStr_NCmp(real, place.folder, place.folderLength) != 0) return 0;
    int covering = 0;
    MirrorImage* slots = MirrorImage_Slots();
    for (int i = 0; i < kMirrorImageSlots; ++i) {
        const MirrorImage& mount = slots[i];
        if (!mount.reader || WStr_NCmp(real, mount.mountFolder, mount.mountFolderLength) != 0)
            continue;
        if (WStr_Cmp(mount.archiveName, place.archive) != 0 ||
            WStr_Cmp(mount.mountFolder, place.folder) != 0)
            return 0;
        ++covering;
    }
    return covering > 0 ? 1 : 0;
}

int LuaPort_IsFrameworkFile(const WChar* path) {
    FileHandle* file = path ? File_Open(path, 0) : nullptr;
    int trusted = LuaPort_IsFrameworkHandle(file, path);
    File_Close(file);
    return trusted;
}
