// A whole process around our hex loading and read-out writing, so that both can be timed
// beside other tools doing the same job on the same files:
//
//   bench_hex_driver load <hex file> <binary out>
//       LoadHexFile into a 0x90000-byte image based at 0 (fill 0xFF), then the image to
//       <binary out>, as a converter to binary would.
//   bench_hex_driver write srec|ihex <binary in> <read-out out>
//       The binary as one area from 0, written through the read-out writer of Copy in
//       512-byte blocks, as a read-out of the flash writes it.
//
// Exit code 0 on success, 1 on failure, 2 on a wrong command line.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "flash/hexfile/hex_file_loader.h"
#include "flash/output/read_out_writer.h"
#include "platform/text_file.h"

namespace {

int Load(const std::string& in, const std::string& out) {
  const std::vector<flash::FlashArea> areas{{0, flash::kFlashImageSize - 1}};
  flash::FlashImage image;
  if (!flash::LoadHexFile(in, areas, image, false, 0xFF, nullptr)) {
    std::fprintf(stderr, "bench_hex_driver: %s does not load\n", in.c_str());
    return 1;
  }
  std::FILE* file = std::fopen(out.c_str(), "wb");
  if (file == nullptr) return 1;
  const bool written = std::fwrite(image.Data(), 1, flash::kFlashImageSize, file) == flash::kFlashImageSize;
  return std::fclose(file) == 0 && written ? 0 : 1;
}

int Write(const flash::ReadOutFormat& format, const std::string& in, const std::string& out) {
  std::string bytes;
  if (!platform::ReadWholeFile(in, bytes) || bytes.empty()) {
    std::fprintf(stderr, "bench_hex_driver: %s cannot be read\n", in.c_str());
    return 1;
  }
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  const auto size = static_cast<uint32_t>(bytes.size());
  flash::ReadOutWriter writer(format);
  flash::ReadOutStatus status = writer.Create(out);
  if (status == flash::ReadOutStatus::kOk) status = writer.WriteHeader();
  if (status == flash::ReadOutStatus::kOk) status = writer.BeginArea(0, size - 1);
  for (uint32_t offset = 0; offset < size && status == flash::ReadOutStatus::kOk; offset += flash::kFlashBlockSize) {
    const uint32_t n = std::min(flash::kFlashBlockSize, size - offset);
    status = writer.WriteBlock(offset, std::span(data + offset, n));
  }
  if (status == flash::ReadOutStatus::kOk) status = writer.Finish();
  if (status != flash::ReadOutStatus::kOk) {
    std::fprintf(stderr, "bench_hex_driver: %s\n", flash::ReadOutStatusText(status));
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "load") == 0) return Load(argv[2], argv[3]);
  if (argc == 5 && std::strcmp(argv[1], "write") == 0) {
    if (std::strcmp(argv[2], "srec") == 0) return Write(flash::kSFormatReadOut, argv[3], argv[4]);
    if (std::strcmp(argv[2], "ihex") == 0) return Write(flash::kIntelHexReadOut, argv[3], argv[4]);
  }
  std::fprintf(stderr,
               "usage: bench_hex_driver load <hex file> <binary out>\n"
               "       bench_hex_driver write srec|ihex <binary in> <read-out out>\n");
  return 2;
}
