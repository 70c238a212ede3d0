// The registrar scripts compiled into the Linux provider library (on
// Windows they are REGISTRY resources). The text comes from appid.rgs and
// class.rgs at build time.
#pragma once

namespace vosk::provider {

extern const char kAppIdScript[];
extern const char kClassScript[];

}  // namespace vosk::provider
