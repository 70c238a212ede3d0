// A stream buffer that reads an open file descriptor in blocks, for a
// parser that takes a std::istream: a large file is read as it is parsed,
// never held whole. A read that fails ends the stream; failed() then tells
// it from the file's end. Not thread-safe.
#pragma once

#include <unistd.h>

#include <array>
#include <cerrno>
#include <streambuf>

namespace vosk {

class FdReadBuffer : public std::streambuf {
 public:
  explicit FdReadBuffer(int fd) : fd_(fd) {}

  bool failed() const { return error_ != 0; }
  int error() const { return error_; }

 protected:
  int_type underflow() override {
    ssize_t got = 0;
    do {
      got = ::read(fd_, block_.data(), block_.size());
    } while (got < 0 && errno == EINTR);
    if (got < 0) error_ = errno;
    if (got <= 0) return traits_type::eof();
    setg(block_.data(), block_.data(), block_.data() + got);
    return traits_type::to_int_type(block_[0]);
  }

 private:
  static constexpr std::size_t kBlockSize = 64 * 1024;
  int fd_;
  int error_ = 0;
  std::array<char, kBlockSize> block_{};
};

}  // namespace vosk
