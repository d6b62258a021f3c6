// Reading the committed fixtures and the files a test writes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// The path of a file under tests/fixtures ("dct/b420.jpg").
inline std::string fixture(const std::string &name) {
  return std::string(TAVI_FIXTURES_DIR) + "/" + name;
}

// The whole file, or "" when it cannot be read.
inline std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The bytes of a fixture; a fixture that cannot be read fails the test.
inline std::vector<uint8_t> readFixtureBytes(const std::string &name) {
  std::ifstream in(fixture(name), std::ios::binary);
  EXPECT_TRUE(in.good()) << fixture(name);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
