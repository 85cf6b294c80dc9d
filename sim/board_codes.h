// Request and reply codes and sizes of the simulated board, shared by its parts.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kvsim::codes {

constexpr size_t kBlockSize = 512;
// A write block's data and CRC; a read frame's data, CRC and closing status.
constexpr size_t kWriteFrameSize = kBlockSize + 2;
constexpr size_t kReadFrameSize = kBlockSize + 3;
constexpr size_t kMaxKv41Module = 0x3000;
constexpr double kBusyRepeatMs = 500;
constexpr double kShortFramePauseMs = 300;
// The bytes of a read frame the noise fault mangles.
constexpr size_t kNoiseFrom = 128;
constexpr size_t kNoiseEnd = 136;

// Boot ROM requests (boot, kv40 and kv41-604): the sync byte, a load frame (kv41-604: the FILE
// header) and a start frame begin with these.
constexpr uint8_t kSyncRequest = 0x18;
constexpr uint8_t kLoadRequest = 0x00;
constexpr uint8_t kStartRequest = 0x40;

// Boot ROM replies.
constexpr uint8_t kSyncAnswer = 0x11;
constexpr uint8_t kLoadAccepted = 0x01;
constexpr uint8_t kLoadRefused = 0x15;
// The boot ROM of a chip with DownloadOption=1 needs no sync and answers other codes.
constexpr uint8_t kOptionSyncAnswer = 0x13;
constexpr uint8_t kOptionLoadAccepted = 0x06;

// The newer KV41 BIROM: 'V' for baud detection, answered 'F'; a frame is kFrameStart and a
// command, answered kFrameAccepted or kFrameRefused and the command with its top bit set.
constexpr uint8_t kBaudDetect = 'V';
constexpr uint8_t kBaudDetectAnswer = 'F';
constexpr uint8_t kFrameStart = 0x01;
constexpr uint8_t kLoadCommand = 0x03;
constexpr uint8_t kStartCommand = 0x04;
constexpr uint8_t kFrameAccepted = 0xF1;
constexpr uint8_t kFrameRefused = 0xF2;
constexpr uint8_t AnswerTo(uint8_t command) { return static_cast<uint8_t>(0x80 | command); }

// What the auto-erase program sends when it is through, at the BIROM rate.
constexpr uint8_t kAutoEraseDone = 0xFF;
constexpr uint8_t kAutoEraseFailed = 0x34;

// Commands of the program in RAM; all but the test connect take a 24-bit address.
constexpr uint8_t kTestConnect = 0xE8;
constexpr uint8_t kEraseCommand = 0x38;
constexpr uint8_t kBlankCheckCommand = 0x48;
constexpr uint8_t kWriteBlockCommand = 0x08;
constexpr uint8_t kReadBlockCommand = 0x28;

// Status bytes of the program in RAM.
constexpr uint8_t kStatusBusy = '0';
constexpr uint8_t kStatusDone = '1';
constexpr uint8_t kStatusFailed = '4';
constexpr uint8_t kStatusCrcError = '5';
// What the nul fault puts before a status.
constexpr uint8_t kNul = 0x00;

}  // namespace kvsim::codes
