// recordfile.cpp -- files of fixed-length records numbered from 1. Reads go through a window
// buffer so that a pass over a large file costs a few system calls; writes go straight to
// the file and are flushed to disk when the file is closed.
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "logstore/logstore.h"

namespace kavrin {

namespace {

constexpr long long windowBytes = 1 << 18;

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

void RecordFile::open(Platform& p, std::string_view name, int length) {
  close();
  platform = &p;
  recordLength = length;
  path = dataPath(p, name);
  checkFault(p, &FaultPlan::opens, &FaultPlan::failOpenAt, "open");
  // Never through a link: the file would change elsewhere, and a later rebuild would put a
  // file in the link's place, so the two copies would part.
  fd = openFile(path, O_RDWR | O_CREAT, true);
  if (fd < 0) fileFailure(path, "cannot open");
  struct stat st{};
  if (::fstat(fd, &st) != 0) fileFailure(path, "cannot read the size of");
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    fd = -1;
    errno = EINVAL;
    fileFailure(path, "not a regular file:");
  }
  size = st.st_size;
  pos = 1;
  eof = false;
  dirty = false;
  bufferLength = 0;
}

void RecordFile::openReadOnly(Platform& p, std::string_view name, int length) {
  close();
  platform = &p;
  recordLength = length;
  path = dataPath(p, name);
  checkFault(p, &FaultPlan::opens, &FaultPlan::failOpenAt, "open");
  fd = openFile(path, O_RDONLY, inContestDirectory(p, name));
  if (fd < 0) fileFailure(path, "cannot open");
  struct stat st{};
  if (::fstat(fd, &st) != 0) fileFailure(path, "cannot read the size of");
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    fd = -1;
    errno = EINVAL;
    fileFailure(path, "not a regular file:");
  }
  size = st.st_size;
  pos = 1;
  eof = false;
  dirty = false;
  bufferLength = 0;
}

void RecordFile::openScratch(Platform& p, std::string_view name, int length) {
  close();
  platform = &p;
  recordLength = length;
  path = dataPath(p, name);
  checkFault(p, &FaultPlan::opens, &FaultPlan::failOpenAt, "open");
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) fileFailure(path, "cannot remove");
  fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) fileFailure(path, "cannot create");
  size = 0;
  pos = 1;
  eof = false;
  dirty = true; // even an empty scratch file is flushed before it replaces another
  bufferLength = 0;
}

double RecordFile::count() const { return static_cast<double>(size) / recordLength; }
long RecordFile::wholeCount() const { return static_cast<long>(size / recordLength); }
long RecordFile::appendNumber() const { return roundHalfEven(count() + 1); }
long RecordFile::roundedCount() const { return roundHalfEven(count()); }

void RecordFile::fill(long long offset) {
  buffer.resize(windowBytes);
  bufferStart = offset;
  bufferLength = 0;
  while (bufferLength < windowBytes) {
    ssize_t n = ::pread(fd, buffer.data() + bufferLength, windowBytes - bufferLength, offset + bufferLength);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fileFailure(path, "cannot read");
    if (n == 0) break;
    bufferLength += n;
  }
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
  checkFault(*platform, &FaultPlan::writes, &FaultPlan::failWriteAt, "write " + path);
  long long offset = static_cast<long long>(n - 1) * recordLength;
  long long done = 0;
  while (done < recordLength) {
    ssize_t w = ::pwrite(fd, in + done, recordLength - done, offset + done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) fileFailure(path, "cannot write");
    done += w;
  }
  dirty = true;
  size = std::max(size, offset + recordLength);
  if (offset < bufferStart + bufferLength && offset + recordLength > bufferStart) bufferLength = 0;
  pos = n + 1;
}

void RecordFile::readNext(uint8_t* out) { read(pos, out); }
void RecordFile::writeNext(const uint8_t* in) { write(pos, in); }

void RecordFile::close() {
  if (fd < 0) return;
  int f = fd;
  fd = -1;
  bool syncFailed = dirty && ::fdatasync(f) != 0;
  bool closeFailed = ::close(f) != 0;
  if (syncFailed || closeFailed) fileFailure(path, "cannot save");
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

void writeWholeFile(Platform& p, std::string_view name, std::string_view bytes) {
  std::string scratch = std::string(name) + ".new";
  std::string path = dataPath(p, scratch);
  // The rename would put the file in the place of a link of the contest directory.
  struct stat st{};
  std::string target = dataPath(p, name);
  if (inContestDirectory(p, name) && ::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
    throw PlatformError("cannot open " + target + ": a symbolic link, not a file");
  checkFault(p, &FaultPlan::writes, &FaultPlan::failWriteAt, "write " + path);
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) fileFailure(path, "cannot remove");
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) fileFailure(path, "cannot create");
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      ::close(fd);
      fileFailure(path, "cannot write");
    }
    done += static_cast<size_t>(w);
  }
  bool failed = ::fsync(fd) != 0;
  failed = ::close(fd) != 0 || failed;
  if (failed) fileFailure(path, "cannot save");
  replaceFile(p, scratch, name);
}

} // namespace kavrin
