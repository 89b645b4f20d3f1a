// records.cpp -- encoding and decoding of the QSO record.
#include "logstore/logstore.h"

namespace kavrin {

namespace {

template <size_t N>
void take(Field<N>& f, const uint8_t* bytes, int offset) {
  std::memcpy(f.b.data(), bytes + offset, N);
}
template <size_t N>
void put(const Field<N>& f, QsoImage& img, int offset) {
  std::memcpy(img.data() + offset, f.b.data(), N);
}

} // namespace

QsoRecord decodeQso(const uint8_t* b) {
  QsoRecord r;
  take(r.call, b, 1);
  take(r.dxcc, b, 13);
  take(r.dxccMark, b, 19);
  take(r.date, b, 22);
  take(r.utc, b, 32);
  take(r.qrg, b, 39);
  take(r.mode, b, 43);
  take(r.rstSent, b, 47);
  take(r.rstRcvd, b, 52);
  take(r.county, b, 56);
  take(r.countyMark, b, 62);
  take(r.suffix, b, 65);
  return r;
}

QsoImage encodeQso(const QsoRecord& r) {
  QsoImage img;
  img.fill(' ');
  put(r.call, img, 1);
  put(r.dxcc, img, 13);
  put(r.dxccMark, img, 19);
  put(r.date, img, 22);
  put(r.utc, img, 32);
  put(r.qrg, img, 39);
  put(r.mode, img, 43);
  put(r.rstSent, img, 47);
  put(r.rstRcvd, img, 52);
  put(r.county, img, 56);
  put(r.countyMark, img, 62);
  put(r.suffix, img, 65);
  img[69] = 10;
  img[70] = 13;
  return img;
}

int markValue(const Field<1>& mark) {
  char c = mark[0];
  return c >= '0' && c <= '9' ? c - '0' : 0;
}

} // namespace kavrin
