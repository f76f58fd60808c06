/*
 * Table-driven test of ReadPixels over seekable string streams and over PipeStream, whose refused
 * seeks force the path without a length. Each case checks the result and checks that allocate ran
 * exactly when the read succeeded. It also checks the copied bytes and that the stream stops right
 * after them.
 */
#include "Base/Image/ImageFileGeometry.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Base/Image/ImageFileTestSupport.h"

namespace TARV {
namespace {

using testsupport::PipeStream;

TEST(ImageFileGeometry, ReadPixelsAllocatesOnlyForBytesThatAreThere) {
  enum Kind { kFile, kPipe, kFailed, kAtEnd };
  const struct {
    const char* what;
    Kind kind;
    std::string bytes;
    std::uint64_t wanted;
    bool result;
  } cases[] = {
      {"file holds them", kFile, "abcdef", 4, true},
      {"file holds exactly them", kFile, "abcd", 4, true},
      {"file one short", kFile, "abc", 4, false},
      {"file claims gigabytes", kFile, "abc", 0x7fffffff, false},
      {"pipe holds them", kPipe, "abcdef", 4, true},
      {"pipe one short", kPipe, "abc", 4, false},
      {"pipe claims gigabytes", kPipe, std::string(3u << 20, 'x'), 0x7fffffff, false},
      {"pipe of more than one step", kPipe, std::string((3u << 20) + 5, 'x'), (3u << 20) + 4, true},
      {"failed stream", kFailed, "abcdef", 4, false},
      {"end already hit", kAtEnd, "abcdef", 4, false},
      {"nothing wanted at the end", kAtEnd, "abcdef", 0, true},
      {"nothing wanted from a pipe", kPipe, "", 0, true},
  };
  for (const auto& c : cases) {
    std::unique_ptr<std::istream> is;
    if (c.kind == kPipe) {
      is = std::make_unique<PipeStream>(c.bytes);
    } else {
      is = std::make_unique<std::istringstream>(c.bytes, std::ios::binary);
    }
    // A stream that has already failed must be refused at ReadPixels' first check.
    if (c.kind == kFailed) is->setstate(std::ios::failbit);
    if (c.kind == kAtEnd) {
      // Ignoring one byte past the end sets both eofbit and failbit. Keeping only eofbit leaves a
      // stream at its end that has not failed, for which RemainingBytes reports 0.
      is->ignore(c.bytes.size() + 1);
      is->clear(std::ios::eofbit);
    }
    std::vector<unsigned char> buffer;
    bool allocated = false;
    const bool result = ImageFileGeometry::ReadPixels(*is, c.wanted, [&] {
      allocated = true;
      buffer.resize(c.wanted);
      return buffer.data();
    });
    EXPECT_EQ(result, c.result) << c.what;
    // Allocation must match the result, so no failing case may reach allocate.
    EXPECT_EQ(allocated, c.result) << c.what << ": allocated for nothing";
    if (!c.result) continue;
    EXPECT_FALSE(is->fail()) << c.what;
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), c.bytes.substr(0, c.wanted)) << c.what;
    // At the end nothing remains to get. Otherwise the next byte must be the one right after those
    // wanted, or EOF when none remain, which shows that nothing was read beyond them.
    if (c.kind != kAtEnd) {
      EXPECT_EQ(is->get(), c.bytes.size() > c.wanted ? c.bytes[c.wanted] : EOF) << c.what;
    }
  }
}

}  // namespace
}  // namespace TARV
