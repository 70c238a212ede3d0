/*
 * Builds the exception's message from the code as eight hex digits, for example "HRESULT
 * 0x80070002", and keeps the code itself.
 */
#include "client/engine/hresult_error.h"

#include <cstdio>

namespace vosk::client {
namespace {

std::string Describe(HRESULT hr) {
  char text[32];
  std::snprintf(text, sizeof text, "HRESULT 0x%08x", static_cast<unsigned>(hr));
  return text;
}

}  // namespace

HResultError::HResultError(HRESULT hr) : std::runtime_error(Describe(hr)), hr_(hr) {}

}  // namespace vosk::client
