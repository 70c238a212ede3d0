// The identifiers and names of the provider, the same in every build.
#pragma once

#include "vosk_platform.h"

// {87FFC00D-0203-437E-9877-7ECE1B2DE82E}
constexpr CLSID CLSID_VoskProvider = {
    0x87ffc00d, 0x0203, 0x437e, {0x98, 0x77, 0x7e, 0xce, 0x1b, 0x2d, 0xe8, 0x2e}};
// {0DAD5DC5-A861-4D0B-9A76-4B25DD70E5E9}, version 1.0
constexpr GUID LIBID_VoskVssLib = {
    0x0dad5dc5, 0xa861, 0x4d0b, {0x9a, 0x76, 0x4b, 0x25, 0xdd, 0x70, 0xe5, 0xe9}};
constexpr WORD kTypeLibMajor = 1;
constexpr WORD kTypeLibMinor = 0;
constexpr LCID kTypeLibLocale = 0x0409;
// {4156A7D3-EBD5-4F51-8585-64957D6C9338}
constexpr VSS_ID kVssProviderId = {
    0x4156a7d3, 0xebd5, 0x4f51, {0x85, 0x85, 0x64, 0x95, 0x7d, 0x6c, 0x93, 0x38}};
// {A5BF68F4-2DEE-48FC-9E53-80F73DDD68D9}
constexpr VSS_ID kVssProviderVersionId = {
    0xa5bf68f4, 0x2dee, 0x48fc, {0x9e, 0x53, 0x80, 0xf7, 0x3d, 0xdd, 0x68, 0xd9}};
constexpr wchar_t kVssProviderVersion[] = L"1.0";

// Resource ids of the registrar scripts.
constexpr int IDR_APPID_SCRIPT = 101;
constexpr int IDR_CLASS_SCRIPT = 102;
