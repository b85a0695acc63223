// GetBinaryFileContents: files come back byte for byte, marks included, and
// files that cannot be read raise the open-failure error.
#include "util/binary_file_contents.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "testing/capture.h"
#include "testing/temp_dir.h"

namespace AppCore::Tools {
namespace {

std::vector<uint8_t> AsBytes(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

std::string EveryByteValue() {
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
  return bytes;
}

std::string LargePattern() {
  std::string bytes((1 << 20) + 3, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131 % 251);
  return bytes;
}

class BinaryFileContentsTest : public ::testing::Test {
 protected:
  testsupport::TempDir dir_;
};

TEST_F(BinaryFileContentsTest, ReturnsEveryByteOfTheFile) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"empty", ""},
      {"text", "plain text\n"},
      {"UTF-8 mark kept",
       "\xEF\xBB\xBF"
       "abc"},
      {"UTF-32 little-endian mark kept", std::string("\xFF\xFE\0\0xy", 6)},
      {"a mark alone", "\xFE\xFF"},
      {"zero bytes", std::string(5, '\0')},
      {"every byte value", EveryByteValue()},
      {"over a megabyte", LargePattern()},
  };
  for (const Case& c : cases) {
    const std::string path = dir_.WriteFile("file.bin", c.bytes);
    EXPECT_EQ(GetBinaryFileContents(path), AsBytes(c.bytes)) << c.name;
  }
}

TEST_F(BinaryFileContentsTest, UnreadablePathsThrowTheOpenFailure) {
  const std::string real = dir_.WriteFile("real.bin", "bytes");
  struct Case {
    const char* name;
    std::string path;
  };
  const Case cases[] = {
      {"missing file", dir_.File("missing.bin")},
      {"directory", dir_.Path().string()},
      {"empty path", ""},
      // Cut at the zero byte, the path would name real.bin.
      {"zero byte in the path", real + std::string("\0.bak", 5)},
  };
  for (const Case& c : cases) {
    std::string message;
    testsupport::CaptureOutput([&] {
      try {
        GetBinaryFileContents(c.path);
      } catch (const std::runtime_error& error) {
        message = error.what();
      }
    });
    // what() is a C string: it ends at a zero byte in the path.
    const std::string expected = "Could not open \"" + c.path + "\" file!";
    EXPECT_EQ(message, expected.c_str()) << c.name;
  }
}

}  // namespace
}  // namespace AppCore::Tools
