/*
 * Each test holds the operation's work on a promise, so statuses can be checked while the work is
 * known to be running and again after it ends.
 */
#include "vss/async_operation.h"

#include <gtest/gtest.h>

#include <future>

namespace vosk::vss {
namespace {

HRESULT Status(IVssAsync* async) {
  HRESULT status = E_FAIL;
  EXPECT_EQ(async->QueryStatus(&status, nullptr), S_OK);
  return status;
}

TEST(AsyncOperation, PendingWhileTheWorkRunsThenItsResult) {
  // The test runs once with plain success and once with a failure, because S_OK is reported as
  // VSS_S_ASYNC_FINISHED while other codes pass through unchanged.
  for (const HRESULT outcome : {S_OK, VSS_E_PROVIDER_VETO}) {
    std::promise<void> go;
    std::shared_future<void> allowed = go.get_future().share();
    IVssAsync* async = nullptr;
    ASSERT_EQ(StartAsyncOperation(
                  [allowed, outcome] {
                    allowed.wait();
                    return outcome;
                  },
                  &async),
              S_OK);
    EXPECT_EQ(Status(async), VSS_S_ASYNC_PENDING);
    EXPECT_EQ(async->Wait(1), E_ACCESSDENIED);  // the work cannot end before it is let go
    EXPECT_EQ(async->Cancel(), S_OK);           // too late to stop it: it runs on
    go.set_value();
    EXPECT_EQ(async->Wait(INFINITE), outcome);
    EXPECT_EQ(Status(async), outcome == S_OK ? VSS_S_ASYNC_FINISHED : outcome);
    // Too late again: a failed operation answers its failure.
    EXPECT_EQ(async->Cancel(), outcome == S_OK ? VSS_S_ASYNC_FINISHED : outcome);
    EXPECT_EQ(async->Release(), 0u);
  }
}

TEST(AsyncOperation, ReleasedWhileRunningTheWorkStillEnds) {
  std::promise<void> go, ended;
  IVssAsync* async = nullptr;
  ASSERT_EQ(StartAsyncOperation(
                [&] {
                  go.get_future().wait();
                  ended.set_value();
                  return S_OK;
                },
                &async),
            S_OK);
  // Release runs on another thread because the last release joins the work's thread, and that
  // thread waits on `go`; releasing here would block forever.
  auto release = std::async(std::launch::async, [async] { return async->Release(); });
  go.set_value();
  EXPECT_EQ(release.get(), 0u);
  // The release can return only after the work has ended, so `ended` must already be set.
  EXPECT_EQ(ended.get_future().wait_for(std::chrono::seconds(0)), std::future_status::ready);
}

}  // namespace
}  // namespace vosk::vss
