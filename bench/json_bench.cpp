// Speed of the JSON layer on the two inputs that matter: a large Overpass-like
// reply into the untyped model, and a large area file through the record
// reader. The same bytes are parsed by nlohmann-json and simdjson for scale;
// after the runs a summary gives MB/s and our ratio to each.

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <simdjson.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "common/json_reader.hpp"
#include "map/records.hpp"

namespace {

// Deterministic pseudo-random numbers (no dependence on the library's engines).
struct Lcg {
  std::uint64_t s;
  // The multiply and add wrap modulo 2^64, as unsigned arithmetic does. The low bits of such a
  // sequence repeat after short periods, so the shift drops eleven of them and leaves a value
  // below 2^53.
  std::uint64_t next() {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    return s >> 11;
  }
  // Steps of 1e-7 in [0, 1): the largest value is 0.9999999, so a scaled range never reaches its
  // upper end.
  double unit() { return static_cast<double>(next() % 10'000'000) / 10'000'000.0; }
  // A value in [0, n); n must not be zero, since it is the divisor. When n is above 2^53 the
  // remainder changes nothing and the result is next() as it stands.
  std::uint64_t below(std::uint64_t n) { return next() % n; }
};

// Appends v with seven decimals. snprintf returns the length the text needs, so that length must
// stay below the 32 bytes of the buffer; the degrees written here take ten characters, such as
// "51.4000000" or "-0.2000000".
void coord(std::string& out, double v) {
  char buf[32];
  int n = std::snprintf(buf, sizeof buf, "%.7f", v);
  out.append(buf, static_cast<std::size_t>(n));
}

// Two of the eight names hold letters outside ASCII, so the readers also meet multi-byte
// characters inside strings. The callers index with below(8), which must follow the length of this
// list.
const char* const kStreets[] = {"High Street",
                                "Station Road",
                                "Rue de la Paix",
                                "Kärntner Straße",
                                "Church Lane",
                                "Mill Road",
                                "Avenue des Champs-Élysées",
                                "Park Avenue"};
// Both this list and the next are indexed with below(6); a shorter list would be read past its
// end.
const char* const kHighways[] = {"residential", "primary", "secondary", "footway", "service", "tertiary"};
const char* const kAmenities[] = {"cafe", "restaurant", "pharmacy", "bank", "school", "bench"};

// An Overpass reply in the interpreter's own indented layout: nodes with
// tags, and ways with node ids, bounds and geometry.
std::string make_overpass_reply(std::size_t min_bytes) {
  // The fixed seed gives the same bytes on every run, so speeds from different runs compare.
  // Adding, removing or reordering a draw changes all the text after it.
  Lcg rng{42};
  std::string out =
      "{\n  \"version\": 0.6,\n  \"generator\": \"Overpass API 0.7.62.1 084b4234\",\n  \"osm3s\": {\n"
      "    \"timestamp_osm_base\": \"2026-12-16T07:00:00Z\",\n"
      "    \"copyright\": \"The data included in this document is from OpenStreetMap, under ODbL.\"\n"
      "  },\n  \"elements\": [\n";
  bool first = true;
  std::uint64_t id = 20'000'000;
  // The size is looked at only between elements, so the text passes min_bytes by at most one
  // element and the closing brackets.
  while (out.size() < min_bytes) {
    if (!first) out += ",\n";
    first = false;
    // The step is at least 1, so the ids rise and no two elements share one.
    id += 1 + rng.below(1000);
    double lat = 51.4 + rng.unit() * 0.2;
    double lon = -0.2 + rng.unit() * 0.2;
    // Two elements in three are nodes on average, the rest ways.
    if (rng.below(3) != 0) {
      out += "{\n  \"type\": \"node\",\n  \"id\": " + std::to_string(id) + ",\n  \"lat\": ";
      coord(out, lat);
      out += ",\n  \"lon\": ";
      coord(out, lon);
      out += ",\n  \"tags\": {\n    \"amenity\": \"";
      out += kAmenities[rng.below(6)];
      out +=
          "\",\n    \"name\": \"Place " + std::to_string(rng.below(100000)) + "\",\n    \"addr:street\": \"";
      out += kStreets[rng.below(8)];
      out += "\",\n    \"addr:housenumber\": \"" + std::to_string(1 + rng.below(300)) + "\"\n  }\n}";
    } else {
      // 4 to 23 points; the node list and the geometry below both use n, so they stay the same
      // length.
      const std::size_t n = 4 + rng.below(20);
      out +=
          "{\n  \"type\": \"way\",\n  \"id\": " + std::to_string(id) + ",\n  \"bounds\": {\n    \"minlat\": ";
      coord(out, lat);
      out += ",\n    \"minlon\": ";
      coord(out, lon);
      // The box is 0.01 degrees wide and the geometry climbs 0.0001 a point, at most 0.0022 for 23
      // points, so each point lies inside the bounds.
      out += ",\n    \"maxlat\": ";
      coord(out, lat + 0.01);
      out += ",\n    \"maxlon\": ";
      coord(out, lon + 0.01);
      out += "\n  },\n  \"nodes\": [\n";
      for (std::size_t i = 0; i < n; ++i) {
        out += i ? ",\n    " : "    ";
        // Ids from 2^56 up have 17 digits and lie above 2^53, where a double no longer holds every
        // integer: a reader has to keep them as integers.
        out += std::to_string((std::uint64_t{1} << 56) + rng.below(std::uint64_t{1} << 56));
      }
      out += "\n  ],\n  \"geometry\": [\n";
      for (std::size_t i = 0; i < n; ++i) {
        out += i ? ",\n    { \"lat\": " : "    { \"lat\": ";
        coord(out, lat + 0.0001 * static_cast<double>(i));
        out += ", \"lon\": ";
        coord(out, lon + 0.0001 * static_cast<double>(i));
        out += " }";
      }
      out += "\n  ],\n  \"tags\": {\n    \"highway\": \"";
      out += kHighways[rng.below(6)];
      out += "\",\n    \"name\": \"";
      out += kStreets[rng.below(8)];
      out += "\",\n    \"maxspeed\": \"30 mph\"\n  }\n}";
    }
  }
  out += "\n  ]\n}\n";
  return out;
}

// Fills an Area record and lets vl::write_area turn it into text, so the input has the layout of
// the program's own writer.
std::string make_area_file(std::size_t roads, std::size_t places) {
  Lcg rng{7};
  vl::Area area;
  area.name = "Benchmark neighbourhood";
  area.version = 9;
  area.center = {51.5, -0.12};
  area.radius = 800.0;
  for (std::size_t r = 0; r < roads; ++r) {
    vl::Road road;
    road.name = kStreets[rng.below(8)];
    road.highway = kHighways[rng.below(6)];
    // About half the roads get a limit, from 30 to 100 km/h in steps of ten.
    if (rng.below(2)) road.maxspeed_kmh = 30.0 + 10.0 * static_cast<double>(rng.below(8));
    const std::size_t n = 2 + rng.below(10);
    for (std::size_t i = 0; i < n; ++i) {
      road.nodes.push_back((std::uint64_t{1} << 56) + rng.below(std::uint64_t{1} << 56));
      // A braced list is evaluated left to right, so latitude takes its draw before longitude with
      // any compiler; as function arguments the order would be open.
      road.points.push_back({51.4 + rng.unit() * 0.2, -0.2 + rng.unit() * 0.2});
    }
    area.roads.push_back(std::move(road));
  }
  for (std::size_t p = 0; p < places; ++p) {
    vl::Place place;
    place.name = "Place " + std::to_string(rng.below(100000));
    place.kind = kAmenities[rng.below(6)];
    place.street = kStreets[rng.below(8)];
    place.point = {51.4 + rng.unit() * 0.2, -0.2 + rng.unit() * 0.2};
    place.group = "Food and drink";
    if (rng.below(4) == 0) place.wikidata = "Q" + std::to_string(rng.below(1000000));
    area.places.push_back(std::move(place));
  }
  for (std::size_t i = 0; i < 200; ++i)
    area.signalized_crossings.push_back({51.5 + rng.unit() * 0.01, -0.12});
  std::string out;
  vl::write_area(area, out);
  return out;
}

const std::string& overpass_text() {
  // Built on the first call and kept, 20 MiB or slightly more. The benchmarks fetch it before
  // their timed loop, so the building is not measured.
  static const std::string text = make_overpass_reply(20u << 20);
  return text;
}
const std::string& area_text() {
  static const std::string text = make_area_file(10'000, 20'000);
  return text;
}

// bytes per second of every finished benchmark, by name.
std::map<std::string, double>& speeds() {
  static std::map<std::string, double> all;
  return all;
}

void finish(benchmark::State& state, const std::string& text) {
  // Call it after the loop, when iterations() holds the final count. The library derives the
  // "bytes_per_second" counter from this total, and Collecting picks it up by that name.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(text.size()));
}

using Input = const std::string& (*)();

// The same readers on either input.
void untyped_ours(benchmark::State& state, Input input) {
  const std::string& text = input();
  for (auto _ : state) {
    // The value is destroyed at the end of each iteration, so the time covers freeing the tree as
    // well as building it.
    auto v = vl::json::parse(text);
    if (!v) state.SkipWithError(v.error().c_str());
    benchmark::DoNotOptimize(v);
  }
  finish(state, text);
}

void untyped_nlohmann(benchmark::State& state, Input input) {
  const std::string& text = input();
  for (auto _ : state) {
    // Bad input throws here instead of returning an error, hence no check.
    auto v = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(v);
  }
  finish(state, text);
}

void untyped_simdjson(benchmark::State& state, Input input) {
  const std::string& text = input();
  // simdjson reads some bytes past the end of its input, so it needs a padded copy; that copy is
  // made once, outside the time.
  simdjson::padded_string padded(text);
  // The parser owns the parsed document and reuses its buffers from one iteration to the next,
  // while the other readers build a new tree each time.
  simdjson::dom::parser parser;
  for (auto _ : state) {
    auto doc = parser.parse(padded);
    if (doc.error()) state.SkipWithError("simdjson failed");
    benchmark::DoNotOptimize(doc);
  }
  finish(state, text);
}

void BM_OverpassReply_OursRecords(benchmark::State& state) {
  const std::string& text = overpass_text();
  for (auto _ : state) {
    auto r = vl::read_response(text);
    if (!r) state.SkipWithError(r.error().c_str());
    benchmark::DoNotOptimize(r);
  }
  finish(state, text);
}

void BM_AreaFile_OursRecords(benchmark::State& state) {
  const std::string& text = area_text();
  for (auto _ : state) {
    auto a = vl::read_area(text);
    if (!a) state.SkipWithError(a.error().c_str());
    benchmark::DoNotOptimize(a);
  }
  finish(state, text);
}

void BM_AreaFile_OursWrite(benchmark::State& state) {
  auto area = vl::read_area(area_text());
  std::string out;
  for (auto _ : state) {
    // clear() keeps the capacity, so after the first pass the string need not grow again.
    out.clear();
    vl::write_area(*area, out);
    benchmark::DoNotOptimize(out.data());
  }
  finish(state, out);
}

BENCHMARK(BM_OverpassReply_OursRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AreaFile_OursRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AreaFile_OursWrite)->Unit(benchmark::kMillisecond);

void register_untyped_readers() {
  // The names made here must match those print_summary looks up: a prefix plus "_Ours",
  // "_Nlohmann" or "_Simdjson".
  for (auto [prefix, input] :
       {std::pair{"BM_OverpassReply", &overpass_text}, std::pair{"BM_AreaFile", &area_text}}) {
    const std::string p = prefix;
    benchmark::RegisterBenchmark((p + "_Ours").c_str(), untyped_ours, input)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((p + "_Nlohmann").c_str(), untyped_nlohmann, input)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((p + "_Simdjson").c_str(), untyped_simdjson, input)
        ->Unit(benchmark::kMillisecond);
  }
}

// The console output, plus the bytes per second of each run kept for the summary.
class Collecting : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      auto it = run.counters.find("bytes_per_second");
      // Failed runs are left out, so the summary shows them as 0. A name reported twice keeps its
      // last speed.
      if (it != run.counters.end() && !run.error_occurred) speeds()[run.benchmark_name()] = it->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

void print_summary() {
  auto mbps = [](const std::string& name) {
    auto it = speeds().find(name);
    // 0 stands for a benchmark that was filtered out or failed; the ratios below test for it
    // before dividing.
    return it == speeds().end() ? 0.0 : it->second / 1e6;
  };
  // A ratio above 1 means ours is faster: 400 MB/s against 100 prints 4.00x. The record readers
  // are also set against the untyped parse of the same text by the other two libraries.
  auto line = [&](const char* what, const std::string& ours, const std::string& prefix) {
    const double o = mbps(ours), n = mbps(prefix + "_Nlohmann"), s = mbps(prefix + "_Simdjson");
    std::printf("%-44s %8.1f MB/s | nlohmann %7.1f MB/s, ours %5.2fx | simdjson %7.1f MB/s, ours %5.2fx\n",
                what, o, n, n > 0 ? o / n : 0.0, s, s > 0 ? o / s : 0.0);
  };
  std::printf("\nsizes: Overpass reply %.1f MB, area file %.1f MB\n",
              static_cast<double>(overpass_text().size()) / 1e6,
              static_cast<double>(area_text().size()) / 1e6);
  line("Overpass reply, untyped values", "BM_OverpassReply_Ours", "BM_OverpassReply");
  line("Overpass reply, Response records", "BM_OverpassReply_OursRecords", "BM_OverpassReply");
  line("area file, Area record", "BM_AreaFile_OursRecords", "BM_AreaFile");
  line("area file, untyped values", "BM_AreaFile_Ours", "BM_AreaFile");
  std::printf("%-44s %8.1f MB/s\n", "area file, writing", mbps("BM_AreaFile_OursWrite"));
}

}  // namespace

int main(int argc, char** argv) {
  // glibc hands a freed tree back to the kernel after every iteration, and the
  // next parse then pays for zeroed pages: that measures the kernel, not the
  // readers. Keep freed memory for reuse unless VL_BENCH_DEFAULT_MALLOC is set.
  const bool default_malloc = std::getenv("VL_BENCH_DEFAULT_MALLOC") != nullptr;
  if (!default_malloc) {
    // Free memory at the top of the heap is kept up to 1 GiB, and only blocks of 32 MiB or more
    // get a mapping of their own, which free() would hand straight back. Set before the inputs are
    // built, so it holds for them too.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
  }
  std::printf("allocator: %s\n", default_malloc ? "glibc defaults" : "freed memory kept for reuse");
  // Must come before the run, which only sees benchmarks registered by then.
  register_untyped_readers();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Collecting reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // Only after the run, since the reporter fills speeds() while it goes on.
  print_summary();
  return 0;
}
