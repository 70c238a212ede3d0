// What VSS makes of a hardware provider's answers. Each provider method's
// page lists the codes it may answer; VSS logs any other and converts it
// to VSS_E_UNEXPECTED_PROVIDER_ERROR, so that a requestor only ever sees a
// listed code. Immutable data: any thread.
#pragma once

#include <string>
#include <string_view>

#include "vosk_platform.h"

namespace vosk::vss {

// `hr` as VSS hands it on from the provider method `method` ("CommitSnapshots",
// "OnLunEmpty", ...): a code that method's page lists as it is, any other
// as VSS_E_UNEXPECTED_PROVIDER_ERROR. A method not in the table passes
// every code (a programming error caught by the tests).
HRESULT AsVssReports(std::string_view method, HRESULT hr);

// "0x80004005 E_FAIL", or the code alone when it has no name.
std::string ResultText(HRESULT hr);

}  // namespace vosk::vss
