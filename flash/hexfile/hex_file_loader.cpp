/*
 * Loads a hex file into the image. It shows the decoding status, fills the whole image with the
 * fill byte and checks that the areas fit the image. It then chooses a decoder by content: the ELF
 * test comes first, then a first line starting with ':' means Intel-Hex, 'S' means S-records, and
 * anything else is an unknown format. ComputeImageChecksum runs the same load with no view and
 * sums the bytes of every area into 16 bits.
 */
#include "flash/hexfile/hex_file_loader.h"

#include "flash/hexfile/elf_loader.h"
#include "flash/hexfile/intel_hex_decoder.h"
#include "flash/hexfile/load_report.h"
#include "flash/hexfile/s_record_decoder.h"
#include "platform/text_file.h"

namespace flash {

bool LoadHexFile(const std::string& path, FlashAreaSpan areas, FlashImage& image,
                 bool fullOperation, uint8_t fillByte, HexLoadView* view) {
  if (view != nullptr) {
    HexLoadStatus status;
    status.messageNumber = kMsgDecodingHexFile;
    status.fullOperation = fullOperation;
    status.text = (fullOperation ? std::string(kFullOperationStatusPrefix) : std::string()) +
                  std::string(MessageText(kMsgDecodingHexFile));
    view->ShowLoadStatus(status);
  }
  // The image is filled before any check or decoding, so every address that no record covers keeps
  // the fill byte.
  image.Fill(fillByte);

  const AreaFit fit = CheckAreasFitImage(areas);
  if (fit != AreaFit::kFits) {
    ReportLoadError(view, HexLoadFailure::kAreasDoNotFit, AreaFitText(fit));
    return false;
  }
  if (IsElfFile(path)) return LoadElfFile(path, image, areas, view);
  platform::TextLineReader file;
  if (!file.Open(path)) {
    ReportLoadError(view, HexLoadFailure::kFileOpen, "file open error");
    return false;
  }
  std::string_view firstLine;
  if (!file.NextLine(firstLine)) {
    ReportLoadError(view, HexLoadFailure::kEmptyFile, "This file is NULL");
    return false;
  }
  // Both decoders rewind the reader themselves, so the first line read here is decoded again.
  if (!firstLine.empty() && firstLine[0] == ':') return LoadIntelHex(file, image, areas, view);
  if (!firstLine.empty() && firstLine[0] == 'S') return LoadSRecords(file, image, areas, view);
  ReportLoadError(view, HexLoadFailure::kUnknownFormat, "auto-format detector error");
  return false;
}

int ComputeImageChecksum(const std::string& path, FlashAreaSpan areas, FlashImage& image,
                         uint8_t fillByte) {
  if (!LoadHexFile(path, areas, image, false, fillByte, nullptr)) return kChecksumLoadFailed;
  // Each area is found in the image by its distance from the first area's start. For example, with
  // base 0x1000, an area 0x3000-0x30FF covers 0x100 bytes from offset 0x2000.
  const uint32_t base = areas.front().start;
  uint32_t sum = 0;
  for (const FlashArea& area : areas) {
    const uint8_t* bytes = image.Data() + (area.start - base);
    // The end is inclusive, hence the +1. The 64-bit size keeps an area from 0 to 0xFFFFFFFF from
    // wrapping to 0.
    const uint64_t size = static_cast<uint64_t>(area.end) - area.start + 1;
    for (uint64_t i = 0; i < size; ++i) sum += bytes[i];
  }
  // Only the low 16 bits are returned, so a byte total of 0x1FF02 gives 0xFF02.
  return static_cast<int>(sum & 0xFFFF);
}

}  // namespace flash
