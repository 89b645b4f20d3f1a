// backup.cpp -- dated copies of the contest files in the folder "backup" of the contest
// directory, one folder per copy (backup/2026-12-23T120530/), the newest 20 kept. A copy is
// written under a scratch name and renamed when it is whole, so a dated folder is always a
// complete copy.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "logstore/logstore.h"

namespace kavrin {

const std::vector<std::string_view> backedUpFiles = {logFile,  dxccListFile,    countyListFile, resultFile,
                                                     baseFile, sortedLogFile, coloursFile, frequencyFile};

namespace {

constexpr std::string_view scratchPrefix = ".partial-";

[[noreturn]] void fail(const std::string& what, const std::string& path) {
  throw PlatformError(what + " " + path + ": " + std::strerror(errno));
}

bool isRegularFile(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool exists(const std::string& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0;
}

void makeFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0755) == 0) return;
  struct stat st{};
  if (errno == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return;
  fail("cannot create the folder", path);
}

void syncFolder(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) fail("cannot open the folder", path);
  bool failed = ::fsync(fd) != 0;
  ::close(fd);
  if (failed) fail("cannot save the folder", path);
}

std::vector<std::string> folderEntries(const std::string& path) {
  std::vector<std::string> names;
  DIR* d = ::opendir(path.c_str());
  if (!d) fail("cannot list", path);
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

// "2026-12-23T120530", or with "-02" ... when several copies fall into one second.
bool isDatedName(std::string_view n) {
  const std::string_view shape = "dddd-dd-ddTdddddd";
  if (n.size() != shape.size() && n.size() != shape.size() + 3) return false;
  for (size_t i = 0; i < n.size(); ++i) {
    char want = i < shape.size() ? shape[i] : (i == shape.size() ? '-' : 'd');
    bool ok = want == 'd' ? (n[i] >= '0' && n[i] <= '9') : n[i] == want;
    if (!ok) return false;
  }
  return true;
}

// Removes one copy: the files in it, then the folder; anything else in it stays, and so
// does the folder then.
void removeCopy(const std::string& path) {
  for (const std::string& name : folderEntries(path)) {
    std::string file = path + "/" + name;
    if (isRegularFile(file) && ::unlink(file.c_str()) != 0) fail("cannot remove", file);
  }
  if (::rmdir(path.c_str()) != 0) fail("cannot remove the old backup", path);
}

// Whether the copy in `folder` holds exactly the present files, byte for byte; the files are
// compared a block at a time, so that a large base.txt is never held in memory whole.
bool holdsTheSame(Platform& platform, const std::string& folder, const std::vector<std::string_view>& present) {
  for (std::string_view name : backedUpFiles) {
    bool isPresent = std::find(present.begin(), present.end(), name) != present.end();
    std::string kept = folder + "/" + std::string(name);
    if (isRegularFile(dataPath(platform, kept)) != isPresent) return false;
    if (isPresent && !sameFileBytes(platform, kept, name)) return false;
  }
  return true;
}

void pruneCopies(const std::string& root) {
  std::vector<std::string> dated;
  for (const std::string& name : folderEntries(root)) {
    if (isDatedName(name))
      dated.push_back(name);
    else if (name.rfind(scratchPrefix, 0) == 0) // left by a copy that was cut off
      removeCopy(root + "/" + name);
  }
  for (size_t i = 0; i + keptBackups < dated.size(); ++i) removeCopy(root + "/" + dated[i]);
}

// How the present files and their copies in `folder` look now, for the seal of a copy that
// holds them.
std::vector<std::pair<std::string, FileLook>> looksWith(Platform& platform, const std::string& folder) {
  std::vector<std::pair<std::string, FileLook>> looks;
  for (std::string_view name : backedUpFiles) {
    std::string kept = backupRoot(platform) + "/" + folder + "/" + std::string(name);
    looks.emplace_back(std::string(name), lookAtFile(dataPath(platform, name)));
    looks.emplace_back(kept, lookAtFile(dataPath(platform, kept)));
  }
  return looks;
}

// The copy `folder` holds the files: so it is known while neither they nor the copy change.
// The looks were taken before the comparison or the copy; a file that changed meanwhile
// leaves nothing known.
void sealCopy(Platform& platform, const std::string& folder, const std::vector<std::pair<std::string, FileLook>>& before) {
  std::vector<std::pair<std::string, FileLook>> now = looksWith(platform, folder);
  for (size_t i = 0; i < now.size(); i += 2)
    if (now[i] != before[i]) {
      platform.sameBackup.clear();
      return;
    }
  platform.sameBackup = folder;
  platform.sameBackupLooks = now;
}

// Whether the seal says, by the looks alone, that `folder` holds the files.
bool sealHolds(Platform& platform, const std::string& folder) {
  return !platform.sameBackup.empty() && platform.sameBackup == folder && looksWith(platform, folder) == platform.sameBackupLooks;
}

} // namespace

std::string backupRoot(const Platform& platform) {
  return platform.backupDir.empty() ? std::string(backupFolder) : platform.backupDir;
}

std::tm utcNow(const Platform& platform) {
  auto t = static_cast<time_t>(std::floor(hostUtc(platform))); // the host's UTC, not moved by F5
  std::tm out{};
  gmtime_r(&t, &out);
  return out;
}

std::string makeBackup(Platform& platform) {
  std::vector<std::string_view> present;
  for (std::string_view name : backedUpFiles)
    if (isRegularFile(dataPath(platform, name))) present.push_back(name);
  if (present.empty()) return "";
  if (std::string why = overlongContestFile(platform); !why.empty()) throw PlatformError("no backup: " + why);
  try {
    std::string root = dataPath(platform, backupRoot(platform));
    // backup/ is a folder of the contest directory, never opened through a link (the files
    // would go elsewhere); backups on another disk are what backup-dir is for.
    struct stat st{};
    if (platform.backupDir.empty() && ::lstat(root.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
      throw PlatformError(root + " is a symbolic link: set backup-dir instead");
    makeFolder(root);
    std::vector<std::string> dated;
    for (const std::string& name : folderEntries(root))
      if (isDatedName(name)) dated.push_back(name);
    if (!dated.empty() && sealHolds(platform, dated.back())) {
      pruneCopies(root);
      return dated.back();
    }
    platform.sameBackup.clear(); // known again once the copy is compared or made
    std::vector<std::pair<std::string, FileLook>> before = looksWith(platform, dated.empty() ? "" : dated.back());
    if (!dated.empty() && holdsTheSame(platform, backupRoot(platform) + "/" + dated.back(), present)) {
      sealCopy(platform, dated.back(), before);
      pruneCopies(root);
      return dated.back();
    }
    std::tm t = utcNow(platform);
    char stamp[80];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d%02d%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec);
    std::string name = stamp;
    for (int k = 2; exists(root + "/" + name); ++k) {
      if (k > 99) throw PlatformError("too many backups in one second in " + root);
      char suffix[16];
      std::snprintf(suffix, sizeof suffix, "-%02d", k);
      name = std::string(stamp) + suffix;
    }
    std::string scratch = std::string(scratchPrefix) + name;
    std::string scratchPath = root + "/" + scratch;
    if (exists(scratchPath)) removeCopy(scratchPath);
    makeFolder(scratchPath);
    for (std::string_view file : present)
      copyWholeFile(platform, file, backupRoot(platform) + "/" + scratch + "/" + std::string(file));
    syncFolder(scratchPath);
    replaceFile(platform, backupRoot(platform) + "/" + scratch, backupRoot(platform) + "/" + name);
    syncFolder(root);
    sealCopy(platform, name, before);
    pruneCopies(root);
    return name;
  } catch (const PlatformError& e) {
    throw PlatformError(std::string("backup failed: ") + e.what());
  }
}

void backupContestFiles(Platform& platform) { makeBackup(platform); }

} // namespace kavrin
