#include "files/windows_folder.h"

#include <winternl.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <utility>

#include "base/run_error.h"
#include "base/win32_message.h"
#include "encoding/bytes.h"
#include "files/windows_path.h"

namespace slconvert {

namespace {

// The NTSTATUS values told apart here (those of ntstatus.h, which cannot be
// included beside windows.h).
constexpr auto kStatusNoMoreFiles = static_cast<NTSTATUS>(0x80000006);
// Wine's for an entry that is a Unix link to nothing.
constexpr auto kStatusNoSuchFile = static_cast<NTSTATUS>(0xC000000F);
constexpr auto kStatusAccessDenied = static_cast<NTSTATUS>(0xC0000022);
constexpr auto kStatusObjectNameNotFound = static_cast<NTSTATUS>(0xC0000034);
constexpr auto kStatusSharingViolation = static_cast<NTSTATUS>(0xC0000043);
// An entry being removed, which goes once its last open is closed.
constexpr auto kStatusDeletePending = static_cast<NTSTATUS>(0xC0000056);
constexpr auto kStatusMediaWriteProtected = static_cast<NTSTATUS>(0xC00000A2);
constexpr auto kStatusFileIsADirectory = static_cast<NTSTATUS>(0xC00000BA);
constexpr auto kStatusNotADirectory = static_cast<NTSTATUS>(0xC0000103);

// FileDispositionInfoEx and the flag that lets it remove a read-only file,
// which the headers give only for later versions of Windows 10 than the
// build's.
constexpr auto kFileDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
constexpr DWORD kIgnoreReadOnlyAttribute = 0x10;

// The calls of ntdll.dll, which every process has loaded: found at run time,
// so that the program imports nothing but KERNEL32 and msvcrt.
using CreateFileCall = NTSTATUS(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK,
                                        PLARGE_INTEGER, ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);
using QueryDirectoryCall = NTSTATUS(NTAPI*)(HANDLE, HANDLE, PIO_APC_ROUTINE, PVOID,
                                            PIO_STATUS_BLOCK, PVOID, ULONG, FILE_INFORMATION_CLASS,
                                            BOOLEAN, PUNICODE_STRING, BOOLEAN);
using SetInformationCall = NTSTATUS(NTAPI*)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG,
                                            FILE_INFORMATION_CLASS);
using ToDosErrorCall = ULONG(NTAPI*)(NTSTATUS);

template <typename Call>
Call ntdllCall(const char* name) {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  const FARPROC found = ntdll == nullptr ? nullptr : GetProcAddress(ntdll, name);
  if (found == nullptr) {
    throw RunError(errorcode::kFileFailure, "ntdll.dll", std::string("has no ") + name);
  }
  // Through the one function pointer type that any other converts to.
  return reinterpret_cast<Call>(reinterpret_cast<void (*)()>(found));
}

struct NtCalls {
  CreateFileCall createFile = ntdllCall<CreateFileCall>("NtCreateFile");
  QueryDirectoryCall queryDirectory = ntdllCall<QueryDirectoryCall>("NtQueryDirectoryFile");
  SetInformationCall setInformation = ntdllCall<SetInformationCall>("NtSetInformationFile");
  ToDosErrorCall toDosError = ntdllCall<ToDosErrorCall>("RtlNtStatusToDosError");
};

const NtCalls& nt() {
  static const NtCalls calls;
  return calls;
}

// An open relative to a folder's handle: the handle, or the status that
// refused it.
struct Opened {
  UniqueHandle handle;
  NTSTATUS status = 0;
  bool ok() const { return status >= 0; }
};

// Opens name (a single entry; empty for the folder itself) relative to the
// folder open on root, found without regard to case, for synchronous calls.
Opened openRelative(HANDLE root, const std::wstring& name, ACCESS_MASK access, ULONG share,
                    ULONG disposition, ULONG options, ULONG attributes = FILE_ATTRIBUTE_NORMAL) {
  UNICODE_STRING string;
  string.Buffer = const_cast<PWSTR>(name.c_str());
  string.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  string.MaximumLength = string.Length;
  OBJECT_ATTRIBUTES object;
  InitializeObjectAttributes(&object, &string, OBJ_CASE_INSENSITIVE, root, nullptr);
  IO_STATUS_BLOCK io{};
  HANDLE handle = nullptr;
  const NTSTATUS status =
      nt().createFile(&handle, access | SYNCHRONIZE, &object, &io, nullptr, attributes, share,
                      disposition, options | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
  return {UniqueHandle(status >= 0 ? handle : INVALID_HANDLE_VALUE), status};
}

// Whether a status says that there is no entry of the name: none, a Unix
// link to nothing under Wine, or one being removed.
bool missing(NTSTATUS status) {
  return status == kStatusObjectNameNotFound || status == kStatusNoSuchFile ||
         status == kStatusDeletePending;
}

DWORD errorOf(NTSTATUS status) {
  return nt().toDosError(status);
}

// Throws the failure of a status: a sharing violation as an entry in use by
// another program (70), anything else by the mapping of Win32 errors.
[[noreturn]] void throwStatus(NTSTATUS status, FileOperation operation, const std::string& path) {
  if (status == kStatusSharingViolation) {
    throw RunError(errorcode::kSharingConflict, path, std::string(kInUseReason));
  }
  throwWin32Error(errorOf(status), operation, path);
}

// What an open handle is, with its reparse tag where it is a reparse point.
struct EntryInfo {
  BY_HANDLE_FILE_INFORMATION information{};
  DWORD reparseTag = 0;

  bool directory() const { return (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
  bool reparsePoint() const {
    return (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  }
};

EntryInfo infoOf(HANDLE handle, FileOperation operation, const std::string& path) {
  EntryInfo info{informationOf(handle, operation, path)};
  if (info.reparsePoint()) {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag)) {
      info.reparseTag = tag.ReparseTag;
    }
  }
  return info;
}

// Whether a reparse point is a link: one whose tag says it names another
// entry (a symbolic link, a junction). Other reparse points (a file kept in
// the cloud, deduplicated or compressed by a filter) are the file itself.
bool isLink(DWORD attributes, DWORD reparseTag) {
  return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && IsReparseTagNameSurrogate(reparseTag);
}

bool isLink(const EntryInfo& info) {
  return isLink(info.information.dwFileAttributes, info.reparseTag);
}

// One record of a listing (FILE_FULL_DIR_INFO, which NtQueryDirectoryFile
// gives for FileFullDirectoryInformation): offsets of what is read of it.
constexpr std::size_t kNextEntryOffset = 0;
constexpr std::size_t kEntryNameLength = 60;
constexpr std::size_t kEntryName = 68;
static_assert(offsetof(FILE_FULL_DIR_INFO, NextEntryOffset) == kNextEntryOffset);
static_assert(offsetof(FILE_FULL_DIR_INFO, FileNameLength) == kEntryNameLength);
static_assert(offsetof(FILE_FULL_DIR_INFO, FileName) == kEntryName);

// Room for a few hundred entries per call; 8-byte aligned, as the records
// are.
constexpr std::size_t kListingWords = 8192;

// Lists the folder open on folder, through an open of its own, so that
// every listing starts at the first entry: calls each entry found. Gives
// the status that refused the open for listing (0 when it was granted),
// and lists nothing then; throws a failure of the listing itself.
template <typename Each>
NTSTATUS listEntries(HANDLE folder, const std::string& path, Each each) {
  const Opened listing =
      openRelative(folder, L"", FILE_LIST_DIRECTORY, kShareAll, FILE_OPEN, FILE_DIRECTORY_FILE);
  if (!listing.ok()) return listing.status;
  std::vector<std::uint64_t> words(kListingWords);
  const Bytes buffer(reinterpret_cast<std::uint8_t*>(words.data()),
                     words.size() * sizeof(std::uint64_t));
  for (bool first = true;; first = false) {
    IO_STATUS_BLOCK io{};
    const NTSTATUS status = nt().queryDirectory(
        listing.handle.get(), nullptr, nullptr, nullptr, &io, buffer.data(),
        static_cast<ULONG>(buffer.size()), FileFullDirectoryInformation, FALSE, nullptr, first);
    if (status == kStatusNoMoreFiles || status == kStatusNoSuchFile) return 0;
    if (status < 0) throwStatus(status, FileOperation::kList, path);
    const ConstBytes records = ConstBytes(buffer).first(io.Information);
    for (std::size_t at = 0;;) {
      std::wstring name;
      const std::size_t length = loadUInt32(records, at + kEntryNameLength);
      for (std::size_t unit = 0; unit + 1 < length; unit += 2) {
        name.push_back(static_cast<wchar_t>(loadUInt16(records, at + kEntryName + unit)));
      }
      each(name);
      const std::size_t next = loadUInt32(records, at + kNextEntryOffset);
      if (next == 0) break;
      at += next;
    }
  }
}

// The path of the file or directory open on handle, as the system finds it
// now; nothing where the file system cannot tell.
std::optional<std::wstring> finalPathOf(HANDLE handle) {
  std::wstring path(MAX_PATH, L'\0');
  constexpr DWORD kFlags = FILE_NAME_NORMALIZED | VOLUME_NAME_DOS;
  DWORD length =
      GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()), kFlags);
  // Too small a buffer: length is the room the path needs, its null included.
  if (length >= path.size()) {
    path.resize(length);
    length =
        GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()), kFlags);
  }
  if (length == 0 || length >= path.size()) return std::nullopt;
  path.resize(length);
  return path;
}

// Whether the handle opened on the entry name of the folder open on folder
// is of another entry: Wine opens what a Unix link leads to, whatever the
// open asks, so that only the path of the handle tells the link. The
// folder's part of the two paths, spelled by the same call, must match
// exactly: under Wine a link may lead into a folder spelled otherwise only
// in case. The entry's own name may differ from name in case alone (it was
// found ignoring case), unless the folder holds an entry spelled exactly as
// name, which then is a link to the other (a folder that ignores case holds
// no two such names).
bool leadsElsewhere(HANDLE folder, HANDLE entry, const std::wstring& name) {
  const std::optional<std::wstring> folderPath = finalPathOf(folder);
  const std::optional<std::wstring> entryPath = finalPathOf(entry);
  if (!folderPath || !entryPath) return false;
  std::wstring within = *folderPath;
  if (!within.ends_with(L'\\')) within += L'\\';
  if (!entryPath->starts_with(within)) return true;
  const std::wstring found = entryPath->substr(within.size());
  if (found == name) return false;
  if (CompareStringOrdinal(found.c_str(), static_cast<int>(found.size()), name.c_str(),
                           static_cast<int>(name.size()), TRUE) != CSTR_EQUAL) {
    return true;
  }
  bool spelledAsName = false;
  static_cast<void>(listEntries(folder, narrowed(within), [&](const std::wstring& each) {
    spelledAsName = spelledAsName || each == name;
  }));
  return spelledAsName;
}

// Whether the open of name in folder, on handle, is a link: the reparse
// point itself (Windows), or what the link leads to (Wine).
bool linkAt(HANDLE folder, const std::wstring& name, HANDLE handle, const EntryInfo& info) {
  return isLink(info) || leadsElsewhere(folder, handle, name);
}

// Refuses to remove or rename a link through an open of what it leads to
// (Wine's), which would remove or rename that instead: only an open of the
// reparse point itself takes the link.
void refuseLinkFollowed(HANDLE folder, const std::wstring& name, HANDLE handle,
                        const EntryInfo& info, const std::string& path) {
  if (!isLink(info) && leadsElsewhere(folder, handle, name)) {
    throw RunError(errorcode::kFileFailure, path, "is a symbolic link");
  }
}

// An entry of a folder opened for its data: the open of the reparse point
// itself given up for one through the filter of its kind, for a reparse
// point that is no link (the open of the reparse point itself reads the
// bytes the filter keeps, not the file's), when that open is of the same
// entry; else the open as it was.
Opened throughItsFilter(HANDLE folder, const std::wstring& name, Opened opened,
                        const EntryInfo& info, ACCESS_MASK access, ULONG share, ULONG options,
                        const std::string& path) {
  if (!info.reparsePoint() || isLink(info)) return opened;
  Opened filtered = openRelative(folder, name, access, share, FILE_OPEN,
                                 options & ~ULONG{FILE_OPEN_REPARSE_POINT});
  if (!filtered.ok()) throwStatus(filtered.status, FileOperation::kOpen, path);
  if (identityOf(informationOf(filtered.handle.get(), FileOperation::kOpen, path)) !=
      identityOf(info.information)) {
    throw RunError(errorcode::kFileFailure, path, "replaced while it was opened");
  }
  return filtered;
}

// Removes the entry open on handle (with DELETE access): with POSIX
// semantics where the file system has them, else when its last open is
// closed; a file's read-only attribute, which holds a removal back, is
// cleared first.
void removeByHandle(HANDLE handle, const std::string& path) {
  FILE_DISPOSITION_INFO_EX posix{FILE_DISPOSITION_FLAG_DELETE |
                                 FILE_DISPOSITION_FLAG_POSIX_SEMANTICS | kIgnoreReadOnlyAttribute};
  if (SetFileInformationByHandle(handle, kFileDispositionInfoEx, &posix, sizeof posix)) return;
  // Not on this version of Windows or this file system: the removal of old.
  FILE_DISPOSITION_INFO disposition{TRUE};
  if (SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition)) {
    return;
  }
  const DWORD error = GetLastError();
  FILE_BASIC_INFO basic{};
  if (error == ERROR_ACCESS_DENIED &&
      GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) &&
      (basic.FileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
    // The attributes alone: a time of 0 is left as it is.
    basic.CreationTime.QuadPart = 0;
    basic.LastAccessTime.QuadPart = 0;
    basic.LastWriteTime.QuadPart = 0;
    basic.ChangeTime.QuadPart = 0;
    basic.FileAttributes &= ~DWORD{FILE_ATTRIBUTE_READONLY};
    if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    if (SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic) &&
        SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition)) {
      return;
    }
  }
  throwWin32Error(error, FileOperation::kRemove, path);
}

// The layout of FILE_RENAME_INFO, which NtSetInformationFile takes for
// FileRenameInformation: offsets of what is written into it.
constexpr std::size_t kRenameReplace = 0;
constexpr std::size_t kRenameRoot = 8;
constexpr std::size_t kRenameNameLength = 16;
constexpr std::size_t kRenameName = 20;
static_assert(offsetof(FILE_RENAME_INFO, ReplaceIfExists) == kRenameReplace);
static_assert(offsetof(FILE_RENAME_INFO, RootDirectory) == kRenameRoot);
static_assert(offsetof(FILE_RENAME_INFO, FileNameLength) == kRenameNameLength);
static_assert(offsetof(FILE_RENAME_INFO, FileName) == kRenameName);
static_assert(sizeof(HANDLE) == 8);

// The largest name a UNICODE_STRING holds.
constexpr std::size_t kLongestName = 32767;

constexpr ACCESS_MASK accessOf(FileAccess access) {
  return access == FileAccess::kReadWrite ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
}

// Files are shared as FileSystem::open shares them: reading and writing.
constexpr ULONG kFileShare = FILE_SHARE_READ | FILE_SHARE_WRITE;

}  // namespace

WindowsFolder::WindowsFolder(UniqueHandle handle, std::string prefix)
    : handle_(std::move(handle)), prefix_(std::move(prefix)) {}

std::string WindowsFolder::pathOf(std::string_view name) const {
  std::string path = prefix_ + std::string(name);
  if (name.empty() || name == "." || name == ".." ||
      name.find_first_of(std::string_view("\\/\0", 3)) != std::string_view::npos) {
    throw RunError(errorcode::kBadFileName, path, "not a usable file name");
  }
  // A wildcard would be a pattern to a listing, a colon a stream of a file.
  if (name.find_first_of("*?<>\"|:") != std::string_view::npos) {
    throwWin32Error(ERROR_INVALID_NAME, FileOperation::kResolve, path);
  }
  return path;
}

namespace {

std::wstring wideName(std::string_view name, const std::string& path) {
  std::wstring wide = widePath(name);
  if (wide.size() > kLongestName) {
    throwWin32Error(ERROR_FILENAME_EXCED_RANGE, FileOperation::kResolve, path);
  }
  return wide;
}

}  // namespace

EntryStatus WindowsFolder::self() {
  const EntryInfo info = infoOf(handle_.get(), FileOperation::kResolve, prefix_);
  EntryStatus status;
  status.type = EntryType::kDirectory;
  status.identity = identityOf(info.information);
  status.stamp = stampOf(info.information);
  status.ours = true;
  return status;
}

std::string WindowsFolder::resolvedPath() {
  std::optional<std::wstring> path = finalPathOf(handle_.get());
  if (!path) {
    const DWORD error = GetLastError();
    throwWin32Error(error == 0 ? ERROR_FILENAME_EXCED_RANGE : error, FileOperation::kResolve,
                    prefix_);
  }
  // "\\?\C:\GAMES" is C:\GAMES, "\\?\UNC\SERVER\SHARE" \\SERVER\SHARE.
  if (path->starts_with(L"\\\\?\\UNC\\")) {
    path->replace(0, 8, L"\\\\");
  } else if (path->starts_with(L"\\\\?\\")) {
    path->erase(0, 4);
  }
  return narrowed(*path);
}

std::vector<std::string> WindowsFolder::list() {
  std::vector<std::string> names;
  const NTSTATUS refused = listEntries(handle_.get(), prefix_, [&](const std::wstring& name) {
    if (name != L"." && name != L"..") names.push_back(narrowed(name));
  });
  if (refused != 0) throwStatus(refused, FileOperation::kList, prefix_);
  std::sort(names.begin(), names.end());
  return names;
}

EntryStatus WindowsFolder::status(std::string_view name) {
  const std::string path = pathOf(name);
  const std::wstring wide = wideName(name, path);
  const Opened entry = openRelative(handle_.get(), wide, FILE_READ_ATTRIBUTES, kShareAll, FILE_OPEN,
                                    FILE_OPEN_REPARSE_POINT);
  if (!entry.ok()) {
    if (missing(entry.status)) return {};
    throwStatus(entry.status, FileOperation::kResolve, path);
  }
  // An entry being removed, which the last open of it takes away, is gone
  // already (Windows opens it no more; Wine does).
  FILE_STANDARD_INFO standard{};
  if (GetFileInformationByHandleEx(entry.handle.get(), FileStandardInfo, &standard,
                                   sizeof standard) &&
      standard.DeletePending) {
    return {};
  }
  const EntryInfo info = infoOf(entry.handle.get(), FileOperation::kResolve, path);
  EntryStatus status;
  if (linkAt(handle_.get(), wide, entry.handle.get(), info)) {
    status.type = EntryType::kLink;
  } else if (info.directory()) {
    status.type = EntryType::kDirectory;
  } else if (GetFileType(entry.handle.get()) == FILE_TYPE_DISK) {
    status.type = EntryType::kFile;
    status.size =
        (std::uint64_t{info.information.nFileSizeHigh} << 32) | info.information.nFileSizeLow;
  } else {
    status.type = EntryType::kOther;
  }
  status.identity = identityOf(info.information);
  status.stamp = stampOf(info.information);
  status.ours = true;
  return status;
}

std::unique_ptr<Folder> WindowsFolder::openFolder(std::string_view name) {
  const std::string path = pathOf(name);
  const std::wstring wide = wideName(name, path);
  constexpr ULONG kOptions = FILE_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT;
  Opened folder = openRelative(handle_.get(), wide, kFolderAccess, kShareAll, FILE_OPEN, kOptions);
  if (!folder.ok()) {
    if (missing(folder.status)) return nullptr;
    if (folder.status == kStatusNotADirectory) {
      throw RunError(
          errorcode::kFileFailure, path,
          status(name).type == EntryType::kLink ? "is a symbolic link" : "not a directory");
    }
    throwStatus(folder.status, FileOperation::kOpen, path);
  }
  const EntryInfo info = infoOf(folder.handle.get(), FileOperation::kOpen, path);
  if (linkAt(handle_.get(), wide, folder.handle.get(), info)) {
    throw RunError(errorcode::kFileFailure, path, "is a symbolic link");
  }
  folder = throughItsFilter(handle_.get(), wide, std::move(folder), info, kFolderAccess, kShareAll,
                            kOptions, path);
  return std::make_unique<WindowsFolder>(std::move(folder.handle), path + '\\');
}

std::unique_ptr<Folder> WindowsFolder::makeFolder(std::string_view name, std::uint32_t /*mode*/) {
  const std::string path = pathOf(name);
  const std::wstring wide = wideName(name, path);
  // The folder made is the one opened: nothing put in its place meanwhile
  // can be.
  Opened folder = openRelative(handle_.get(), wide, kFolderAccess, kShareAll, FILE_CREATE,
                               FILE_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT);
  if (!folder.ok()) {
    // An entry of that name, or one being removed: the name is taken.
    const DWORD error = errorOf(folder.status);
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ||
        folder.status == kStatusDeletePending) {
      return nullptr;
    }
    throwStatus(folder.status, FileOperation::kCreate, path);
  }
  return std::make_unique<WindowsFolder>(std::move(folder.handle), path + '\\');
}

std::unique_ptr<FolderFile> WindowsFolder::openFile(std::string_view name, FileAccess access) {
  const std::string path = pathOf(name);
  const std::wstring wide = wideName(name, path);
  constexpr ULONG kOptions = FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT;
  Opened file =
      openRelative(handle_.get(), wide, accessOf(access), kFileShare, FILE_OPEN, kOptions);
  if (!file.ok()) {
    if (missing(file.status)) return nullptr;
    if (file.status == kStatusFileIsADirectory) {
      throw RunError(
          errorcode::kFileFailure, path,
          status(name).type == EntryType::kLink ? "is a symbolic link" : "not a regular file");
    }
    throwStatus(file.status, FileOperation::kOpen, path);
  }
  const EntryInfo info = infoOf(file.handle.get(), FileOperation::kOpen, path);
  if (linkAt(handle_.get(), wide, file.handle.get(), info)) {
    throw RunError(errorcode::kFileFailure, path, "is a symbolic link");
  }
  file = throughItsFilter(handle_.get(), wide, std::move(file), info, accessOf(access), kFileShare,
                          kOptions, path);
  if (GetFileType(file.handle.get()) != FILE_TYPE_DISK) {
    throw RunError(errorcode::kFileFailure, path, "not a regular file");
  }
  return std::make_unique<WindowsFile>(
      std::move(file.handle), path, access == FileAccess::kReadWrite, identityOf(info.information));
}

std::unique_ptr<FolderFile> WindowsFolder::openLinked(std::string_view name,
                                                      const FileIdentity& identity,
                                                      FileAccess access) {
  const std::string path = pathOf(name);
  const std::wstring wide = wideName(name, path);
  if (status(name).type != EntryType::kLink) return nullptr;
  // The operator's link is followed here, and what it leads to is taken
  // only when it is the file named.
  Opened file = openRelative(handle_.get(), wide, accessOf(access), kFileShare, FILE_OPEN,
                             FILE_NON_DIRECTORY_FILE);
  if (!file.ok()) {
    if (missing(file.status) || file.status == kStatusFileIsADirectory) return nullptr;
    throwStatus(file.status, FileOperation::kOpen, path);
  }
  if (GetFileType(file.handle.get()) != FILE_TYPE_DISK ||
      identityOf(informationOf(file.handle.get(), FileOperation::kOpen, path)) != identity) {
    return nullptr;
  }
  return std::make_unique<WindowsFile>(std::move(file.handle), path,
                                       access == FileAccess::kReadWrite, identity);
}

std::unique_ptr<FolderFile> WindowsFolder::createFile(std::string_view name, std::uint32_t mode) {
  const std::string path = pathOf(name);
  const std::wstring wide = wideName(name, path);
  const ULONG attributes = (mode & 0222) == 0 ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
  Opened file =
      openRelative(handle_.get(), wide, GENERIC_READ | GENERIC_WRITE, kFileShare, FILE_CREATE,
                   FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT, attributes);
  if (!file.ok()) throwStatus(file.status, FileOperation::kCreate, path);
  const FileIdentity identity =
      identityOf(informationOf(file.handle.get(), FileOperation::kCreate, path));
  return std::make_unique<WindowsFile>(std::move(file.handle), path, true, identity);
}

bool WindowsFolder::removeFile(std::string_view name) {
  const std::string path = pathOf(name);
  const std::wstring wide = wideName(name, path);
  const EntryType type = status(name).type;
  if (type == EntryType::kMissing) return false;
  if (type == EntryType::kDirectory)
    throw RunError(errorcode::kFileFailure, path, "is a directory");
  // The attributes are written only to clear a read-only one: where they may
  // not be, the removal is tried without.
  Opened entry =
      openRelative(handle_.get(), wide, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                   kShareAll, FILE_OPEN, FILE_OPEN_REPARSE_POINT);
  if (!entry.ok() && entry.status == kStatusAccessDenied) {
    entry = openRelative(handle_.get(), wide, DELETE | FILE_READ_ATTRIBUTES, kShareAll, FILE_OPEN,
                         FILE_OPEN_REPARSE_POINT);
  }
  if (!entry.ok()) {
    if (missing(entry.status)) return false;
    throwStatus(entry.status, FileOperation::kRemove, path);
  }
  // A link is removed itself; a directory put in the file's place is not.
  const EntryInfo info = infoOf(entry.handle.get(), FileOperation::kRemove, path);
  refuseLinkFollowed(handle_.get(), wide, entry.handle.get(), info, path);
  if (info.directory() && !isLink(info)) {
    throw RunError(errorcode::kFileFailure, path, "is a directory");
  }
  removeByHandle(entry.handle.get(), path);
  return true;
}

bool WindowsFolder::removeFolder(std::string_view name) {
  const std::string path = pathOf(name);
  const std::wstring wide = wideName(name, path);
  const EntryType type = status(name).type;
  if (type == EntryType::kMissing) return false;
  if (type != EntryType::kDirectory) {
    throw RunError(errorcode::kFileFailure, path, "not a directory");
  }
  const Opened entry = openRelative(handle_.get(), wide, DELETE | FILE_READ_ATTRIBUTES, kShareAll,
                                    FILE_OPEN, FILE_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT);
  if (!entry.ok()) {
    if (missing(entry.status)) return false;
    if (entry.status == kStatusNotADirectory) {
      throw RunError(errorcode::kFileFailure, path, "not a directory");
    }
    throwStatus(entry.status, FileOperation::kRemove, path);
  }
  if (linkAt(handle_.get(), wide, entry.handle.get(),
             infoOf(entry.handle.get(), FileOperation::kRemove, path))) {
    throw RunError(errorcode::kFileFailure, path, "not a directory");
  }
  removeByHandle(entry.handle.get(), path);
  return true;
}

void WindowsFolder::rename(std::string_view name, Folder& to, std::string_view toName) {
  auto* const target = dynamic_cast<WindowsFolder*>(&to);
  if (target == nullptr) throw std::logic_error("a rename between folders of two file systems");
  const std::string path = pathOf(name);
  const std::string toPath = target->pathOf(toName);
  const std::wstring wide = wideName(name, path);
  const std::wstring toWide = wideName(toName, toPath);
  const EntryType type = status(name).type;
  if (type == EntryType::kMissing) {
    throwWin32Error(ERROR_FILE_NOT_FOUND, FileOperation::kRename, path);
  }
  if (type == EntryType::kDirectory)
    throw RunError(errorcode::kFileFailure, path, "is a directory");
  const Opened entry = openRelative(handle_.get(), wide, DELETE | FILE_READ_ATTRIBUTES, kShareAll,
                                    FILE_OPEN, FILE_OPEN_REPARSE_POINT);
  if (!entry.ok()) throwStatus(entry.status, FileOperation::kRename, path);
  const EntryInfo info = infoOf(entry.handle.get(), FileOperation::kRename, path);
  refuseLinkFollowed(handle_.get(), wide, entry.handle.get(), info, path);
  if (info.directory() && !isLink(info)) {
    throw RunError(errorcode::kFileFailure, path, "is a directory");
  }
  const std::size_t nameBytes = toWide.size() * sizeof(wchar_t);
  std::vector<std::uint8_t> renaming(kRenameName + nameBytes + sizeof(wchar_t), 0);
  storeUInt8(renaming, kRenameReplace, 1);
  storeUInt64(renaming, kRenameRoot, reinterpret_cast<std::uintptr_t>(target->handle()));
  storeUInt32(renaming, kRenameNameLength, static_cast<std::uint32_t>(nameBytes));
  for (std::size_t unit = 0; unit < toWide.size(); ++unit) {
    storeUInt16(renaming, kRenameName + 2 * unit, static_cast<std::uint16_t>(toWide[unit]));
  }
  // Through ntdll: Wine's SetFileInformationByHandle refuses a new name
  // relative to a root directory.
  IO_STATUS_BLOCK io{};
  const NTSTATUS status =
      nt().setInformation(entry.handle.get(), &io, renaming.data(),
                          static_cast<ULONG>(renaming.size()), FileRenameInformation);
  // Named by the destination, where the refusals come from (a directory
  // there, a file held open, another volume).
  if (status < 0) throwStatus(status, FileOperation::kRename, toPath);
}

void WindowsFolder::sync() {
  const Opened writable = openRelative(handle_.get(), L"", FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY,
                                       kShareAll, FILE_OPEN, FILE_DIRECTORY_FILE);
  if (!writable.ok()) {
    if (writable.status == kStatusAccessDenied || writable.status == kStatusSharingViolation ||
        writable.status == kStatusMediaWriteProtected) {
      return;
    }
    throwStatus(writable.status, FileOperation::kFlush, prefix_);
  }
  if (FlushFileBuffers(writable.handle.get())) return;
  const DWORD error = GetLastError();
  // A file system that flushes no directory keeps its entries as it will.
  if (error == ERROR_ACCESS_DENIED || error == ERROR_INVALID_FUNCTION ||
      error == ERROR_NOT_SUPPORTED) {
    return;
  }
  throwWin32Error(error, FileOperation::kFlush, prefix_);
}

FileUse WindowsFolder::fileUse(std::string_view name) {
  const std::string path = pathOf(name);
  const std::wstring wide = wideName(name, path);
  Opened probe = openRelative(handle_.get(), wide, GENERIC_READ, 0, FILE_OPEN,
                              FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT);
  // A link (Windows opens the reparse point itself; Wine what it leads to),
  // which a restore may write through: the file it leads to is probed.
  if (probe.ok() && isLink(infoOf(probe.handle.get(), FileOperation::kOpen, path))) {
    probe = {};  // closed before the open that shares nothing
    probe = openRelative(handle_.get(), wide, GENERIC_READ, 0, FILE_OPEN, FILE_NON_DIRECTORY_FILE);
  }
  if (probe.ok()) return FileUse::kFree;
  if (probe.status == kStatusSharingViolation) return FileUse::kInUse;
  if (missing(probe.status)) return FileUse::kFree;
  if (probe.status == kStatusAccessDenied || probe.status == kStatusFileIsADirectory) {
    return FileUse::kCannotTell;
  }
  throwStatus(probe.status, FileOperation::kOpen, path);
}

void WindowsFolder::checkWritable(std::string_view name) {
  if (name.empty()) {
    refuseUnwritable(handle_.get(), prefix_, [&] {
      const Opened probe = openRelative(handle_.get(), L"", FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY,
                                        kShareAll, FILE_OPEN, FILE_DIRECTORY_FILE);
      return probe.ok() ? DWORD{0} : errorOf(probe.status);
    });
    return;
  }
  const std::string path = pathOf(name);
  const std::wstring wide = wideName(name, path);
  // A link is taken for what it leads to, which is what would be written.
  const Opened entry =
      openRelative(handle_.get(), wide, FILE_READ_ATTRIBUTES, kShareAll, FILE_OPEN, 0);
  if (!entry.ok()) {
    if (missing(entry.status)) return;
    throwStatus(entry.status, FileOperation::kResolve, path);
  }
  refuseUnwritable(entry.handle.get(), path, [&] {
    const Opened probe =
        openRelative(handle_.get(), wide, FILE_WRITE_DATA, kShareAll, FILE_OPEN, 0);
    return probe.ok() ? DWORD{0} : errorOf(probe.status);
  });
}

void WindowsFolder::checkRemovable(std::string_view name) {
  const std::string path = name.empty() ? prefix_ : pathOf(name);
  const std::wstring wide = name.empty() ? std::wstring() : wideName(name, path);
  const Opened probe = openRelative(handle_.get(), wide, DELETE | FILE_READ_ATTRIBUTES, kShareAll,
                                    FILE_OPEN, FILE_OPEN_REPARSE_POINT);
  if (probe.ok()) {
    if (!name.empty()) {
      refuseLinkFollowed(handle_.get(), wide, probe.handle.get(),
                         infoOf(probe.handle.get(), FileOperation::kRemove, path), path);
    }
    return;
  }
  // An entry whose access rules deny its removal is refused as well: the
  // removal asks the same access.
  if (missing(probe.status)) return;
  throwStatus(probe.status, FileOperation::kRemove, path);
}

}  // namespace slconvert
