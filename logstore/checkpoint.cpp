// checkpoint.cpp -- kavrin.chk: how the checked contest files looked when they were last
// known to be sound, and the newest backup copy that held them, so that a start whose files
// nobody touched since is checked without reading the log through.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <unistd.h>
#include <xxhash.h>

#include "logstore/logstore.h"

namespace kavrin {

// Takes the look of each checked file and a sum over its last bytes, keeps both as lines of text,
// and compares them with the files at a later time. sealCheckpoint gathers and writes the state,
// readCheckpoint parses it, and checkpointHolds does the comparison. Sealing depends on the
// entries in p.followed that followCheckedFiles sets: without one for each checked file nothing is
// written. The order of this list is also the order in which checkpointHolds expects the file
// lines.
const std::vector<std::string_view> checkedFiles = {logFile, dxccListFile, countyListFile, resultFile, frequencyFile};

namespace {

// The second form keeps a sum of each file whole; the first, a sum of its last bytes only,
// reads as no checkpoint.
constexpr std::string_view checkpointHeader = "kavrin checkpoint 2";
constexpr size_t sumBlock = 1 << 17;

// The sum of the whole file in one sequential read: a byte changed anywhere under the file
// system, even with every look of the file kept, gives another sum.
uint64_t wholeFileSum(Platform& p, std::string_view name) {
  std::string path = dataPath(p, name);
  int fd = openFile(path, O_RDONLY, true);
  if (fd < 0) throw PlatformError("cannot open " + path + ": " + std::strerror(errno));
  XXH3_state_t* state = XXH3_createState();
  if (!state || XXH3_64bits_reset(state) != XXH_OK) {
    XXH3_freeState(state);
    ::close(fd);
    throw PlatformError("cannot sum " + path + ": out of memory");
  }
  std::vector<uint8_t> block(sumBlock);
  for (;;) {
    ssize_t n = ::read(fd, block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int why = errno;
      XXH3_freeState(state);
      ::close(fd);
      throw PlatformError("cannot read " + path + ": " + std::strerror(why));
    }
    if (n == 0) break;
    XXH3_64bits_update(state, block.data(), static_cast<size_t>(n));
  }
  uint64_t sum = XXH3_64bits_digest(state);
  XXH3_freeState(state);
  ::close(fd);
  return sum;
}

std::string lookText(const FileLook& l) {
  std::ostringstream s;
  s << (l.exists ? 1 : 0) << ' ' << l.device << ' ' << l.inode << ' ' << l.size << ' ' << l.mtimeNs << ' '
    << l.ctimeNs;
  return s.str();
}

// Reads the numbers in the order lookText writes them and leaves the stream behind the last, where
// readCheckpoint goes on to the tail sum. The text has no field for regular, so it is set from
// exists.
bool readLook(std::istream& in, FileLook& l) {
  int exists = 0;
  if (!(in >> exists >> l.device >> l.inode >> l.size >> l.mtimeNs >> l.ctimeNs)) return false;
  l.exists = exists == 1;
  l.regular = l.exists; // only files are looked at here
  return exists == 0 || exists == 1;
}

// A followed file by the name of the contest directory.
FollowedFile* followedFile(Platform& p, std::string_view name) {
  auto f = p.followed.find(dataPath(p, name));
  return f == p.followed.end() ? nullptr : &f->second;
}

// A single changed or vanished file of the backup is enough to disown it.
bool backupStillHolds(Platform& p) {
  if (p.sameBackup.empty()) return false;
  return std::all_of(p.sameBackupLooks.begin(), p.sameBackupLooks.end(),
                     [&](const auto& l) { return lookAtFile(dataPath(p, l.first)) == l.second; });
}

} // namespace

CheckedLook lookAtChecked(Platform& p, std::string_view name) {
  CheckedLook c;
  c.name = std::string(name);
  c.look = lookAtFile(dataPath(p, name));
  if (!c.look.exists || c.look.size == 0) return c;
  c.sum = wholeFileSum(p, name);
  return c;
}

std::optional<Checkpoint> readCheckpoint(Platform& p) {
  if (!lookAtFile(dataPath(p, checkpointFile)).exists) return std::nullopt;
  std::string text;
  try {
    text = readWholeFile(p, checkpointFile);
  } catch (const PlatformError&) {
    return std::nullopt; // a checkpoint that cannot be read (a directory, a link) is none
  }
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line != checkpointHeader) return std::nullopt;
  Checkpoint c;
  while (std::getline(in, line)) {
    std::istringstream l(line);
    std::string kind, name;
    if (!(l >> kind >> name)) return std::nullopt;
    if (kind == "file") {
      CheckedLook f;
      f.name = name;
      if (!readLook(l, f.look) || !(l >> f.sum)) return std::nullopt;
      c.files.push_back(f);
    } else if (kind == "backup") {
      c.backup = name;
    } else if (kind == "same") {
      FileLook look;
      if (!readLook(l, look)) return std::nullopt;
      c.backupLooks.emplace_back(name, look);
    } else {
      return std::nullopt;
    }
  }
  return c;
}

void writeCheckpoint(Platform& p, const Checkpoint& c) {
  std::string text = std::string(checkpointHeader) + "\n";
  for (const CheckedLook& f : c.files)
    text += "file " + f.name + " " + lookText(f.look) + " " + std::to_string(f.sum) + "\n";
  if (!c.backup.empty()) {
    text += "backup " + c.backup + "\n";
    for (const auto& [name, look] : c.backupLooks) text += "same " + name + " " + lookText(look) + "\n";
  }
  writeWholeFile(p, checkpointFile, text);
}

bool checkpointHolds(Platform& p, const Checkpoint& c) {
  if (c.files.size() != checkedFiles.size()) return false;
  try {
    for (size_t i = 0; i < checkedFiles.size(); ++i) {
      const CheckedLook& want = c.files[i];
      if (want.name != checkedFiles[i] || want.look != lookAtFile(dataPath(p, want.name))) return false;
      if (!(lookAtChecked(p, want.name) == want)) return false;
    }
  } catch (const PlatformError&) {
    return false; // the whole check says what cannot be read
  }
  return true;
}

void followCheckedFiles(Platform& p) {
  for (std::string_view name : checkedFiles) {
    std::string path = dataPath(p, name);
    p.followed[path] = {lookAtFile(path), true};
  }
}

// A file with no entry in p.followed counts as changed, so after forgetCheckedFiles this stays
// false until the files are followed again.
bool checkedFilesAsLeft(Platform& p) {
  return std::all_of(checkedFiles.begin(), checkedFiles.end(), [&](std::string_view name) {
    FollowedFile* f = followedFile(p, name);
    return f && f->asLeft && lookAtFile(dataPath(p, name)) == f->look;
  });
}

void forgetCheckedFiles(Platform& p) {
  for (std::string_view name : checkedFiles) p.followed.erase(dataPath(p, name));
}

// Gives up silently when a file has changed or a step throws PlatformError, since a checkpoint
// merely saves work at the next start.
void sealCheckpoint(Platform& p) {
  try {
    if (!checkedFilesAsLeft(p)) return;
    syncPendingFiles(p); // file rule 8: the files are on disk as they look here
    Checkpoint c;
    for (std::string_view name : checkedFiles) c.files.push_back(lookAtChecked(p, name));
    // Asked again because a file may have changed during the flush or while the tails were read;
    // the sums would then describe a mixture of states.
    if (!checkedFilesAsLeft(p)) return;
    if (backupStillHolds(p)) {
      c.backup = p.sameBackup;
      c.backupLooks = p.sameBackupLooks;
    }
    writeCheckpoint(p, c);
  } catch (const PlatformError&) {
    // The next start checks the files through.
  }
}

} // namespace kavrin
