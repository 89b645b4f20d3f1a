// records.cpp -- the decoding of the QSO record (its encoding is constexpr, in logstore.h).
#include "logstore/logstore.h"

namespace kavrin {

namespace {

template <size_t N>
void take(Field<N>& f, const uint8_t* bytes, int offset) {
  std::memcpy(f.b.data(), bytes + offset, N);
}

} // namespace

QsoRecord decodeQso(const uint8_t* b) {
  QsoRecord r;
  take(r.call, b, qsoAt.call);
  take(r.dxcc, b, qsoAt.dxcc);
  take(r.dxccMark, b, qsoAt.dxccMark);
  take(r.date, b, qsoAt.date);
  take(r.utc, b, qsoAt.utc);
  take(r.qrg, b, qsoAt.qrg);
  take(r.mode, b, qsoAt.mode);
  take(r.rstSent, b, qsoAt.rstSent);
  take(r.rstRcvd, b, qsoAt.rstRcvd);
  take(r.county, b, qsoAt.county);
  take(r.countyMark, b, qsoAt.countyMark);
  take(r.suffix, b, qsoAt.suffix);
  return r;
}

int markValue(const Field<1>& mark) {
  char c = mark[0];
  return c >= '0' && c <= '9' ? c - '0' : 0;
}

} // namespace kavrin
