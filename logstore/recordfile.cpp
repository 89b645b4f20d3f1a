// recordfile.cpp -- files of fixed-length records numbered from 1. Reads go through a window
// buffer and writes through a write-behind run, so that a pass or a rebuild of a large file
// costs a few system calls; close() writes the run and flushes the file to disk.
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "logstore/logstore.h"

namespace kavrin {

namespace {

constexpr long long windowBytes = 1 << 18;
constexpr size_t pendingBytes = 1 << 18;  // a full write-behind run goes out
constexpr long long gapBytes = 1 << 14;   // a write this close after the run joins it

[[noreturn]] void fileFailure(const std::string& path, const char* what) {
  throw PlatformError(std::string(what) + " " + path + ": " + std::strerror(errno));
}

} // namespace

long roundHalfEven(double x) { return std::lrint(x); } // the default rounding is half to even

RecordFile::~RecordFile() {
  try {
    close();
  } catch (const PlatformError&) {
    // Closing after a failure elsewhere; that failure is the one reported.
  }
}

// An existing file just opened (fd, or -1 for a failed open): a regular file, read from its
// start. Returns how it looks.
FileLook RecordFile::startOnOpened() {
  if (fd < 0) fileFailure(path, "cannot open");
  FileLook look = lookAtOpenFile(fd);
  if (!look.exists) fileFailure(path, "cannot read the size of");
  if (!look.regular) {
    ::close(fd);
    fd = -1;
    errno = EINVAL;
    fileFailure(path, "not a regular file:");
  }
  size = look.size;
  pos = 1;
  eof = false;
  dirty = false;
  bufferLength = 0;
  return look;
}

void RecordFile::open(Platform& p, std::string_view name, int length) {
  close();
  platform = &p;
  recordLength = length;
  path = dataPath(p, name);
  checkFault(p, &FaultPlan::opens, &FaultPlan::failOpenAt, "open", name);
  // Never through a link: the file would change elsewhere, and a later rebuild would put a
  // file in the link's place, so the two copies would part.
  // A followed file known to be missing is looked at before the open, which may create it;
  // one that is there is compared after the open, which changes nothing of it.
  auto followed = p.followed.find(path);
  if (followed != p.followed.end() && !followed->second.look.exists) lookBeforeChange(p, path);
  fd = openFile(path, O_RDWR | O_CREAT, true);
  FileLook look = startOnOpened();
  if (followed != p.followed.end()) {
    FollowedFile& f = followed->second;
    if (f.asLeft && f.look.exists) f.asLeft = look == f.look;
    f.look = look;
  }
}

void RecordFile::openReadOnly(Platform& p, std::string_view name, int length) {
  close();
  platform = &p;
  recordLength = length;
  path = dataPath(p, name);
  checkFault(p, &FaultPlan::opens, &FaultPlan::failOpenAt, "open", name);
  fd = openFile(path, O_RDONLY, inContestDirectory(p, name));
  startOnOpened();
}

void RecordFile::openScratch(Platform& p, std::string_view name, int length) {
  close();
  platform = &p;
  recordLength = length;
  path = dataPath(p, name);
  checkFault(p, &FaultPlan::opens, &FaultPlan::failOpenAt, "open", name);
  noteFileChange(p, path);
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) fileFailure(path, "cannot remove");
  fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) fileFailure(path, "cannot create");
  size = 0;
  pos = 1;
  eof = false;
  dirty = true; // even an empty scratch file is flushed before it replaces another
  bufferLength = 0;
}

long long recordFileLength(Platform& p, std::string_view name, int length) {
  FileLook look = lookAtFileUnchanged(p, dataPath(p, name));
  if (look.exists && look.regular) {
    // Counted as the open it saves, so that a fault planned for that open strikes here.
    checkFault(p, &FaultPlan::opens, &FaultPlan::failOpenAt, "open", name);
    return look.size;
  }
  RecordFile f(p, name, length);
  long long bytes = f.byteLength();
  f.close();
  return bytes;
}

std::string overlongLogFile(Platform& p, std::string_view name, int length) {
  struct stat st{};
  if (::lstat(dataPath(p, name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return "";
  long long most = static_cast<long long>(mostLogRecords) * length;
  if (st.st_size <= most) return "";
  long long records = (st.st_size + length - 1) / length;
  return std::string(name) + " is damaged: " + std::to_string(records) + " records, a log holds at most " +
         std::to_string(mostLogRecords);
}

std::string overlongContestFile(Platform& p) {
  std::string why = overlongLogFile(p, logFile, qsoRecordLength);
  return why.empty() ? overlongLogFile(p, frequencyFile, frequencyRecordLength) : why;
}

double RecordFile::count() const { return static_cast<double>(size) / recordLength; }
long RecordFile::wholeCount() const { return static_cast<long>(size / recordLength); }
long RecordFile::appendNumber() const { return roundHalfEven(count() + 1); }
long RecordFile::roundedCount() const { return roundHalfEven(count()); }

namespace {
// Reads up to `length` bytes at `offset`; fewer only at the end of the file.
long long readAt(int fd, uint8_t* out, long long length, long long offset, const std::string& path) {
  long long got = 0;
  while (got < length) {
    ssize_t n = ::pread(fd, out + got, static_cast<size_t>(length - got), offset + got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fileFailure(path, "cannot read");
    if (n == 0) break;
    got += n;
  }
  return got;
}
} // namespace

// The window always holds what the file holds once the pending run is written: the run goes
// out before a window is read, and a write over the window is copied into it.
// The window takes no more than the file holds from `offset` on: the last records of a log or
// a short list cost one read, and no larger buffer is cleared for them.
void RecordFile::fill(long long offset) {
  flushPending();
  long long want = std::min(windowBytes, std::max(size - offset, 0LL));
  if (static_cast<long long>(buffer.size()) < want) buffer.resize(static_cast<size_t>(want));
  bufferStart = offset;
  bufferLength = readAt(fd, buffer.data(), want, offset, path);
}

void RecordFile::flushPending() {
  if (pending.empty()) return;
  noteFileChange(*platform, path); // the file changes now: an index of it is out of step
  std::vector<uint8_t> run;
  run.swap(pending); // a failed run is not tried again by the close that follows
  long long done = 0, length = static_cast<long long>(run.size());
  while (done < length) {
    ssize_t w = ::pwrite(fd, run.data() + done, static_cast<size_t>(length - done), pendingStart + done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) fileFailure(path, "cannot write");
    done += w;
  }
  noteFileChanged(*platform, path, fd);
  run.clear();
  pending.swap(run); // keep the capacity for the next run
}

void RecordFile::read(long n, uint8_t* out) {
  if (fd < 0) throw PlatformError("read from a closed file");
  if (n < 1) throw PlatformError("bad record number " + std::to_string(n) + " in " + path);
  long long offset = static_cast<long long>(n - 1) * recordLength;
  long long got = 0;
  if (offset < size) {
    if (offset < bufferStart || offset + recordLength > bufferStart + bufferLength) fill(offset);
    long long available = bufferStart + bufferLength - offset;
    got = std::min<long long>(recordLength, std::max<long long>(available, 0));
    std::memcpy(out, buffer.data() + (offset - bufferStart), static_cast<size_t>(got));
  }
  std::memset(out + got, 0, static_cast<size_t>(recordLength - got));
  eof = got < recordLength;
  pos = n + 1;
}

void RecordFile::write(long n, const uint8_t* in) {
  if (fd < 0) throw PlatformError("write to a closed file");
  if (n < 1) throw PlatformError("bad record number " + std::to_string(n) + " in " + path);
  // Each record written counts against the fault plan; the message is made only for a fault
  // that may strike (a named one is looked at by file).
  FaultPlan& faults = platform->faults;
  if ((faults.failWriteAt != 0 && faults.writes + 1 == faults.failWriteAt) || !faults.onFile.empty())
    checkFault(*platform, &FaultPlan::writes, &FaultPlan::failWriteAt, "write " + path, path);
  else
    ++faults.writes;
  long long offset = static_cast<long long>(n - 1) * recordLength;
  long long runEnd = pendingStart + static_cast<long long>(pending.size());
  if (!pending.empty() && (offset < pendingStart || offset > runEnd + gapBytes)) flushPending();
  if (pending.empty()) {
    pendingStart = offset;
    runEnd = offset;
  }
  if (offset > runEnd) { // the gap holds what the file holds (nothing of it is pending)
    size_t at = pending.size();
    pending.resize(at + static_cast<size_t>(offset - runEnd), 0);
    if (runEnd >= bufferStart && offset <= bufferStart + bufferLength) // the window has it
      std::memcpy(pending.data() + at, buffer.data() + (runEnd - bufferStart), static_cast<size_t>(offset - runEnd));
    else
      readAt(fd, pending.data() + at, offset - runEnd, runEnd, path);
  }
  size_t at = static_cast<size_t>(offset - pendingStart);
  if (pending.size() < at + static_cast<size_t>(recordLength)) pending.resize(at + static_cast<size_t>(recordLength));
  std::memcpy(pending.data() + at, in, static_cast<size_t>(recordLength));
  dirty = true;
  size = std::max(size, offset + recordLength);
  // The window keeps what was written over it, so a pass that rewrites records as it reads
  // them reads on from the window.
  long long from = std::max(offset, bufferStart), to = std::min(offset + recordLength, bufferStart + bufferLength);
  if (from < to) std::memcpy(buffer.data() + (from - bufferStart), in + (from - offset), static_cast<size_t>(to - from));
  pos = n + 1;
  if (pending.size() >= pendingBytes) flushPending();
}

const uint8_t* RecordFile::readRecords(long n, long most, long& got) {
  if (fd < 0) throw PlatformError("read from a closed file");
  if (n < 1) throw PlatformError("bad record number " + std::to_string(n) + " in " + path);
  long long offset = static_cast<long long>(n - 1) * recordLength;
  got = 0;
  if (most < 1 || offset + recordLength > size) return nullptr;
  if (offset < bufferStart || offset + recordLength > bufferStart + bufferLength) fill(offset);
  long long held = std::min(bufferStart + bufferLength, size) - offset;
  got = std::min(most, static_cast<long>(std::max<long long>(held, 0) / recordLength));
  pos = n + got;
  eof = false;
  return got > 0 ? buffer.data() + (offset - bufferStart) : nullptr;
}

void RecordFile::writeRecords(long n, const uint8_t* in, long count) {
  if (count <= 0) return;
  if (fd < 0) throw PlatformError("write to a closed file");
  FaultPlan& faults = platform->faults;
  long long offset = static_cast<long long>(n - 1) * recordLength, bytes = static_cast<long long>(count) * recordLength;
  long long runEnd = pendingStart + static_cast<long long>(pending.size());
  // The run of writes in one piece where nothing else needs a look: no fault to strike, the
  // bytes right after the run (or a new run), none of them over the read window.
  bool inOne = n >= 1 && faults.failWriteAt == 0 && faults.onFile.empty() &&
               (pending.empty() || offset == runEnd) &&
               (offset >= bufferStart + bufferLength || offset + bytes <= bufferStart);
  if (!inOne) {
    for (long i = 0; i < count; ++i) write(n + i, in + static_cast<size_t>(i) * static_cast<size_t>(recordLength));
    return;
  }
  faults.writes += static_cast<int>(count);
  // The run goes out before an append that would take it over its size, and its buffer is
  // that size from the start: a rebuild holds one run's buffer, not the two of a vector that
  // doubles past it.
  if (!pending.empty() && pending.size() + static_cast<size_t>(bytes) > pendingBytes) flushPending();
  if (pending.empty()) {
    pendingStart = offset;
    pending.reserve(pendingBytes);
  }
  pending.insert(pending.end(), in, in + bytes);
  dirty = true;
  size = std::max(size, offset + bytes);
  pos = n + count;
  if (pending.size() >= pendingBytes) flushPending();
}

void RecordFile::releaseWindow() {
  std::vector<uint8_t>().swap(buffer);
  bufferLength = 0;
}

void RecordFile::readNext(uint8_t* out) { read(pos, out); }
void RecordFile::writeNext(const uint8_t* in) { write(pos, in); }

void RecordFile::close(Flush flush) {
  if (fd < 0) return;
  try {
    flushPending();
  } catch (const PlatformError&) {
    ::close(fd);
    fd = -1;
    throw;
  }
  int f = fd;
  fd = -1;
  // A closed file holds no memory: a long operation that has read a file through does not
  // keep its window while it works on what it read.
  releaseWindow();
  std::vector<uint8_t>().swap(pending);
  bool sync = dirty && flush == Flush::AtClose;
  if (dirty && !sync) platform->unsyncedFiles.insert(path);
  if (sync) {
    ++platform->fileSyncs;
    platform->unsyncedFiles.erase(path); // the sync flushes every write of the file
  }
  bool syncFailed = sync && ::fdatasync(f) != 0;
  bool closeFailed = ::close(f) != 0;
  if (syncFailed || closeFailed) fileFailure(path, "cannot save");
}

namespace {
// Cuts the open file `f` (or, when it is closed, the file at `path`) to `length` bytes, or
// to its last whole record when `length` is below 0, flushes and closes it.
long long cutFile(int f, const std::string& path, long long length, int recordLength) {
  try {
    if (f < 0) f = openFile(path, O_WRONLY, true); // a failed close has closed it already
  } catch (const PlatformError&) {
    return -1;
  }
  if (f < 0) return -1;
  struct stat st{};
  if (length < 0) length = ::fstat(f, &st) == 0 ? st.st_size / recordLength * recordLength : -1;
  if (length >= 0 && ::ftruncate(f, length) == 0) (void)::fdatasync(f);
  ::close(f);
  return length;
}
} // namespace

void RecordFile::cutBack(long long length) {
  pending.clear();
  bufferLength = 0;
  int f = fd;
  fd = -1;
  if (long long cut = cutFile(f, path, length, recordLength); cut >= 0) size = cut;
  if (platform) noteFileChange(*platform, path);
}

void RecordFile::cutToWholeRecords() {
  try {
    if (fd >= 0) flushPending();
  } catch (const PlatformError&) {
    // The run that failed is gone; what reached the file is cut to whole records below.
  }
  pending.clear();
  bufferLength = 0;
  int f = fd;
  fd = -1;
  if (long long cut = cutFile(f, path, -1, recordLength); cut >= 0) size = cut;
  if (platform) noteFileChange(*platform, path);
}

QsoRecord RecordFile::readQso(long n) {
  QsoImage img;
  read(n, img.data());
  return decodeQso(img.data());
}

void RecordFile::writeQso(long n, const QsoRecord& r) {
  QsoImage img = encodeQso(r);
  write(n, img.data());
}

WorkedEntry RecordFile::readEntry(long n) {
  WorkedEntry e;
  read(n, reinterpret_cast<uint8_t*>(e.b.data()));
  return e;
}

void RecordFile::writeEntry(long n, const WorkedEntry& e) {
  write(n, reinterpret_cast<const uint8_t*>(e.b.data()));
}

std::string readWholeFile(Platform& p, std::string_view name) {
  std::string path = dataPath(p, name);
  int fd = openFile(path, O_RDONLY, inContestDirectory(p, name));
  if (fd < 0) {
    if (errno == ENOENT) return {};
    fileFailure(path, "cannot open");
  }
  std::string out;
  char buf[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      fileFailure(path, "cannot read");
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

namespace {

// An open file that is closed when it goes out of scope.
struct OpenFile {
  int fd = -1;
  OpenFile() = default;
  explicit OpenFile(int f) : fd(f) {}
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() {
    if (fd >= 0) ::close(fd);
  }
};

// Fills `buf` from the file; fewer bytes only at its end.
size_t readBlock(int fd, char* buf, size_t size, const std::string& path) {
  size_t got = 0;
  while (got < size) {
    ssize_t n = ::read(fd, buf + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fileFailure(path, "cannot read");
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return got;
}

// Writes a scratch copy "NAME.new" with `produce` (which writes through `put`), flushes it
// and renames it over the name (file rule 3). A failure anywhere removes the scratch copy
// again: an export to a directory fails in its rename, and leaves nothing beside it.
template <typename Produce>
void writeSafely(Platform& p, std::string_view name, Produce produce) {
  std::string scratch = std::string(name) + ".new";
  std::string path = dataPath(p, scratch);
  // The rename would put the file in the place of a link, a FIFO or whatever else of the
  // contest directory is no file. Elsewhere (an export's -o) a link may lead to the file, but
  // a device, a FIFO or a directory is never replaced: run as root, `-o /dev/null` would put
  // a file in the place of the system's /dev/null.
  std::string target = dataPath(p, name);
  if (const char* what = inContestDirectory(p, name) ? notAFileAt(target) : notAFileBehind(target))
    throw PlatformError("cannot open " + target + ": " + what + ", not a file");
  // Elsewhere (an export's -o) a directory is the one thing a rename can never replace.
  struct stat st{};
  if (::stat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    throw PlatformError("cannot write " + target + ": a directory, not a file");
  checkFault(p, &FaultPlan::writes, &FaultPlan::failWriteAt, "write " + path, name);
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) fileFailure(path, "cannot remove");
  OpenFile out(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (out.fd < 0) fileFailure(path, "cannot create");
  struct ScratchCopy {
    const std::string& path;
    bool renamed = false;
    ~ScratchCopy() {
      if (!renamed) ::unlink(path.c_str());
    }
  } copy{path};
  auto put = [&](const char* data, size_t size) {
    size_t done = 0;
    while (done < size) {
      ssize_t w = ::write(out.fd, data + done, size - done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) fileFailure(path, "cannot write");
      done += static_cast<size_t>(w);
    }
  };
  produce(put);
  ++p.fileSyncs;
  bool failed = ::fsync(out.fd) != 0;
  failed = ::close(out.fd) != 0 || failed;
  out.fd = -1;
  if (failed) fileFailure(path, "cannot save");
  replaceFile(p, scratch, name);
  copy.renamed = true;
}

constexpr size_t copyBlock = 1 << 16;

} // namespace

void writeWholeFile(Platform& p, std::string_view name, std::string_view bytes) {
  writeSafely(p, name, [&](auto& put) { put(bytes.data(), bytes.size()); });
}

void copyWholeFile(Platform& p, std::string_view from, std::string_view to) {
  std::string source = dataPath(p, from);
  OpenFile in(openFile(source, O_RDONLY, inContestDirectory(p, from)));
  if (in.fd < 0 && errno != ENOENT) fileFailure(source, "cannot open");
  writeSafely(p, to, [&](auto& put) {
    std::vector<char> buf(copyBlock);
    while (in.fd >= 0) {
      size_t n = readBlock(in.fd, buf.data(), buf.size(), source);
      put(buf.data(), n);
      if (n < buf.size()) break;
    }
  });
}

bool sameFileBytes(Platform& p, std::string_view a, std::string_view b) {
  std::string pathA = dataPath(p, a), pathB = dataPath(p, b);
  OpenFile fa(openFile(pathA, O_RDONLY, inContestDirectory(p, a)));
  if (fa.fd < 0 && errno != ENOENT) fileFailure(pathA, "cannot open");
  OpenFile fb(openFile(pathB, O_RDONLY, inContestDirectory(p, b)));
  if (fb.fd < 0 && errno != ENOENT) fileFailure(pathB, "cannot open");
  std::vector<char> bufA(copyBlock), bufB(copyBlock);
  for (;;) {
    size_t na = fa.fd < 0 ? 0 : readBlock(fa.fd, bufA.data(), copyBlock, pathA);
    size_t nb = fb.fd < 0 ? 0 : readBlock(fb.fd, bufB.data(), copyBlock, pathB);
    if (na != nb || std::memcmp(bufA.data(), bufB.data(), na) != 0) return false;
    if (na < copyBlock) return true;
  }
}

bool fileEndsWith(Platform& p, std::string_view name, std::string_view tail, long long tailLength) {
  if (tailLength <= 0) return false;
  std::string pathA = dataPath(p, name), pathB = dataPath(p, tail);
  OpenFile fa(openFile(pathA, O_RDONLY, inContestDirectory(p, name)));
  if (fa.fd < 0 && errno == ENOENT) return false;
  if (fa.fd < 0) fileFailure(pathA, "cannot open");
  OpenFile fb(openFile(pathB, O_RDONLY, inContestDirectory(p, tail)));
  if (fb.fd < 0 && errno == ENOENT) return false;
  if (fb.fd < 0) fileFailure(pathB, "cannot open");
  struct stat st{};
  if (::fstat(fa.fd, &st) != 0) fileFailure(pathA, "cannot read the size of");
  if (st.st_size < tailLength) return false;
  std::vector<uint8_t> bufA(copyBlock), bufB(copyBlock);
  for (long long done = 0; done < tailLength;) {
    long long n = std::min<long long>(static_cast<long long>(copyBlock), tailLength - done);
    if (readAt(fa.fd, bufA.data(), n, st.st_size - tailLength + done, pathA) != n ||
        readAt(fb.fd, bufB.data(), n, done, pathB) != n || std::memcmp(bufA.data(), bufB.data(), static_cast<size_t>(n)) != 0)
      return false;
    done += n;
  }
  return true;
}

long long cutShortAppendAt(Platform& p, std::string_view name, std::string_view tail, long long tailLength, int length) {
  if (tailLength <= 0) return -1;
  std::string pathA = dataPath(p, name), pathB = dataPath(p, tail);
  OpenFile fa(openFile(pathA, O_RDONLY, inContestDirectory(p, name)));
  if (fa.fd < 0 && errno == ENOENT) return -1;
  if (fa.fd < 0) fileFailure(pathA, "cannot open");
  OpenFile fb(openFile(pathB, O_RDONLY, inContestDirectory(p, tail)));
  if (fb.fd < 0 && errno == ENOENT) return -1;
  if (fb.fd < 0) fileFailure(pathB, "cannot open");
  struct stat st{};
  if (::fstat(fa.fd, &st) != 0) fileFailure(pathA, "cannot read the size of");
  const long long size = st.st_size, m = std::min<long long>(size, tailLength);
  if (m == 0) return -1;
  std::vector<uint8_t> end(static_cast<size_t>(m)), start(static_cast<size_t>(m));
  if (readAt(fa.fd, end.data(), m, size - m, pathA) != m || readAt(fb.fd, start.data(), m, 0, pathB) != m) return -1;
  // The longest run first: the boundary of a whole record nearest the start of the end read.
  for (long long at = (size - m + length - 1) / length * length; at < size; at += length) {
    long long n = size - at;
    if (n < tailLength && std::memcmp(end.data() + (at - (size - m)), start.data(), static_cast<size_t>(n)) == 0) return at;
  }
  return -1;
}

void supplyMissingFile(Platform& p, std::string_view name, const std::string& suppliedDir) {
  struct stat st{};
  if (suppliedDir.empty() || ::lstat(dataPath(p, name).c_str(), &st) == 0) return;
  std::string supplied = suppliedDir + "/" + std::string(name);
  if (supplied[0] != '/') { // a folder given relative to where the program was started
    char cwd[4096];
    if (::getcwd(cwd, sizeof cwd)) supplied = std::string(cwd) + "/" + supplied;
  }
  if (::stat(supplied.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  writeWholeFile(p, name, readWholeFile(p, supplied));
}

} // namespace kavrin
