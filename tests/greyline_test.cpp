// greyline_test.cpp -- the greyline at both ends of the path: the positions of cty.dat and of
// the grid locator, the next sunrise and sunset against libnova's own next-rise routine and a
// published table, and row 24 while a call is typed (alone, beside BASE, not with DUPE, not
// without cty.dat, not before the pause that reads it).
#include <cmath>
#include <ctime>

#include <libnova/rise_set.h>
#include <libnova/solar.h>

#include "tests/harness.h"

namespace kavrin::test {
namespace {

// Entities as cty.dat writes them: longitudes west positive; an exact call with a position
// of its own and a prefix with one.
const char* const countryFile =
    "Japan:                    25:  45:  AS:   36.40:  -138.38:    -9.0:  JA:\n"
    "    7J,7K,JA,JE,JR;\n"
    "Fed. Rep. of Germany:     14:  28:  EU:   51.00:   -10.00:    -1.0:  DL:\n"
    "    DA,DB,DC,DJ,DK,DL,=DL0POL<78.00/-15.00>;\n"
    "Fiji:                     32:  56:  OC:  -17.78:  -177.92:   -12.0:  3D2:\n"
    "    3D2;\n"
    "Svalbard:                 40:  18:  EU:   78.00:   -16.00:    -1.0:  JW:\n"
    "    JW;\n"
    "United States:            05:  08:  NA:   37.53:    91.67:     5.0:  K:\n"
    "    AA,K,N,W,KL7<61.40/149.90>;\n";

double minuteAt(int year, int month, int day, int hour, int minute) {
  return clockMinute(year, month, day, hour, minute, 0);
}

TEST(Greyline, TheReaderKeepsThePositionsEastPositive) {
  CtyFile cty = parseCtyDat(countryFile);
  ASSERT_EQ(cty.entities.size(), 5u);
  EXPECT_EQ(cty.entities[0].position, (GeoPosition{36.40, 138.38}));
  EXPECT_EQ(cty.entities[2].position, (GeoPosition{-17.78, 177.92}));
  EXPECT_EQ(cty.entities[1].positions.at("=DL0POL"), (GeoPosition{78.00, 15.00}));
  EXPECT_EQ(cty.entities[4].positions.at("KL7"), (GeoPosition{61.40, -149.90}));
  EXPECT_EQ(cty.entities[1].prefixes.back(), "DL") << "the overrides leave the prefixes as they were";
  EXPECT_THROW(parseCtyDat("Japan: 25: 45: AS: 36.40: -138.38: -9.0: JA:\n    JA<36.x/1>;\n"), std::invalid_argument);
}

TEST(Greyline, TheCallResolvedByTheCountryFile) {
  CountryPlaces c = countryPlacesOf(parseCtyDat(countryFile));
  struct Case {
    const char* call;
    const char* entity; // "" for none
    GeoPosition at;
  } cases[] = {
      {"JA1ABC", "JA", {36.40, 138.38}}, {"7J1XYZ", "JA", {36.40, 138.38}},
      {"DL0POL", "DL", {78.00, 15.00}},  {"DL0POLX", "DL", {51.00, 10.00}}, // exact only as a whole
      {"KL7AA", "K", {61.40, -149.90}},  {"K1ABC", "K", {37.53, -91.67}},
      {"dl1abc/p", "DL", {51.00, 10.00}}, {"JA/DL1ABC", "JA", {36.40, 138.38}},
      {"DL1ABC/3D2", "3D2", {-17.78, 177.92}}, {"W1AW/4", "K", {37.53, -91.67}},
      {"ZZ9ZZ", "", {}}, {"", "", {}},
  };
  for (const Case& k : cases) {
    std::optional<CountryPlace> p = placeOfCall(c, k.call);
    if (!*k.entity) {
      EXPECT_FALSE(p) << k.call;
      continue;
    }
    ASSERT_TRUE(p) << k.call;
    EXPECT_EQ(p->entity, k.entity) << k.call;
    EXPECT_EQ(p->position, k.at) << k.call;
  }
  // An entity of the prefix table finds its cty.dat entity by its primary prefix.
  ASSERT_TRUE(placeOfEntity(c, "3d2"));
  EXPECT_EQ(placeOfEntity(c, "3D2")->position, (GeoPosition{-17.78, 177.92}));
  EXPECT_FALSE(placeOfEntity(c, "OK"));
}

TEST(Greyline, TheGridLocatorsCentre) {
  auto near = [](std::optional<GeoPosition> g, GeoPosition want) {
    return g && std::abs(g->latitude - want.latitude) < 1e-9 && std::abs(g->longitude - want.longitude) < 1e-9;
  };
  EXPECT_TRUE(near(gridCentre("JO62"), {52.5, 13.0}));
  EXPECT_TRUE(near(gridCentre("JO62qm"), {52.0 + 12.5 / 24.0, 12.0 + 33.0 / 24.0}));
  EXPECT_TRUE(near(gridCentre("jo62QM"), {52.0 + 12.5 / 24.0, 12.0 + 33.0 / 24.0}));
  EXPECT_TRUE(near(gridCentre("AA00aa"), {-90.0 + 0.5 / 24.0, -180.0 + 1.0 / 24.0}));
  for (const char* bad : {"", "JO6", "JO62q", "SO62", "JOX2", "JO62qz", "JO62qm1"}) EXPECT_FALSE(gridCentre(bad)) << bad;
}

// libnova's own routine for the next rise and set within a day, as the reference.
struct Reference {
  int status; // 0, 1 above the horizon all day, -1 below
  double rise, set;
};
Reference libnovaNext(const GeoPosition& at, double now) {
  ln_lnlat_posn observer{at.longitude, at.latitude};
  ln_rst_time rst{};
  const double jd = 2451544.5 + now / 1440.0;
  int status = ln_get_body_next_rst_horizon(jd, &observer, ln_get_solar_equ_coords, LN_SOLAR_STANDART_HORIZON, &rst);
  return {status, (rst.rise - 2451544.5) * 1440.0, (rst.set - 2451544.5) * 1440.0};
}

TEST(Greyline, TheNextSunriseAndSunsetAgainstLibnovasOwnRoutine) {
  const GeoPosition ownGrid = *gridCentre("JO62qm");
  struct Case {
    const char* name;
    GeoPosition at;
    double now;
    SunTimes::Polar polar;
  } cases[] = {
      {"Japan, mid-latitude, sunrise the next UTC day", {36.40, 138.38}, minuteAt(2026, 11, 21, 22, 0), SunTimes::Polar::No},
      {"Japan, before its sunrise of the same UTC day", {36.40, 138.38}, minuteAt(2026, 11, 21, 12, 0), SunTimes::Polar::No},
      {"Fiji, across the date line", {-17.78, 177.92}, minuteAt(2026, 11, 21, 22, 0), SunTimes::Polar::No},
      {"Hawaii, a UTC day behind", {21.30, -157.86}, minuteAt(2026, 11, 22, 3, 0), SunTimes::Polar::No},
      {"Svalbard, polar night", {78.00, 16.00}, minuteAt(2026, 12, 10, 12, 0), SunTimes::Polar::Night},
      {"Svalbard, polar day", {78.00, 16.00}, minuteAt(2026, 6, 21, 0, 0), SunTimes::Polar::Day},
      {"Antarctica in its summer", {-77.85, 166.67}, minuteAt(2026, 12, 21, 6, 0), SunTimes::Polar::Day},
      {"the own grid's centre", ownGrid, minuteAt(2026, 11, 21, 22, 0), SunTimes::Polar::No},
  };
  for (const Case& c : cases) {
    SunTimes t = nextSunTimes(c.at, c.now);
    Reference r = libnovaNext(c.at, c.now);
    EXPECT_EQ(t.polar, c.polar) << c.name;
    if (c.polar != SunTimes::Polar::No) {
      EXPECT_FALSE(t.rise || t.set) << c.name;
      EXPECT_EQ(r.status, c.polar == SunTimes::Polar::Day ? 1 : -1) << c.name;
      continue;
    }
    ASSERT_TRUE(t.rise && t.set) << c.name;
    ASSERT_EQ(r.status, 0) << c.name;
    EXPECT_NEAR(*t.rise, r.rise, 0.5) << c.name;
    EXPECT_NEAR(*t.set, r.set, 0.5) << c.name;
    EXPECT_GT(*t.rise, c.now) << c.name;
    EXPECT_LE(*t.rise, c.now + 1440) << c.name;
    EXPECT_LE(t.freshUntil, std::min(*t.rise, *t.set)) << c.name;
  }
}

TEST(Greyline, ThePublishedTimes) {
  // Stiftung Planetarium Berlin for the winter solstice of 21.12.2019 (Der Tagesspiegel,
  // Checkpoint, 20.12.2019): sunrise 8:14:38, sunset 15:54:41 CET, averaged over the city.
  SunTimes berlin = nextSunTimes({52.52, 13.405}, minuteAt(2019, 12, 21, 0, 0));
  ASSERT_TRUE(berlin.rise && berlin.set);
  // The city spans some 40 km: three minutes either way.
  EXPECT_NEAR(*berlin.rise, minuteAt(2019, 12, 21, 7, 14) + 38 / 60.0, 3.0);
  EXPECT_NEAR(*berlin.set, minuteAt(2019, 12, 21, 14, 54) + 41 / 60.0, 3.0);
  // Tromsø (69.65 N, 18.96 E) has no sunrise from late November to mid-January: the last one
  // on 27 November, the next on 15 January (haukursig.com, 28.11.2011).
  EXPECT_EQ(nextSunTimes({69.65, 18.96}, minuteAt(2026, 12, 10, 12, 0)).polar, SunTimes::Polar::Night);
  SunTimes lastDay = nextSunTimes({69.65, 18.96}, minuteAt(2026, 11, 25, 0, 0));
  EXPECT_TRUE(lastDay.rise && lastDay.set) << "late November: the sun still rises for a short while";
}

// Row 24 for a typed call, with the country file in the contest directory, the own grid
// locator and the clock at 21.11.2026 22:00 UTC.
struct GreylineRun {
  Harness h;
  GreylineRun() {
    h.put("cty.dat", countryFile);
    h.p.config.greyline = true;
    h.p.config.gridLocator = "JO62qm";
    tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 10;
    t.tm_mday = 21;
    t.tm_hour = 22;
    h.p.platform.clock.fakeUtc = static_cast<double>(timegm(&t));
  }
  // The expected "SR hh:mm SS hh:mm" from libnova's own routine.
  static std::string times(const GeoPosition& at, bool shortForm) {
    Reference r = libnovaNext(at, minuteAt(2026, 11, 21, 22, 0));
    auto hhmm = [&](double m) {
      long v = std::lround(m) % 1440;
      char text[8];
      std::snprintf(text, sizeof text, shortForm ? "%02ld%02ld" : "%02ld:%02ld", v / 60, v % 60);
      return std::string(text);
    };
    return shortForm ? hhmm(r.rise) + "/" + hhmm(r.set) : "SR " + hhmm(r.rise) + " SS " + hhmm(r.set);
  }
  std::string row() const { return h.text(24, 1, workedLineWidth); }
};

std::string padded(std::string s) {
  s.resize(static_cast<size_t>(workedLineWidth), ' ');
  return s;
}

TEST(GreylineRow, TheLongFormOnAnEmptyRow) {
  GreylineRun g;
  const std::string home = GreylineRun::times(*gridCentre("JO62qm"), false);
  // Nothing at a key before the first pause has read the country file.
  g.h.type("JA1").at([&] { EXPECT_EQ(g.row(), padded("")); });
  g.h.at([&] { prepareLiveChecks(g.h.p); });
  g.h.type("A").at([&] {
    EXPECT_EQ(g.row(), padded(" JA " + GreylineRun::times({36.40, 138.38}, false) + "  HOME " + home));
    EXPECT_EQ(g.row().size(), 58u);
    EXPECT_EQ(g.h.cell(24, 2).fg, 7);
  });
  // A call cty.dat does not know, then the empty call field: the row blank again.
  for (int i = 0; i < 4; ++i) g.h.key(keyBackspace);
  g.h.type("ZZ9").at([&] { EXPECT_EQ(g.row(), padded("")); });
  g.h.run();
}

TEST(GreylineRow, TheShortFormBesideABaseLineAndNoneWithADupe) {
  GreylineRun g;
  g.h.put("base.txt", qsoBytes({qso("JA1ABC", "JA", '2', "")}));
  install(g.h, {{qso("3D2AG", "3D2", '2', "", '0', "21.11.26", "21:50")}, {"3D2"}, {}});
  const std::string shortForm = "JA " + GreylineRun::times({36.40, 138.38}, true) + " HM " +
                                GreylineRun::times(*gridCentre("JO62qm"), true);
  g.h.at([&] { prepareLiveChecks(g.h.p); });
  g.h.type("JA1ABC").at([&] {
    const std::string base = " BASE  JA1ABC  COUNTY (NONE)";
    EXPECT_EQ(g.row(), base + std::string(58 - base.size() - shortForm.size(), ' ') + shortForm);
    EXPECT_LE(shortForm.size(), 31u);
  });
  for (int i = 0; i < 6; ++i) g.h.key(keyBackspace);
  g.h.type("3D2AG").at([&] {
    EXPECT_EQ(g.row().substr(0, 6), " DUPE ");
    EXPECT_EQ(g.row().find("SR"), std::string::npos);
    EXPECT_EQ(g.row().find("HM"), std::string::npos);
  });
  g.h.run();
}

TEST(GreylineRow, NothingWithoutACountryFileOrWithTheGreylineOff) {
  for (bool fileThere : {false, true}) {
    GreylineRun g;
    if (!fileThere) {
      std::filesystem::remove(g.h.path("cty.dat"));
      g.h.p.config.countryFile = ""; // nor the machine's
    } else {
      g.h.p.config.greyline = false;
    }
    g.h.at([&] { prepareLiveChecks(g.h.p); });
    g.h.type("JA1ABC").at([&] { EXPECT_EQ(g.row(), padded("")) << fileThere; });
    g.h.run();
  }
}

} // namespace
} // namespace kavrin::test
