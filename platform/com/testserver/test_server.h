// The interface and class ids of the activation tests' in-process server.
#pragma once

#include "vosk_platform.h"

constexpr CLSID CLSID_TestCounter = {
    0x6d3a0b8e, 0x51c4, 0x4f0a, {0x9b, 0x11, 0x2e, 0x7c, 0x40, 0x55, 0xa1, 0x01}};
constexpr IID IID_ITestCounter = {
    0x6d3a0b8e, 0x51c4, 0x4f0a, {0x9b, 0x11, 0x2e, 0x7c, 0x40, 0x55, 0xa1, 0x02}};

struct ITestCounter : public IUnknown {
  virtual LONG STDMETHODCALLTYPE Increment() = 0;
};
