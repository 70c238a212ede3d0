// Faults armed on the stand-in's requestor calls, through a real
// backup-components object and the operations and enumerators it hands out.
#include "vss/call_faults.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "base/com_ptr.h"
#include "testing/scoped_state_root.h"
#include "vss/provider_registry.h"

namespace vosk::vss {
namespace {

const RegisteredProvider kProvider = {
    {0x4156a7d3, 0xebd5, 0x4f51, {0x85, 0x85, 0x64, 0x95, 0x7d, 0x6c, 0x93, 0x38}},
    {0x87ffc00d, 0x0203, 0x437e, {0x98, 0x77, 0x7e, 0xce, 0x1b, 0x2d, 0xe8, 0x2e}},
    L"Vosk VSS Hardware Provider",
    VSS_PROV_HARDWARE,
    L"1.0",
    {0xa5bf68f4, 0x2dee, 0x48fc, {0x9e, 0x53, 0x80, 0xf7, 0x3d, 0xdd, 0x68, 0xd9}}};

template <typename Interface>
Interface** Put(ComPtr<Interface>& pointer) {
  // put_void hands back a void**, so it is cast to the interface's own out-parameter type that the
  // requestor calls take.
  return reinterpret_cast<Interface**>(pointer.put_void());
}

// What a caller left in an out-parameter before the call: a failed call that
// handed it back would have the caller release an object it does not hold.
template <typename Interface>
Interface* Stale() {
  // A function-local static gives an address that is never null, so a later EXPECT_EQ(...,
  // nullptr) proves the faulted call cleared the out-parameter; nothing is ever reached through
  // it.
  static int somewhere;
  return reinterpret_cast<Interface*>(&somewhere);
}

class CallFaultsTest : public ::testing::Test {
 protected:
  // root_ is built before SetUp runs, so the registered provider and the catalogue both go under
  // the scoped state root.
  void SetUp() override {
    ASSERT_EQ(AddProvider(kProvider), S_OK);
    backup_ = Initialized();
  }

  static ComPtr<IVssBackupComponents> Created() {
    ComPtr<IVssBackupComponents> backup;
    // EXPECT rather than ASSERT: an ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(CreateVssBackupComponents(Put(backup)), S_OK);
    return backup;
  }

  static ComPtr<IVssBackupComponents> Initialized() {
    ComPtr<IVssBackupComponents> backup = Created();
    EXPECT_EQ(backup->InitializeForBackup(), S_OK);
    return backup;
  }

  // A listing of the one registered provider.
  ComPtr<IVssEnumObject> Providers() {
    ComPtr<IVssEnumObject> listing;
    // GUID_NULL with VSS_OBJECT_NONE asks for every object of the queried type, here the
    // providers.
    EXPECT_EQ(backup_->Query(GUID_NULL, VSS_OBJECT_NONE, VSS_OBJECT_PROVIDER, Put(listing)), S_OK);
    return listing;
  }

  // Fetches one record, freeing its texts; `fetched` as Next leaves it.
  static HRESULT NextRecord(IVssEnumObject* listing, ULONG& fetched) {
    // Zeroed so that the provider texts are null whenever Next fetched nothing.
    VSS_OBJECT_PROP object{};
    const HRESULT hr = listing->Next(1, &object, &fetched);
    // Only a fetched record owns texts, and the caller must free them whatever Next answered.
    if (fetched == 1) {
      CoTaskMemFree(object.Obj.Prov.m_pwszProviderName);
      CoTaskMemFree(object.Obj.Prov.m_pwszProviderVersion);
    }
    return hr;
  }

  // Waits for an operation as a requestor does and answers its status,
  // which a wait on a failed operation answers too.
  static HRESULT Finish(HRESULT started, ComPtr<IVssAsync>& async) {
    // A faulted start returns before `async` is used, since it may be null then.
    if (FAILED(started)) return started;
    const HRESULT waited = async->Wait(INFINITE);
    HRESULT status = E_FAIL;
    EXPECT_EQ(async->QueryStatus(&status, nullptr), S_OK);
    // Wait answers a failed status as its own result and S_OK for a success, so
    // VSS_S_ASYNC_FINISHED or VSS_S_ASYNC_CANCELLED both wait as S_OK.
    EXPECT_EQ(waited, FAILED(status) ? status : S_OK);
    return status;
  }

  // A call a requestor may repeat until the set starts.
  HRESULT SetBackupState() { return backup_->SetBackupState(true, true, VSS_BT_FULL, false); }

  HRESULT GatherWriterStatus() {
    ComPtr<IVssAsync> async;
    return Finish(backup_->GatherWriterStatus(Put(async)), async);
  }

  // Declared before backup_, so backup_ is released before the state root goes.
  ScopedStateRoot root_;
  ComPtr<IVssBackupComponents> backup_;
};

TEST_F(CallFaultsTest, TheCallAnswersTheFaultWithoutDoingItsWork) {
  const struct {
    const char* call;
    HRESULT hr;
    // Each case makes the named call once under its fault, checks that the call left no work or
    // output behind, and returns the call's own answer.
    std::function<HRESULT()> make_call;
  } cases[] = {
      {"CreateVssBackupComponents", E_OUTOFMEMORY,
       [] {
         IVssBackupComponents* made = Stale<IVssBackupComponents>();
         const HRESULT hr = CreateVssBackupComponents(&made);
         EXPECT_EQ(made, nullptr);
         return hr;
       }},
      {"IVssBackupComponents::InitializeForBackup", VSS_E_UNEXPECTED,
       [] {
         ComPtr<IVssBackupComponents> backup = Created();
         const HRESULT hr = backup->InitializeForBackup();
         // The second call succeeds only because the faulted first one did not initialise the
         // object.
         EXPECT_EQ(backup->InitializeForBackup(), S_OK);  // the faulted call did not initialise
         return hr;
       }},
      {"IVssBackupComponents::SetContext", S_FALSE,
       [this] {
         // S_FALSE is a success code, yet the context is still left as it was.
         const HRESULT hr = backup_->SetContext(VSS_CTX_ALL);
         VSS_ID set_id{};
         EXPECT_EQ(backup_->StartSnapshotSet(&set_id), S_OK);  // still a context to make sets in
         return hr;
       }},
      {"IVssBackupComponents::Query", VSS_E_UNEXPECTED,
       [this] {
         IVssEnumObject* listing = Stale<IVssEnumObject>();
         const HRESULT hr =
             backup_->Query(GUID_NULL, VSS_OBJECT_NONE, VSS_OBJECT_PROVIDER, &listing);
         EXPECT_EQ(listing, nullptr);
         return hr;
       }},
      {"IVssBackupComponents::DeleteSnapshots", VSS_E_PROVIDER_VETO,
       [this] {
         // Start values the call cannot leave by chance, so the checks below prove it cleared
         // them.
         LONG deleted = 7;
         VSS_ID not_deleted = kProvider.id;
         const HRESULT hr = backup_->DeleteSnapshots(kProvider.id, VSS_OBJECT_SNAPSHOT, FALSE,
                                                     &deleted, &not_deleted);
         EXPECT_EQ(deleted, 0);
         EXPECT_TRUE(IsEqualGUID(not_deleted, GUID_NULL));
         return hr;
       }},
      {"IVssBackupComponents::GatherWriterMetadata", E_OUTOFMEMORY,
       [this] {
         IVssAsync* async = Stale<IVssAsync>();
         const HRESULT hr = backup_->GatherWriterMetadata(&async);
         EXPECT_EQ(async, nullptr);
         return hr;
       }},
      {"IVssEnumObject::Next", E_OUTOFMEMORY,
       [this] {
         ComPtr<IVssEnumObject> listing = Providers();
         // Non-zero, so the check below proves a faulted Next sets it to 0.
         ULONG fetched = 5;
         const HRESULT hr = NextRecord(listing.get(), fetched);
         EXPECT_EQ(fetched, 0u);
         EXPECT_EQ(NextRecord(listing.get(), fetched), S_OK);  // the record is still next
         EXPECT_EQ(fetched, 1u);
         return hr;
       }},
      {"IVssEnumObject::Clone", E_OUTOFMEMORY,
       [this] {
         IVssEnumObject* clone = Stale<IVssEnumObject>();
         // The temporary listing from Providers() is released at the end of this statement.
         const HRESULT hr = Providers()->Clone(&clone);
         EXPECT_EQ(clone, nullptr);
         return hr;
       }},
      {"IVssAsync::Wait", E_ACCESSDENIED,
       [this] {
         ComPtr<IVssAsync> async;
         EXPECT_EQ(backup_->GatherWriterStatus(Put(async)), S_OK);
         // GatherWriterStatus itself is not faulted here; only the Wait answers the armed code.
         return async->Wait(INFINITE);
       }},
      {"IVssAsync::QueryStatus", E_UNEXPECTED,
       [this] {
         ComPtr<IVssAsync> async;
         EXPECT_EQ(backup_->GatherWriterStatus(Put(async)), S_OK);
         EXPECT_EQ(async->Wait(INFINITE), S_OK);
         HRESULT status = E_FAIL;
         return async->QueryStatus(&status, nullptr);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    // The fault lives only for this iteration, so the next case starts with nothing armed.
    ScopedCallFault fault(c.call, c.hr);
    EXPECT_EQ(c.make_call(), c.hr);
    // One hit shows the call checked the fault once and no other call took it.
    EXPECT_EQ(fault.hits(), 1);
  }
}

TEST_F(CallFaultsTest, OnlyTheChosenOccurrenceFailsAndEveryCallCounts) {
  // Occurrences count calls of the named method from arming: calls 1 to 4 answer S_OK,
  // E_OUTOFMEMORY, VSS_E_UNEXPECTED, then S_OK once every fault has been used.
  ScopedCallFault second("IVssBackupComponents::SetBackupState", E_OUTOFMEMORY, 2);
  ScopedCallFault third("IVssBackupComponents::SetBackupState", VSS_E_UNEXPECTED, 3);
  // Armed after `second` for the same occurrence, so `second` takes call 2 and this one never
  // fires.
  ScopedCallFault shadowed("IVssBackupComponents::SetBackupState", E_ACCESSDENIED, 2);
  ScopedCallFault other_call("IVssBackupComponents::Query", E_OUTOFMEMORY, 2);
  for (const HRESULT expected : {S_OK, E_OUTOFMEMORY, VSS_E_UNEXPECTED, S_OK}) {
    EXPECT_EQ(SetBackupState(), expected);
  }
  EXPECT_EQ(second.hits(), 1);
  EXPECT_EQ(third.hits(), 1);
  EXPECT_EQ(shadowed.hits(), 0);  // the call was the earlier fault's
  EXPECT_EQ(other_call.hits(), 0);

  // Counts operations rather than calls: only the second GatherWriterStatus ends with the armed
  // status, and the first and third finish normally.
  ScopedAsyncStatus second_operation(E_OUTOFMEMORY, 2);
  for (const HRESULT expected : {VSS_S_ASYNC_FINISHED, E_OUTOFMEMORY, VSS_S_ASYNC_FINISHED}) {
    EXPECT_EQ(GatherWriterStatus(), expected);
  }
  EXPECT_EQ(second_operation.hits(), 1);
}

TEST_F(CallFaultsTest, AFaultEndsWithItsScope) {
  {
    ScopedCallFault hit("IVssBackupComponents::SetBackupState", E_OUTOFMEMORY);
    // Waits for call 2, which comes only after its scope has ended, so it never fires.
    ScopedCallFault waiting("IVssBackupComponents::SetBackupState", VSS_E_UNEXPECTED, 2);
    EXPECT_EQ(SetBackupState(), E_OUTOFMEMORY);
    EXPECT_EQ(waiting.hits(), 0);
    // Armed and dropped without any operation, to show that an async status also ends with its
    // scope.
    ScopedAsyncStatus unused(E_OUTOFMEMORY);
  }
  EXPECT_EQ(SetBackupState(), S_OK);
  EXPECT_EQ(SetBackupState(), S_OK);
  EXPECT_EQ(GatherWriterStatus(), VSS_S_ASYNC_FINISHED);
}

TEST_F(CallFaultsTest, AnOperationEndsWithTheArmedStatusWithoutItsWork) {
  // VSS_S_ASYNC_CANCELLED is a success code, so Finish returns it from QueryStatus rather than
  // from Wait.
  for (const HRESULT status :
       {E_OUTOFMEMORY, VSS_E_UNEXPECTED_PROVIDER_ERROR, VSS_S_ASYNC_CANCELLED}) {
    SCOPED_TRACE(testing::Message() << std::hex << status);
    // A fresh object each round, so no earlier round's gathering is counted.
    ComPtr<IVssBackupComponents> backup = Initialized();
    ComPtr<IVssAsync> async;
    {
      ScopedAsyncStatus armed(status);
      EXPECT_EQ(Finish(backup->GatherWriterMetadata(Put(async)), async), status);
      EXPECT_EQ(armed.hits(), 1);
    }
    // A faulted operation is already over: Cancel answers the failure code itself, or
    // VSS_S_ASYNC_FINISHED when the status was a success.
    EXPECT_EQ(async->Cancel(), FAILED(status) ? status : VSS_S_ASYNC_FINISHED);
    UINT writers = 0;
    EXPECT_EQ(backup->GetWriterMetadataCount(&writers), VSS_E_BAD_STATE);  // nothing gathered
    // With `armed` gone, the same object gathers for real, and the count becomes available.
    EXPECT_EQ(Finish(backup->GatherWriterMetadata(Put(async)), async), VSS_S_ASYNC_FINISHED);
    EXPECT_EQ(backup->GetWriterMetadataCount(&writers), S_OK);
  }
}

TEST_F(CallFaultsTest, ANameNoCallAnswersToIsRefused) {
  // A misspelt name, an unqualified one, a method that is not faulted, a call of another
  // interface, and an empty name.
  for (const char* name : {"IVssBackupComponents::Querry", "Query", "IVssAsync::Release",
                           "IVssAdmin::RegisterProvider", ""}) {
    SCOPED_TRACE(name);
    try {
      ScopedCallFault fault(name, E_FAIL);
      ADD_FAILURE() << "armed";
    } catch (const std::invalid_argument& refused) {
      EXPECT_EQ(refused.what(),
                "no call of the stand-in VSS service is named \"" + std::string(name) + "\"");
    }
  }
  // Occurrences count from 1, so 0 is refused for both kinds of fault.
  EXPECT_THROW(ScopedCallFault("IVssBackupComponents::Query", E_FAIL, 0), std::invalid_argument);
  EXPECT_THROW(ScopedAsyncStatus(E_FAIL, 0), std::invalid_argument);
  // The refused arms left nothing behind, so both calls go through normally.
  EXPECT_EQ(backup_->SetContext(VSS_CTX_BACKUP), S_OK);
  EXPECT_EQ(GatherWriterStatus(), VSS_S_ASYNC_FINISHED);
}

}  // namespace
}  // namespace vosk::vss
