// checkpoint.cpp -- kavrin.chk: how the checked contest files looked when they were last
// known to be sound, and the newest backup copy that held them, so that a start whose files
// nobody touched since is checked without reading the log through.
#include <algorithm>
#include <sstream>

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

constexpr std::string_view checkpointHeader = "kavrin checkpoint 1";
constexpr long long tailBytes = 4096;

// The 64-bit FNV-1a hash; the unsigned product wraps, as the hash intends. An empty range gives h
// back unchanged.
uint64_t fnv1a(const uint8_t* data, size_t n, uint64_t h = 14695981039346656037ULL) {
  for (size_t i = 0; i < n; ++i) h = (h ^ data[i]) * 1099511628211ULL;
  return h;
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
  // A missing or empty file has no tail to read, so tailSum keeps its initial value.
  if (!c.look.exists || c.look.size == 0) return c;
  RecordFile f;
  f.openReadOnly(p, name, 1);
  // With a record length of 1 the record number is the byte position, counted from 1. A file of
  // 10000 bytes gives from = 5904 and reads positions 5905 to 10000; one of 1000 bytes gives 0 and
  // is read whole.
  long long from = std::max<long long>(0, f.byteLength() - tailBytes);
  std::vector<uint8_t> tail(static_cast<size_t>(f.byteLength() - from));
  for (size_t i = 0; i < tail.size(); ++i) f.read(from + 1 + static_cast<long>(i), &tail[i]);
  f.close();
  c.tailSum = fnv1a(tail.data(), tail.size(), static_cast<uint64_t>(tail.size()));
  return c;
}

// One malformed line or unknown kind rejects the whole checkpoint, so a half-understood one is
// never returned. Names are read up to the next blank and therefore cannot contain one.
std::optional<Checkpoint> readCheckpoint(Platform& p) {
  if (!lookAtFile(dataPath(p, checkpointFile)).exists) return std::nullopt;
  std::istringstream in(readWholeFile(p, checkpointFile));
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
      if (!readLook(l, f.look) || !(l >> f.tailSum)) return std::nullopt;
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
    text += "file " + f.name + " " + lookText(f.look) + " " + std::to_string(f.tailSum) + "\n";
  // The looks of the backup's files mean nothing without its name, so they are written under it or
  // not at all.
  if (!c.backup.empty()) {
    text += "backup " + c.backup + "\n";
    for (const auto& [name, look] : c.backupLooks) text += "same " + name + " " + lookText(look) + "\n";
  }
  writeWholeFile(p, checkpointFile, text);
}

bool checkpointHolds(Platform& p, const Checkpoint& c) {
  if (c.files.size() != checkedFiles.size()) return false;
  for (size_t i = 0; i < checkedFiles.size(); ++i) {
    const CheckedLook& want = c.files[i];
    // Names are compared by position, so a checkpoint with the same files in another order does
    // not hold. The look is compared first, which spares opening a file that has plainly changed.
    if (want.name != checkedFiles[i] || want.look != lookAtFile(dataPath(p, want.name))) return false;
    if (!(lookAtChecked(p, want.name) == want)) return false;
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
