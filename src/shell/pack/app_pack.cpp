/*
 * Builds zip archives of stored entries. Folders are walked into entry lists sorted by name.
 * AppPack_Write then reads each file and lays out a local header with the file's data, plus a
 * central directory record, and finishes with the end record. Every record carries a fixed date
 * and no extra fields, so the same inputs in the same order give the same bytes. An archive that
 * would not change only has its time touched.
 */
#include "shell/pack/app_pack.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <algorithm>
#include <cstdint>

#include "platform/text/crc32.h"
#include "shell/start/shell_files.h"

namespace {

constexpr uint32_t kLocalSignature = 0x04034B50;
constexpr uint32_t kCentralSignature = 0x02014B50;
constexpr uint32_t kEndSignature = 0x06054B50;
constexpr uint16_t kVersionStored = 10;
constexpr uint16_t kFlagUtf8Name = 0x0800;
// 1980-01-01 00:00, the earliest date the format has.
constexpr uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;
constexpr uint16_t kDosTime = 0;
// Entry counts and name lengths are written as 16-bit fields, which sets both of these limits.
constexpr size_t kMaxEntries = 0xFFFF;
constexpr size_t kMaxNameBytes = 0xFFFF;
// Offsets and sizes are 32-bit fields.
constexpr uint64_t kMaxArchiveBytes = 0xFFFFFFFFull;
// The largest single file read into memory, 1 GiB.
constexpr size_t kMaxFileBytes = size_t{1} << 30;

// Zip fields are little-endian: Put16(out, 0x0800) appends 0x00 and then 0x08.
void Put16(std::string* out, uint32_t v) {
    out->push_back(static_cast<char>(v & 0xFF));
    out->push_back(static_cast<char>((v >> 8) & 0xFF));
}

void Put32(std::string* out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

bool Fail(std::string* error, const std::string& reason) {
    if (error) *error = reason;
    return false;
}

// A name with any byte at or above 0x80 gets the UTF-8 name flag; a plain ASCII name needs no
// flag.
bool IsAscii(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
}

// The fields local and central records share, from "version needed" on.
void PutCommon(std::string* out, uint16_t flags, uint32_t crc, uint32_t size, size_t nameLength) {
    Put16(out, kVersionStored);
    Put16(out, flags);
    Put16(out, 0);  // stored
    Put16(out, kDosTime);
    Put16(out, kDosDate);
    Put32(out, crc);
    Put32(out, size);  // compressed
    Put32(out, size);  // uncompressed
    Put16(out, static_cast<uint32_t>(nameLength));
    Put16(out, 0);  // extra field
}

// Recurses depth first, and relative grows by each folder name and a slash: file b.txt in
// subfolder a of folder F gets the name "a/b.txt" and the source "F/a/b.txt". stat follows
// symbolic links. Entries that stat cannot read, and entries that are neither folders nor regular
// files, are skipped. A subfolder that cannot be opened stops the walk and leaves its reason in
// error.
bool Collect(const std::string& folder, const std::string& relative,
             std::vector<AppPackEntry>* entries, std::string* error) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return Fail(error, "cannot read the folder " + folder);
    bool ok = true;
    while (struct dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        std::string path = folder + "/" + name;
        struct stat st;
        if (stat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode))
            ok = Collect(path, relative + name + "/", entries, error);
        else if (S_ISREG(st.st_mode))
            entries->push_back({relative + name, path});
        if (!ok) break;
    }
    closedir(dir);
    return ok;
}

}  // namespace

bool AppPack_CollectFolder(const std::string& folder, const std::string& prefix,
                           std::vector<AppPackEntry>* entries, std::string* error) {
    std::vector<AppPackEntry> found;
    if (!Collect(folder, prefix, &found, error)) return false;
    // readdir returns names in no defined order, so sorting by name keeps the archive independent
    // of the host's directory layout.
    std::sort(found.begin(), found.end(),
              [](const AppPackEntry& a, const AppPackEntry& b) { return a.name < b.name; });
    entries->insert(entries->end(), found.begin(), found.end());
    return true;
}

bool AppPack_Write(const std::string& archive, const std::vector<AppPackEntry>& entries,
                   bool* changed, std::string* error) {
    if (changed) *changed = false;
    if (entries.size() > kMaxEntries) return Fail(error, "too many entries for " + archive);
    std::string out, central;
    for (const AppPackEntry& e : entries) {
        if (e.name.empty() || e.name.size() > kMaxNameBytes || e.name[0] == '/')
            return Fail(error, "bad entry name \"" + e.name + "\"");
        std::string bytes;
        if (!ShellFile_Read(e.source, &bytes, kMaxFileBytes))
            return Fail(error, "cannot read " + e.source);
        // 30 is the fixed size of a local header. The check keeps the end of each entry's data,
        // and so every offset, within 32 bits.
        if (out.size() + bytes.size() + e.name.size() + 30 > kMaxArchiveBytes)
            return Fail(error, archive + " would be too large");
        uint32_t crc = Crc32_Update(0, bytes.data(), static_cast<int64_t>(bytes.size()));
        uint32_t size = static_cast<uint32_t>(bytes.size());
        uint16_t flags = IsAscii(e.name) ? 0 : kFlagUtf8Name;
        // The offset is taken before the local header is appended, so the central record points at
        // that header.
        uint32_t offset = static_cast<uint32_t>(out.size());

        Put32(&out, kLocalSignature);
        PutCommon(&out, flags, crc, size, e.name.size());
        out += e.name;
        out += bytes;

        Put32(&central, kCentralSignature);
        Put16(&central, kVersionStored);  // made by
        PutCommon(&central, flags, crc, size, e.name.size());
        Put16(&central, 0);  // comment
        Put16(&central, 0);  // disk
        Put16(&central, 0);  // internal attributes
        Put32(&central, 0);  // external attributes
        Put32(&central, offset);
        central += e.name;
    }
    // 22 is the size of the end record with an empty comment.
    if (out.size() + central.size() + 22 > kMaxArchiveBytes)
        return Fail(error, archive + " would be too large");
    uint32_t directoryOffset = static_cast<uint32_t>(out.size());
    out += central;
    Put32(&out, kEndSignature);
    Put16(&out, 0);  // this disk
    Put16(&out, 0);  // disk of the directory
    Put16(&out, static_cast<uint32_t>(entries.size()));
    Put16(&out, static_cast<uint32_t>(entries.size()));
    Put32(&out, static_cast<uint32_t>(central.size()));
    Put32(&out, directoryOffset);
    Put16(&out, 0);  // comment
    std::string old;
    // Any difference, or an old archive that cannot be read, leads to a full rewrite.
    if (ShellFile_Read(archive, &old, out.size()) && old == out) {
        // Only its time changes, so the build sees it as up to date.
        utimes(archive.c_str(), nullptr);
        return true;
    }
    if (!ShellFile_WriteAtomic(archive, out, 0644)) return Fail(error, "cannot write " + archive);
    if (changed) *changed = true;
    return true;
}
