// ctydat.h -- the country file cty.dat and the contest call list MASTER.SCP, as the prefix
// table generator and the agreement benchmark read them, and cty.dat's own way of giving a
// call its entity. Tooling only: the logger itself never reads these files.
#pragma once

#include <array>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/analysis.h"

namespace kavrin::cty {

struct Entity {
  std::string entity;                  // primary prefix, capitals, without the WAE star
  std::string name;                    // plain ASCII, at most 30 characters
  bool waeOnly = false;                // marked with '*': counts for WAE, not for DXCC
  std::vector<std::string> prefixes;   // in file order, zone and other overrides removed
  std::vector<std::string> exactCalls; // the "=CALL" entries, without the '='
};

// Entities the logger knows that cty.dat does not list: the two that it calls invalid.
struct Addition {
  std::string_view entity;
  std::string_view name;
};
inline constexpr std::array<Addition, 2> additions = {{
    {"T0", "Not valid for DXCC (T0)"},
    {"X5", "Not valid for DXCC (X5)"},
}};

inline std::string readFile(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) throw std::runtime_error("cannot read " + path);
  std::string bytes;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) throw std::runtime_error("cannot read " + path);
  return bytes;
}

inline std::string trim(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '\r' || s[a] == '\n')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r' || s[b - 1] == '\n'))
    --b;
  return std::string(s.substr(a, b - a));
}

inline std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// A name as the 30-character field can hold it: printable ASCII only.
inline std::string plainName(std::string_view s) {
  std::string out;
  for (char c : s) {
    const auto u = static_cast<unsigned char>(c);
    out += (u >= 32 && u < 127) ? c : '?';
  }
  return out.substr(0, 30);
}

// One prefix or exact call without its overrides: (CQ zone) [ITU zone] <lat/lon> {continent}
// ~time offset~.
inline std::string stripOverrides(std::string_view token) {
  std::string out;
  char closing = 0;
  for (char c : token) {
    if (closing) {
      if (c == closing) closing = 0;
      continue;
    }
    switch (c) {
      case '(': closing = ')'; break;
      case '[': closing = ']'; break;
      case '<': closing = '>'; break;
      case '{': closing = '}'; break;
      case '~': closing = '~'; break;
      default: out += c;
    }
  }
  return upper(trim(out));
}

// Each entity is a header line of eight colon-separated fields (name, CQ zone, ITU zone,
// continent, latitude, longitude, time offset, primary prefix) and then its prefixes and exact
// calls, separated by commas and ended by a semicolon.
inline std::vector<Entity> parseCtyDat(std::string_view text) {
  std::vector<Entity> entities;
  size_t at = 0;
  while (true) {
    const size_t end = text.find(';', at);
    if (end == std::string_view::npos) {
      if (!trim(text.substr(at)).empty()) throw std::runtime_error("cty.dat: unterminated entity");
      break;
    }
    const std::string_view record = text.substr(at, end - at);
    at = end + 1;
    std::vector<std::string> fields;
    size_t from = 0;
    for (int i = 0; i < 8; ++i) {
      const size_t colon = record.find(':', from);
      if (colon == std::string_view::npos) throw std::runtime_error("cty.dat: short header");
      fields.push_back(trim(record.substr(from, colon - from)));
      from = colon + 1;
    }
    Entity e;
    e.name = plainName(fields[0]);
    std::string primary = fields[7];
    if (!primary.empty() && primary[0] == '*') {
      e.waeOnly = true;
      primary.erase(0, 1);
    }
    e.entity = upper(primary);
    if (e.entity.empty() || e.entity.size() > 5)
      throw std::runtime_error("cty.dat: entity prefix does not fit: " + primary);
    const std::string_view body = record.substr(from);
    size_t t = 0;
    while (t <= body.size()) {
      size_t comma = body.find(',', t);
      if (comma == std::string_view::npos) comma = body.size();
      const std::string token = trim(body.substr(t, comma - t));
      t = comma + 1;
      if (token.empty()) continue;
      if (token[0] == '=')
        e.exactCalls.push_back(stripOverrides(std::string_view(token).substr(1)));
      else
        e.prefixes.push_back(stripOverrides(token));
    }
    entities.push_back(std::move(e));
  }
  return entities;
}

// Calls of MASTER.SCP: one a line; lines beginning with '#' are comments.
inline std::vector<std::string> parseCallList(std::string_view text) {
  std::vector<std::string> calls;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string line = trim(text.substr(at, end - at));
    at = end + 1;
    if (!line.empty() && line[0] != '#') calls.push_back(upper(line));
  }
  return calls;
}

// cty.dat's own rule: an exact call first, else the longest prefix. The part of the call that
// is looked up follows the logger's slash rules, so that a comparison measures the table.
struct Reference {
  std::map<std::string, std::string> prefixes; // prefix -> entity
  std::map<std::string, std::string> exact;    // call -> entity
};

inline Reference referenceOf(const std::vector<Entity>& entities) {
  Reference r;
  for (const Entity& e : entities) {
    for (const std::string& p : e.prefixes) r.prefixes.emplace(p, e.entity);
    for (const std::string& c : e.exactCalls) r.exact.emplace(c, e.entity);
  }
  for (const Addition& a : additions) r.prefixes.emplace(std::string(a.entity), std::string(a.entity));
  return r;
}

inline std::string referenceEntity(const Reference& r, std::string_view call) {
  if (auto it = r.exact.find(std::string(call)); it != r.exact.end()) return it->second;
  if (call == athosCall) return "SV/A";
  const std::string target = lookedUpCall(call);
  for (size_t n = target.size(); n > 0; --n)
    if (auto it = r.prefixes.find(target.substr(0, n)); it != r.prefixes.end()) return it->second;
  return "";
}

} // namespace kavrin::cty
