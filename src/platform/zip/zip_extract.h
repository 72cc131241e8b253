#pragma once
// Services over the zip reader: extraction of entries into folders, files
// and memory, and a folder-style search of one archive folder with "*"
// patterns.
//
// Extraction only writes below the application root: an entry whose name
// holds a ".." component, begins with a separator or names a drive is
// refused, and so is a name that does not fit the target path. Each file is
// written beside its target and renamed over it once its CRC-32 and size
// proved right, so a truncated or corrupt entry leaves nothing half-written.
#include <cstdint>

#include "platform/base/work_meter.h"
#include "platform/files/dir.h"
#include "platform/text/wstr.h"

struct unz_file;

struct ZipExtract {
    unz_file* reader;
    WChar* folder;  // resolved, ending with "/"
};

struct ZipFind {
    unz_file* reader;
    char* folder;   // UTF-8, ending with "/" or empty for the archive root
    char* pattern;  // UTF-8
};

// Opens an archive for extraction into a folder (made with its parents).
ZipExtract* Zip_OpenForExtract(const WChar* archive, const WChar* folder);
// The first call goes to the first entry; 0 at the end.
int Zip_GotoNext(ZipExtract* extract);
// The current entry's name as stored ("" when there is none).
const char* Zip_GetCurrentName(ZipExtract* extract);
// Writes the current entry under the folder with its sub-path; 1 or 0.
int Zip_ExtractCurrent(ZipExtract* extract);
// The same, telling the meter (may be null) of every block read and written:
// an entry may inflate to a thousand times its stored size. Once the meter
// answers false the entry is not written (0; an old file stays).
int Zip_ExtractCurrentMetered(ZipExtract* extract, const WorkMeter* meter);
void Zip_CloseExtract(ZipExtract* extract);

// Extracts the reader's current entry. A target ending with a separator is a
// folder that receives the entry's name (its whole sub-path with keepSubPath,
// else its last component); any other target is the file to write. Empty
// files and folder entries are not extracted (0). Only stored and deflated
// entries extract.
int Zip_ExtractEntry(unz_file* reader, const WChar* target, int keepSubPath);

// What an extraction of an entry comes to, and why not when it is not.
enum ZipEntryOutcome {
    kZipEntryWritten,      // written (run dry: it would be)
    kZipEntryEmpty,        // nothing to write: no bytes (an empty file, a folder entry)
    kZipEntryDamaged,      // its local header is damaged, or its sizes or data are impossible
    kZipEntryUnsupported,  // encrypted, or a method other than stored and deflated
    kZipEntryBadName,      // its name is not safe below a folder (Zip_IsSafeEntryName)
    kZipEntryNoPlace,      // its path does not fit the engine's paths or leaves the root
    kZipEntryFolderName,   // named as a folder ("/" last) but holding bytes
    kZipEntryBadData,      // its data does not decode to its size and CRC-32
    kZipEntryNotStored,    // the file system refused the file
    // Of a whole archive's unpacking (zip_unpack.h):
    kZipEntryPlaceTaken,     // its place is another entry's folder, or below another's file
    kZipEntryDirectoryEnds,  // the directory is damaged after this entry
};
// How Zip_ExtractEntry writes: for real, or dry, where everything is done
// but the writing: the place worked out by the same rules and the data
// decoded to the end and checked.
enum class ZipWrite { kWrite, kDry };
// Zip_ExtractEntry with its outcome; place (kVfsPathUnits units, or null)
// receives the resolved path of the file written, empty when there is none.
ZipEntryOutcome Zip_ExtractEntryAs(unz_file* reader, const WChar* target, int keepSubPath,
                                   ZipWrite write, WChar* place);
// Says an outcome in words (a reason after "cannot be unpacked: ").
const char* Zip_OutcomeText(ZipEntryOutcome outcome);
// Makes the first non-folder entry of exactly that (normalised) name the
// reader's current one; false when there is none.
bool Zip_GotoNamedEntry(unz_file* reader, const WChar* entryName);
// Extracts the first non-folder entry of exactly that (normalised) name.
int Zip_ExtractEntryToFile(const WChar* archive, const WChar* entryName, const WChar* target);
// The same, metered as Zip_ExtractCurrentMetered (the search for the entry
// too, entry by entry).
int Zip_ExtractEntryToFileMetered(const WChar* archive, const WChar* entryName,
                                  const WChar* target, const WorkMeter* meter);
// The same entry into a new buffer (Mem_Free); its size, or 0.
int64_t Zip_ExtractEntryToMemory(const WChar* archive, const WChar* entryName,
                                 unsigned char** out);
// The same, metered as Zip_ReadEntryMetered (the search for the entry too,
// entry by entry).
int64_t Zip_ExtractEntryToMemoryMetered(const WChar* archive, const WChar* entryName,
                                        unsigned char** out, const WorkMeter* meter);
// The current entry into a new buffer of exactly its size; 0 for an empty
// entry or on failure (*out null). With out null: the size, without reading.
// The buffer grows with the bytes the entry's data gives, never from the
// size the entry claims: a claim of gigabytes over a few bytes costs those
// bytes.
int64_t Zip_ReadEntry(unz_file* reader, unsigned char** out);
// The same, telling the meter (may be null) of every block read and made,
// and of the buffer's memory as it grows (given back when the read fails):
// an entry may inflate to a thousand times its stored size. Once the meter
// answers false the read fails (0).
int64_t Zip_ReadEntryMetered(unz_file* reader, unsigned char** out, const WorkMeter* meter);

// Whether an entry name may become a path below a folder: not empty, no
// leading separator, no drive (":"), no ".." component, no 0 byte.
bool Zip_IsSafeEntryName(const char* name, int64_t length);

// "\" becomes "/", leading separators go, runs of separators and of "*"
// become one. A new UTF-8 text (Mem_Free); null for null.
char* Zip_NormalizePattern(const WChar* text);
// Searches one archive folder: the text after the last "/" is the pattern
// ("*" when empty), the text before it the folder. Null when nothing matches.
ZipFind* Zip_FindOpen(const WChar* archive, const WChar* text, DirEntry* entry);
int Zip_FindNext(ZipFind* find, DirEntry* entry);
void Zip_FindClose(ZipFind* find);
// Matches a last name component against a pattern. Without "*" the name
// matches when it is a prefix of the pattern.
bool Zip_MatchPattern(const char* name, const char* pattern);
