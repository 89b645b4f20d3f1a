// files.cpp -- file housekeeping in the contest directory: delete, atomic replace, directory
// listing, and the help editor. No shell is ever run.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/platform.h"

namespace kavrin {

void checkFault(Platform& p, int FaultPlan::*counter, int FaultPlan::*failAt, std::string_view what,
                std::string_view file) {
  FaultPlan& f = p.faults;
  ++(f.*counter);
  if (f.*failAt != 0 && f.*counter == f.*failAt) throw PlatformError(std::string(what) + ": injected failure");
  if (file.empty() || f.onFile.empty()) return;
  // A file of the contest directory is named as the program names it, whether it came
  // relative or as a full path.
  std::string dir = p.dir + "/";
  if (file.substr(0, dir.size()) == dir) file.remove_prefix(dir.size());
  for (FaultPlan::OnFile& n : f.onFile)
    if (n.kind == counter && n.file == file && ++n.seen == n.at)
      throw PlatformError(std::string(what) + ": injected failure");
}

std::string dataPath(const Platform& p, std::string_view name) {
  if (!name.empty() && name[0] == '/') return std::string(name);
  return p.dir + "/" + std::string(name);
}

bool inContestDirectory(const Platform& p, std::string_view name) {
  if (name.empty() || name[0] != '/') return true;
  std::string dir = p.dir + "/";
  return name.substr(0, dir.size()) == dir;
}

namespace {

const char* notAFile(mode_t mode) {
  if (S_ISREG(mode)) return nullptr;
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISLNK(mode)) return "a symbolic link";
  return "a device";
}

[[noreturn]] void refuseNotAFile(const std::string& path, const char* what) {
  throw PlatformError("cannot open " + path + ": " + what + ", not a file");
}

} // namespace

const char* notAFileAt(const std::string& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0 ? notAFile(st.st_mode) : nullptr;
}

const char* notAFileBehind(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 ? notAFile(st.st_mode) : nullptr;
}

int openFile(const std::string& path, int flags, bool noFollow, unsigned mode) {
  // A contest file is opened without waiting: a FIFO would hold the open (or the first read)
  // until another process came to its other end. What is opened is then looked at through
  // its descriptor, so nothing can be put in the file's place between the look and the open.
  int fd = ::open(path.c_str(), flags | O_CLOEXEC | (noFollow ? O_NOFOLLOW | O_NONBLOCK : 0), static_cast<mode_t>(mode));
  if (!noFollow) return fd;
  if (fd < 0) {
    int why = errno;
    // ELOOP from O_NOFOLLOW: the name itself is a link. ENXIO: a FIFO without a reader, or a
    // socket; EISDIR: a directory opened for writing.
    struct stat st{};
    if (why == ELOOP) refuseNotAFile(path, "a symbolic link");
    if ((why == ENXIO || why == EISDIR) && ::lstat(path.c_str(), &st) == 0)
      if (const char* what = notAFile(st.st_mode)) refuseNotAFile(path, what);
    errno = why;
    return fd;
  }
  struct stat st{};
  if (::fstat(fd, &st) == 0) {
    if (const char* what = notAFile(st.st_mode)) {
      ::close(fd);
      refuseNotAFile(path, what);
    }
  }
  int now = ::fcntl(fd, F_GETFL);
  if (now >= 0) (void)::fcntl(fd, F_SETFL, now & ~O_NONBLOCK);
  return fd;
}

namespace {

FileLook lookOf(const struct stat& st) {
  FileLook l;
  l.exists = true;
  l.device = st.st_dev;
  l.inode = st.st_ino;
  l.size = st.st_size;
  l.mtimeNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  l.ctimeNs = static_cast<long long>(st.st_ctim.tv_sec) * 1000000000LL + st.st_ctim.tv_nsec;
  l.regular = S_ISREG(st.st_mode);
  return l;
}

} // namespace

FileLook lookAtFile(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 ? lookOf(st) : FileLook{};
}

FileLook lookAtOpenFile(int fd) {
  struct stat st{};
  return ::fstat(fd, &st) == 0 ? lookOf(st) : FileLook{};
}

FileLook lookAtFileAtPace(Platform& p, const std::string& path) {
  IdleLooks& idle = p.idleLooks;
  long changes = fileChangeCount(p, path);
  if (idle.nowMs >= 0 || idle.keyTurn != 0) {
    auto it = idle.seen.find(path);
    if (it != idle.seen.end() && it->second.changes == changes) {
      const PacedLook& had = it->second;
      if (idle.keyTurn != 0 && had.keyTurn == idle.keyTurn) return had.look;
      if (idle.nowMs >= 0 && idle.nowMs - had.atMs < (had.look.exists ? pacedLookMs : pacedMissingLookMs)) return had.look;
    }
  }
  FileLook look = lookAtFile(path);
  idle.seen[path] = {idle.nowMs >= 0 ? idle.nowMs : monotonicMs(p), changes, look, idle.keyTurn};
  return look;
}

void lookBeforeChange(Platform& p, const std::string& path) {
  if (auto f = p.followed.find(path); f != p.followed.end() && f->second.asLeft)
    f->second.asLeft = lookAtFile(path) == f->second.look;
}

FileLook lookAtFileUnchanged(Platform& p, const std::string& path) {
  struct stat st{};
  FileLook look = ::lstat(path.c_str(), &st) == 0 ? lookOf(st) : FileLook{};
  if (auto f = p.followed.find(path); f != p.followed.end() && f->second.asLeft) f->second.asLeft = look == f->second.look;
  return look;
}

void noteFileChange(Platform& p, const std::string& path) {
  ++p.fileChanges[path];
  lookBeforeChange(p, path);
}

void noteFileChanged(Platform& p, const std::string& path, int fd) {
  if (auto f = p.followed.find(path); f != p.followed.end())
    f->second.look = fd >= 0 ? lookAtOpenFile(fd) : lookAtFile(path);
}

int lockContestDirectory(Platform& p, std::string_view lockName, std::string& holder) {
  std::string path = dataPath(p, lockName);
  int fd = openFile(path, O_RDWR | O_CREAT, true);
  if (fd < 0) throw PlatformError("cannot open " + path + ": " + std::strerror(errno));
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int why = errno;
    char buf[32] = {};
    ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
    ::close(fd);
    if (why != EWOULDBLOCK) throw PlatformError("cannot lock " + path + ": " + std::strerror(why));
    holder = n > 0 ? std::string(buf, static_cast<size_t>(n)) : "";
    holder.erase(std::remove_if(holder.begin(), holder.end(), [](char c) { return c < '0' || c > '9'; }), holder.end());
    return -1;
  }
  // The holder's process id, for the one that finds the directory taken.
  std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
    ::close(fd);
    throw PlatformError("cannot write " + path + ": " + std::strerror(errno));
  }
  return fd;
}

void unlockContestDirectory(int fd) {
  if (fd >= 0) ::close(fd); // the lock goes with the descriptor
}

long fileChangeCount(const Platform& p, const std::string& path) {
  auto it = p.fileChanges.find(path);
  return it == p.fileChanges.end() ? 0 : it->second;
}

void removeFile(Platform& p, std::string_view name) {
  std::string path = dataPath(p, name);
  noteFileChange(p, path);
  if (::unlink(path.c_str()) != 0 && errno != ENOENT)
    throw PlatformError("cannot delete " + path + ": " + std::strerror(errno));
  noteFileChanged(p, path);
}

void syncDirectory(Platform& p) {
  // Until the directory is on disk a rename may be lost in a crash: a failure is a failed write.
  checkFault(p, &FaultPlan::syncs, &FaultPlan::failSyncAt, "sync " + p.dir);
  int fd = ::open(p.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw PlatformError("cannot open the directory " + p.dir + ": " + std::strerror(errno));
  // EINVAL: a file system that cannot sync a directory; there is nothing more to be done.
  bool failed = ::fsync(fd) != 0 && errno != EINVAL;
  int why = errno;
  ::close(fd);
  if (failed) throw PlatformError("cannot save the directory " + p.dir + ": " + std::strerror(why));
}

void syncPendingFiles(Platform& p) {
  while (!p.unsyncedFiles.empty()) {
    std::string path = *p.unsyncedFiles.begin();
    int fd = openFile(path, O_RDONLY, true);
    if (fd < 0 && errno == ENOENT) { // gone since (a rebuild renamed over it was flushed)
      p.unsyncedFiles.erase(path);
      continue;
    }
    if (fd < 0) throw PlatformError("cannot open " + path + ": " + std::strerror(errno));
    ++p.fileSyncs;
    bool failed = ::fdatasync(fd) != 0;
    int why = errno;
    ::close(fd);
    if (failed) throw PlatformError("cannot save " + path + ": " + std::strerror(why));
    p.unsyncedFiles.erase(path);
  }
}

void replaceFile(Platform& p, std::string_view from, std::string_view to) {
  checkFault(p, &FaultPlan::renames, &FaultPlan::failRenameAt, "rename", to);
  std::string a = dataPath(p, from), b = dataPath(p, to);
  noteFileChange(p, b);
  p.unsyncedFiles.erase(b); // the copy that takes its place was flushed (file rule 3)
  if (::rename(a.c_str(), b.c_str()) != 0)
    throw PlatformError("cannot rename " + a + " to " + b + ": " + std::strerror(errno));
  noteFileChanged(p, b);
  if (p.directorySyncBatches > 0)
    p.directorySyncOwed = true;
  else
    syncDirectory(p);
}

void DirectorySyncBatch::finish() {
  if (finished) return;
  finished = true;
  if (--platform.directorySyncBatches > 0 || !platform.directorySyncOwed) return;
  platform.directorySyncOwed = false;
  syncDirectory(platform);
}

DirectorySyncBatch::~DirectorySyncBatch() {
  try {
    finish();
  } catch (const PlatformError&) {
    // The failure that ended the operation is the one reported.
  }
}

std::vector<std::string> listDirectory(Platform& p, unsigned long long& freeBytes) {
  std::vector<std::string> lines;
  DIR* d = ::opendir(p.dir.c_str());
  if (!d) throw PlatformError("cannot list " + p.dir + ": " + std::strerror(errno));
  std::vector<std::pair<std::string, long long>> files;
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st{};
    if (::stat(dataPath(p, name).c_str(), &st) != 0) continue;
    files.emplace_back(S_ISDIR(st.st_mode) ? name + "/" : name, S_ISDIR(st.st_mode) ? -1 : st.st_size);
  }
  ::closedir(d);
  std::sort(files.begin(), files.end());
  for (auto& [name, size] : files) {
    std::string line = name;
    if (line.size() < 24) line.resize(24, ' ');
    line += size < 0 ? "<DIR>" : std::to_string(size);
    lines.push_back(line);
  }
  struct statvfs vfs{};
  freeBytes = ::statvfs(p.dir.c_str(), &vfs) == 0
                  ? static_cast<unsigned long long>(vfs.f_bavail) * vfs.f_frsize
                  : 0;
  return lines;
}

namespace {

std::vector<std::string> words(const char* s) {
  std::vector<std::string> out;
  std::string w;
  for (const char* c = s; *c; ++c) {
    if (*c == ' ' || *c == '\t') {
      if (!w.empty()) out.push_back(w);
      w.clear();
    } else {
      w += *c;
    }
  }
  if (!w.empty()) out.push_back(w);
  return out;
}

} // namespace

void runEditor(Platform& p, const std::string& path) {
  if (!p.terminal) {
    p.editorCalls.push_back(path);
    return;
  }
  // $VISUAL, then $EDITOR, then the system's editors; each is split into words and run
  // directly, with the file as one more argument, so a file name never becomes a command.
  std::vector<std::vector<std::string>> candidates;
  for (const char* var : {"VISUAL", "EDITOR"})
    if (const char* v = std::getenv(var); v && *v) candidates.push_back(words(v));
  for (const char* e : {"sensible-editor", "editor", "nano", "vi"}) candidates.push_back({e});
  suspendTerminal(p.terminal);
  // The editor runs with the terminal in its usual modes, where ^C and ^\ send signals to
  // the whole process group: they are the editor's, and must not end the logger meanwhile.
  struct sigaction ignore {}, oldInt {}, oldQuit {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &oldInt);
  sigaction(SIGQUIT, &ignore, &oldQuit);
  pid_t pid = fork();
  if (pid == 0) {
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGQUIT, &oldQuit, nullptr);
    for (auto& c : candidates) {
      if (c.empty()) continue;
      std::vector<char*> argv;
      for (auto& w : c) argv.push_back(w.data());
      std::string file = path;
      argv.push_back(file.data());
      argv.push_back(nullptr);
      execvp(argv[0], argv.data());
    }
    _exit(127);
  }
  if (pid > 0) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  resumeTerminal(p.terminal); // raw again: from here ^C and ^\ are only bytes
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGQUIT, &oldQuit, nullptr);
}

} // namespace kavrin
