// Throughput of PNG decoding alone, of decode + encode and of the glow procedure, on generated
// textures.
//
//   imaging_bench [SIZE:COUNT ...]
//
// Defaults to 64:2000 256:400 1024:100 4096:10. Inputs are PNG files in a temporary folder (in the
// page cache after the first pass); outputs stay in memory. Each measurement runs in a child
// process so that its peak resident memory is its own. Every set is measured on one thread
// and pipelined: a second thread reads and decodes the next file while the current one is
// processed and encoded, as a batch on a two-core machine would run.
#include <spng.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "imaging/document.hpp"
#include "imaging/png.hpp"
#include "imaging/render.hpp"

namespace {

using namespace imaging;

// An opaque disc with a soft edge and a hole, textured with a gradient and some noise, on a
// transparent background: what a game texture with a cut-out looks like to the encoder.
std::vector<std::uint8_t> make_texture_png(int size, unsigned seed) {
  std::vector<std::uint8_t> rgba(std::size_t(size) * size * 4);
  const double centre = size / 2.0 + seed % 7, radius = size * 0.4, hole = size * 0.12;
  const double soft = std::max(2.0, size / 64.0);
  unsigned state = seed * 2654435761u + 1;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const double d = std::hypot(x + 0.5 - centre, y + 0.5 - centre);
      const double hd = std::hypot(x + 0.5 - centre - radius / 2, y + 0.5 - centre);
      const double a = std::clamp((radius - d) / soft, 0.0, 1.0) * std::clamp((hd - hole) / soft, 0.0, 1.0);
      state = state * 1664525u + 1013904223u;
      const int noise = int(state >> 28) - 8;
      std::uint8_t* p = &rgba[(std::size_t(y) * size + x) * 4];
      p[0] = std::uint8_t(std::clamp(60 + 150 * x / size + noise, 0, 255));
      p[1] = std::uint8_t(std::clamp(90 + 100 * y / size + noise, 0, 255));
      p[2] = std::uint8_t(std::clamp(140 + noise, 0, 255));
      p[3] = std::uint8_t(std::lround(a * 255));
      if (p[3] == 0) p[0] = p[1] = p[2] = 0;
    }
  // Written by a general-purpose encoder at its defaults, as the textures arrive.
  spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
  spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr header{};
  header.width = header.height = std::uint32_t(size);
  header.bit_depth = 8;
  header.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  spng_set_ihdr(ctx, &header);
  if (spng_encode_image(ctx, rgba.data(), rgba.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE) != 0) std::abort();
  std::size_t length = 0;
  int error = 0;
  auto* data = static_cast<std::uint8_t*>(spng_get_png_buffer(ctx, &length, &error));
  std::vector<std::uint8_t> png(data, data + length);
  std::free(data);
  spng_ctx_free(ctx);
  return png;
}

// The glow procedure's document sequence, as the plug-in plays it: the source is closed once
// its picture is copied, and the result is saved (here: encoded) straight from its layers.
Document glow_procedure(DecodedPng png) {
  const int w = png.image.width(), h = png.image.height();
  const Point corners[4] = {{0, 0}, {0, double(h)}, {double(w), double(h)}, {double(w), 0}};
  SharedImage clip;
  {
    Document source = Document::from_image(std::move(png.image), !png.has_alpha);
    source.select_polygon(corners);
    clip = source.copy_selection();
  }
  Document document(w + 10, h + 10);
  document.add_layer();
  document.delete_layer(0);
  document.select_polygon(corners);
  document.paste(std::move(clip));
  document.translate_layer(document.active_layer(), 5, 5);
  document.select_similar(0, 0, 20, true);
  document.invert_selection();
  document.add_layer();
  document.fill_selection({255, 0, 255});
  document.set_layer_opacity(document.active_layer(), 50);
  document.set_active_layer(1);
  OuterGlow glow;
  glow.colour = {255, 0, 255};
  glow.opacity_percent = 75;
  glow.size = 6;
  glow.range_percent = 50;
  document.set_outer_glow(1, glow);
  return document;
}

struct Result {
  double seconds = 0;
  double output_bytes = 0;  // mean per image
  long peak_rss_kib = 0;
};

enum class Schedule { Serial, Pipelined };
enum class Work { Decode, DecodeEncode, Glow };

const char* name_of(Schedule schedule) { return schedule == Schedule::Serial ? "1 thread" : "pipelined"; }
const char* name_of(Work work) {
  return work == Work::Decode ? "decode" : work == Work::DecodeEncode ? "decode+encode" : "glow";
}

Result measure(const std::vector<std::filesystem::path>& inputs, int count, Schedule schedule, Work work) {
  PngEncoder encoder;
  double bytes = 0;
  const auto read = [&](int i) { return read_png_file(inputs[i % inputs.size()]); };
  const auto start = std::chrono::steady_clock::now();
  std::future<DecodedPng> next;
  if (schedule == Schedule::Pipelined) next = std::async(std::launch::async, read, 0);
  for (int i = 0; i < count; ++i) {
    DecodedPng png = schedule == Schedule::Pipelined ? next.get() : read(i);
    if (schedule == Schedule::Pipelined && i + 1 < count) next = std::async(std::launch::async, read, i + 1);
    if (work == Work::Decode) continue;
    const auto file =
        work == Work::Glow ? encode_flattened(glow_procedure(std::move(png)), encoder) : encoder.encode(png.image);
    bytes += double(file.size());
  }
  Result result;
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  result.output_bytes = bytes / count;
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  result.peak_rss_kib = usage.ru_maxrss;
  return result;
}

// Runs measure() in a child so each figure's peak memory is its own.
Result measure_in_child(const std::vector<std::filesystem::path>& inputs, int count, Schedule schedule,
                        Work work) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) std::abort();
  const pid_t child = fork();
  if (child == 0) {
    const Result result = measure(inputs, count, schedule, work);
    if (write(pipe_ends[1], &result, sizeof result) != sizeof result) _exit(1);
    _exit(0);
  }
  Result result;
  if (read(pipe_ends[0], &result, sizeof result) != sizeof result) std::abort();
  waitpid(child, nullptr, 0);
  close(pipe_ends[0]);
  close(pipe_ends[1]);
  return result;
}

long resident_kib() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  char line[256];
  long kib = -1;
  while (status && std::fgets(line, sizeof line, status))
    if (std::sscanf(line, "VmRSS: %ld", &kib) == 1) break;
  if (status) std::fclose(status);
  return kib;
}

// What the PNG writer holds: while it encodes a flat 2048 x 2048 picture (16 MiB; its file is
// tiny), and after a small picture that follows it. In a child, so nothing else moves the figures.
void report_encoder_memory() {
  std::fflush(stdout);  // the table so far, once, before the child's line
  const pid_t child = fork();
  if (child == 0) {
    const Image large(2048, 2048, Rgb{40, 80, 120}, 255);
    const Image small(16, 16, Rgb{}, 0);
    PngEncoder encoder;
    const long before = resident_kib();
    encoder.encode(large);
    const long after_large = resident_kib();
    encoder.encode(small);
    const long after_small = resident_kib();
    std::printf("PNG writer on a flat 2048x2048 picture (16 MiB): +%.1f MiB while encoding it, +%.1f MiB kept after a 16x16 one\n",
                static_cast<double>(after_large - before) / 1024, static_cast<double>(after_small - before) / 1024);
    std::fflush(stdout);
    std::_Exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status)) std::printf("PNG writer memory: the measuring process ended with signal %d\n", WTERMSIG(status));
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::pair<int, int>> sets;
  for (int i = 1; i < argc; ++i) {
    int size = 0, count = 0;
    if (std::sscanf(argv[i], "%d:%d", &size, &count) != 2 || size < 16 || count < 1) {
      std::fprintf(stderr, "usage: %s [SIZE:COUNT ...]\n", argv[0]);
      return 2;
    }
    sets.emplace_back(size, count);
  }
  if (sets.empty()) sets = {{64, 2000}, {256, 400}, {1024, 100}, {4096, 10}};

  const auto folder = std::filesystem::temp_directory_path() / ("imaging_bench." + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  std::printf("%-6s %-6s %-10s %-14s %9s %9s %12s %10s\n", "size", "count", "schedule", "work", "images/s", "MP/s",
              "out KiB/img", "peak MiB");
  for (const auto& [size, count] : sets) {
    std::vector<std::filesystem::path> inputs;
    for (int i = 0; i < std::min(count, 8); ++i) {
      inputs.push_back(folder / (std::to_string(size) + "_" + std::to_string(i) + ".png"));
      const auto png = make_texture_png(size, unsigned(i));
      save_file_atomically(inputs.back(), png);
    }
    // Warms the page cache; in a child too, so that no buffer the engine keeps for reuse
    // here counts towards the next child's peak memory.
    measure_in_child(inputs, int(inputs.size()), Schedule::Serial, Work::Glow);
    for (const Schedule schedule : {Schedule::Serial, Schedule::Pipelined}) {
      double base_rate = 0;
      for (const Work work : {Work::Decode, Work::DecodeEncode, Work::Glow}) {
        if (work == Work::Decode && schedule == Schedule::Pipelined) continue;  // nothing to overlap with
        const Result r = measure_in_child(inputs, count, schedule, work);
        const double rate = static_cast<double>(count) / r.seconds;
        std::printf("%-6d %-6d %-10s %-14s %9.2f %9.1f %12.0f %10.1f", size, count, name_of(schedule), name_of(work),
                    rate, rate * size * size / 1e6, static_cast<double>(r.output_bytes) / 1024,
                    static_cast<double>(r.peak_rss_kib) / 1024.0);
        if (work == Work::Glow) std::printf("   (glow takes %.2fx the time of decode+encode)", base_rate / rate);
        std::printf("\n");
        base_rate = rate;
      }
    }
    for (const auto& input : inputs) std::filesystem::remove(input);
  }
  std::filesystem::remove(folder);
  report_encoder_memory();
  return 0;
}
