// Archives the engine reads its data files from: the built-in archive (resource
// 904 of type "COMPRESSED", embedded in the library) and any other archive
// registered under a path.  An entry is named by the archive's path, one blank,
// "ext:" and the entry's path inside the archive, for example
//
//   "tavi:archive ext:CIDToGIDMap\90ms-RKSJ-H"
//
// Only names that start with a registered path followed by " ext:" name
// entries; every other name is left to the other kinds of ByteSource.
//
// The archives are RAR 2.9 archives whose 7-byte marker reads "tvq!" 0x1A 0x07
// 0x00 in place of the format's own, or archives of the format's older layout
// whose 4-byte marker reads "tvq^"; of the older layout only stored entries
// are read (a compressed, encrypted or split entry is refused with an error
// on stderr).  An archive with any other marker has no readable entries.
// Entry names match without regard to case, and "\" and "/" are the same
// separator.
#pragma once

#include <cstddef>
#include <cstdint>

// The path the built-in archive is registered under while it is loaded.  It
// names no file on disk: the entries are served from the library's bytes.
extern const char kBuiltinArchivePath[];

// Registers the built-in archive (resource 904) under kBuiltinArchivePath.
// Returns the path, or null when the library carries no such resource.
const char *loadBuiltinArchive();
// Forgets the built-in archive.
void unloadBuiltinArchive();
// kBuiltinArchivePath while the built-in archive is registered, else "".
const char *builtinArchivePath();

// Registers the archive bytes under path, replacing an earlier registration of
// the same path.  The bytes are borrowed: they must stay unchanged until the
// path is unregistered.  Returns false for an empty path or one containing
// " ext:".
bool registerArchive(const char *path, const unsigned char *data, size_t size);
void unregisterArchive(const char *path);
// registerArchive for a copy of the archive on disk: path names a file that
// was made empty and gets the bytes when it is first opened as a file
// (writeArchiveCopyFile), so a process that only reads entries never writes
// them out.
bool registerArchiveCopy(const char *path, const unsigned char *data, size_t size);
// Writes the bytes of a copy registered with registerArchiveCopy into its
// still empty file.  True when it did; false when path is no such copy or the
// write failed.
bool writeArchiveCopyFile(const char *path);

// True when name starts with a registered archive path followed by " ext:".
bool isArchiveEntryName(const char *name);

// Reads the entry that name ("<path> ext:<entry>") designates.  On success
// returns true with *data (allocated with malloc, the caller frees it) and
// *size; an empty entry gives a null *data and size 0.  Entries of 2 GiB or
// more are refused.
bool readArchiveEntry(const char *name, unsigned char **data, int32_t *size);

// Compares two entry names as archive entries match: without case, with "\"
// equal to "/".
bool archiveEntryNamesMatch(const char *a, const char *b);

class GString;

// Writes the archive's Type 1 font ("<archivePath> ext:Fonts\d050000l.pfb")
// to "d050000l.pfb" in the process's private temporary folder, made
// exclusively (a copy left there by an earlier call is kept), and returns
// that folder as a new GString; null when the entry or the folder is
// missing.  The folder goes at unload (platformRemoveTempDir).
GString *copyBuiltinType1Font(const char *archivePath);
